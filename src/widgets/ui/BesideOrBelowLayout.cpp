/*
 * Places the first two shown items either side by side or one below the other, choosing by whether
 * the inner width holds both minimum widths plus the gap. place() computes both rectangles from an
 * area. setGeometry applies them to the items, and heightForWidth measures the bottom of the same
 * placement, so the reported height and the given geometry come from one computation. Items belong
 * to the layout and are deleted with it.
 */
#include "BesideOrBelowLayout.h"

#include <QWidget>

namespace {

// The height a part needs at a width.
int HeightAt(const QLayoutItem* item, int width)
{
    // heightForWidth may ask for less than the minimum height; the minimum wins, so a minimum of
    // 40 and a request of 25 give 40.
    const int least = item->minimumSize().height();
    return item->hasHeightForWidth() ? qMax(least, item->heightForWidth(width)) : least;
}

// When least exceeds most, least wins: Bounded(50, 80, 60) gives 80.
int Bounded(int value, int least, int most)
{
    return qMax(least, qMin(value, most));
}

} // namespace

BesideOrBelowLayout::BesideOrBelowLayout(QWidget* parent, int spacing) : QLayout(parent)
{
    setSpacing(spacing);
}

BesideOrBelowLayout::~BesideOrBelowLayout()
{
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void BesideOrBelowLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
}

QLayoutItem* BesideOrBelowLayout::itemAt(int index) const
{
    // QList::value yields nullptr past the end, which tells the caller there are no more items.
    return m_items.value(index);
}

QLayoutItem* BesideOrBelowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

int BesideOrBelowLayout::count() const
{
    return int(m_items.size());
}

int BesideOrBelowLayout::gap() const
{
    // A negative spacing counts as no gap.
    return qMax(0, spacing());
}

QSize BesideOrBelowLayout::sizeHint() const
{
    QSize hint;
    for (const QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize part = item->sizeHint();
        // Hidden items are skipped, and the gap goes only between shown ones: hints of 200x50 and
        // 300x80 with a gap of 8 give 508x80.
        hint = QSize(hint.isValid() ? hint.width() + gap() + part.width() : part.width(),
                     qMax(hint.height(), part.height()));
    }
    // With nothing shown, the hint is still the invalid size, which becomes 0x0 here before the
    // margins are added.
    return hint.expandedTo(QSize(0, 0)).grownBy(contentsMargins());
}

QSize BesideOrBelowLayout::minimumSize() const
{
    // As narrow as one below the other allows; as low as side by side allows
    // (the height at a given width comes from heightForWidth).
    QSize least(0, 0);
    for (const QLayoutItem* item : m_items) {
        if (!item->isEmpty())
            least = least.expandedTo(item->minimumSize());
    }
    return least.grownBy(contentsMargins());
}

Qt::Orientations BesideOrBelowLayout::expandingDirections() const
{
    Qt::Orientations directions;
    for (const QLayoutItem* item : m_items)
        directions |= item->expandingDirections();
    return directions;
}

bool BesideOrBelowLayout::hasHeightForWidth() const
{
    // Always true, so a parent asks heightForWidth, whose answer depends on which arrangement the
    // width allows.
    return true;
}

int BesideOrBelowLayout::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    // A zero-height area makes every height fall to what the parts need. bottom() is top plus
    // height minus one, hence the +1. With no part shown, the empty rectangles give 0, leaving
    // only the margins.
    const QRect inner(0, 0, qMax(0, width - margins.left() - margins.right()), 0);
    const Placement placement = place(inner);
    const int bottom = qMax(placement.first.bottom(), placement.second.bottom()) + 1;
    return bottom + margins.top() + margins.bottom();
}

BesideOrBelowLayout::Placement BesideOrBelowLayout::place(const QRect& inner) const
{
    QLayoutItem* first = m_items.value(0);
    QLayoutItem* second = m_items.value(1);
    if (first && first->isEmpty())
        first = nullptr;
    if (second && second->isEmpty())
        second = nullptr;
    // One part alone takes the area as a part placed below would.
    const auto alone = [&inner](const QLayoutItem* item) {
        const int width = Bounded(inner.width(), item->minimumSize().width(), item->maximumSize().width());
        const int height = Bounded(inner.height(), HeightAt(item, width), item->maximumSize().height());
        return QRect(inner.topLeft(), QSize(width, height));
    };
    if (!first || !second) {
        const QLayoutItem* only = first ? first : second;
        if (!only)
            return {};
        return first ? Placement{alone(first), {}} : Placement{{}, alone(second)};
    }

    const QSize firstLeast = first->minimumSize();
    const QSize secondLeast = second->minimumSize();
    const QSize firstMost = first->maximumSize();
    const QSize secondMost = second->maximumSize();
    Placement placement;
    // Example: at width 600, with minimum widths 300 and 250 and a gap of 8, 558 fits, so the
    // first part gets 342 (if its maximum allows) and the second gets 250.
    if (inner.width() >= firstLeast.width() + gap() + secondLeast.width()) {
        // Side by side: the first as wide as it may be while the second keeps
        // the room it needs; the second the rest.
        const int firstWidth =
            Bounded(inner.width() - gap() - secondLeast.width(), firstLeast.width(), firstMost.width());
        const int secondWidth = qMin(inner.width() - gap() - firstWidth, secondMost.width());
        const int firstHeight = Bounded(inner.height(), HeightAt(first, firstWidth), firstMost.height());
        const int secondHeight = Bounded(inner.height(), HeightAt(second, secondWidth), secondMost.height());
        placement.first = QRect(inner.topLeft(), QSize(firstWidth, firstHeight));
        placement.second = QRect(inner.left() + firstWidth + gap(), inner.top(), secondWidth, secondHeight);
        return placement;
    }
    // One below the other: the first as low as it may be, the second the rest.
    const int firstWidth = Bounded(inner.width(), firstLeast.width(), firstMost.width());
    const int secondWidth = Bounded(inner.width(), secondLeast.width(), secondMost.width());
    const int firstHeight = HeightAt(first, firstWidth);
    const int secondTop = inner.top() + firstHeight + gap();
    const int secondHeight =
        Bounded(inner.bottom() + 1 - secondTop, HeightAt(second, secondWidth), secondMost.height());
    placement.first = QRect(inner.topLeft(), QSize(firstWidth, firstHeight));
    placement.second = QRect(inner.left(), secondTop, secondWidth, secondHeight);
    return placement;
}

void BesideOrBelowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const Placement placement = place(rect.marginsRemoved(contentsMargins()));
    const QList<QRect> places{placement.first, placement.second};
    // Items are placed by index, so when the first item is hidden, the second still gets the lone
    // rectangle place() gave it.
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        QLayoutItem* item = m_items[i];
        if (item->isEmpty())
            continue;
        // Parts beyond two are out of sight.
        item->setGeometry(i < places.size() ? places[i] : QRect());
    }
}
