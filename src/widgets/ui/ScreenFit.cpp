#include "ScreenFit.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// A resizable window can be made this small, whatever its content: the
// content scrolls.
constexpr QSize kSmallestWindow(320, 200);

QMargins FrameOf(const QWidget* window)
{
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

// The frame the window manager will put round the window. Before the window
// is shown only a window already on screen can tell; without one, none is
// assumed and the window is checked once more when it is on screen.
QMargins ExpectedFrame(const QWidget* window)
{
    if (window->windowFlags() & Qt::FramelessWindowHint)
        return {};
    const QWidget* parent = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    for (const QWidget* shown : {parent, static_cast<const QWidget*>(QApplication::activeWindow())}) {
        if (shown && shown != window && shown->isVisible() &&
            !(shown->windowFlags() & Qt::FramelessWindowHint))
            return FrameOf(shown);
    }
    return {};
}

QScreen* ScreenOf(const QWidget* window)
{
    if (const QWidget* parent = window->parentWidget(); parent && parent->screen())
        return parent->screen();
    if (window->screen())
        return window->screen();
    return QGuiApplication::primaryScreen();
}

// Applies the fit on the window's first showing, when the screen it opens on
// is known; the window's own show handling (a dialog centring itself) comes
// after it.
class ScreenFitter final : public QObject
{
public:
    ScreenFitter(QWidget* window, QSize designed, WindowFrame frame)
        : QObject(window), m_window(window), m_designed(designed), m_frame(frame)
    {
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == QEvent::Show && !event->spontaneous() && !m_done) {
            m_done = true;
            fit();
        }
        return false;
    }

private:
    void fit()
    {
        QScreen* screen = ScreenOf(m_window);
        // A window shown maximised or full screen has its size already.
        if (!screen || m_window->isMaximized() || m_window->isFullScreen())
            return;
        m_available = screen->availableGeometry();
        const QMargins frame = ExpectedFrame(m_window);
        place(FittedSize(m_designed, m_available, frame), frame);
        // The real frame is known once the window is on screen.
        QMetaObject::invokeMethod(this, &ScreenFitter::check, Qt::QueuedConnection);
    }

    void place(QSize size, const QMargins& frame)
    {
        if (size != m_window->size()) {
            if (m_frame == WindowFrame::Fixed)
                m_window->setFixedSize(size);
            else
                m_window->resize(size);
        }
        if (qobject_cast<QDialog*>(m_window) && !m_window->isVisible())
            return; // a dialog centres itself over its parent, within the same area
        QRect outer = QRect(QPoint(), size).marginsAdded(frame);
        if (!m_window->isVisible())
            outer.moveCenter(m_available.center());
        else
            outer.moveTopLeft(m_window->frameGeometry().topLeft());
        // Within the area, the top left corner (with the title bar) first.
        outer.moveRight(qMin(outer.right(), m_available.right()));
        outer.moveBottom(qMin(outer.bottom(), m_available.bottom()));
        outer.moveLeft(qMax(outer.left(), m_available.left()));
        outer.moveTop(qMax(outer.top(), m_available.top()));
        m_window->move(outer.topLeft());
    }

    void check()
    {
        if (!m_window->isVisible() || m_window->isMaximized() || m_window->isFullScreen() ||
            m_available.contains(m_window->frameGeometry()))
            return;
        const QMargins frame = FrameOf(m_window);
        place(FittedSize(m_designed, m_available, frame).boundedTo(m_window->size()), frame);
    }

    QWidget* m_window;
    QSize m_designed;
    WindowFrame m_frame;
    QRect m_available;
    bool m_done = false;
};

// Room kept round a control scrolled into view, where the area has it, so
// that what stands beside the control (a field's arrows) shows too.
constexpr int kRevealMargin = 50;

// Moves the scroll bar as little as it takes to show the stretch from first
// to last (content coordinates) in a view of the given length; a stretch
// longer than the view shows from its start.
void Reveal(QScrollBar* bar, int first, int last, int visible)
{
    const int margin = qBound(0, (visible - (last - first + 1)) / 2, kRevealMargin);
    first -= margin;
    last += margin;
    if (last - first + 1 > visible)
        bar->setValue(first);
    else
        bar->setValue(qBound(last + 1 - visible, bar->value(), first));
}

// Scrolls every scroll area round the control, the innermost first (scrolling
// it moves the control within the outer ones), until the whole control shows.
// QScrollArea::ensureWidgetVisible is not enough: for a text field it shows
// the text cursor only.
void BringIntoView(QWidget* control)
{
    for (QWidget* w = control->parentWidget(); w && !w->isWindow(); w = w->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(w);
        if (!area || !area->widget() || !area->widget()->isAncestorOf(control))
            continue;
        const QRect place(control->mapTo(area->widget(), QPoint(0, 0)), control->size());
        const QSize view = area->viewport()->size();
        Reveal(area->horizontalScrollBar(), place.left(), place.right(), view.width());
        Reveal(area->verticalScrollBar(), place.top(), place.bottom(), view.height());
    }
}

// Scrolls the control that gets the focus into view, unless the mouse gave
// it: a press must never move what lies under the pointer, or the release
// lands elsewhere and the click is lost. The focus a window takes back when
// it is activated, or after a popup, stays where the operator left the view.
class FocusFollower final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn && watched->isWidgetType()) {
            switch (static_cast<QFocusEvent*>(event)->reason()) {
            case Qt::TabFocusReason:
            case Qt::BacktabFocusReason:
            case Qt::ShortcutFocusReason:
            case Qt::OtherFocusReason: // the program's own, e.g. to a field to complete
                BringIntoView(static_cast<QWidget*>(watched));
                break;
            default:
                break;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void FollowFocusWhenScrolling()
{
    // Once for the application, whichever window asks first.
    static QPointer<QCoreApplication> following;
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || following == app)
        return;
    following = app;
    app->installEventFilter(new FocusFollower(app));
}

QScrollArea* ScrollingArea(QWidget* content)
{
    FollowFocusWhenScrolling();
    auto* area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    // Not a stop of its own for Tab: the focus goes to the controls, and the
    // area scrolls to the one that gets it.
    area->setFocusPolicy(Qt::NoFocus);
    area->setWidgetResizable(true);
    area->setWidget(content);
    return area;
}

QWidget* ScrollingContent(QWidget* window)
{
    auto* content = new QWidget;
    content->setObjectName(window->objectName() + QStringLiteral("Content"));
    auto* fill = new QVBoxLayout(window);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(ScrollingArea(content));
    return content;
}

void FitToScreen(QWidget* window, QSize designed, WindowFrame frame)
{
    // The designed size from the start; the first showing corrects it where
    // the screen is smaller. Limits set now, before the window exists on
    // screen, are the ones its layout keeps.
    if (frame == WindowFrame::Fixed) {
        window->setFixedSize(designed);
    } else {
        window->setWindowFlag(Qt::WindowMaximizeButtonHint, true);
        window->setMinimumSize(window->minimumSizeHint().boundedTo(kSmallestWindow));
        window->resize(designed);
    }
    window->installEventFilter(new ScreenFitter(window, designed, frame));
}

QSize FittedSize(QSize designed, const QRect& available, const QMargins& frame)
{
    const QSize room(available.width() - frame.left() - frame.right(),
                     available.height() - frame.top() - frame.bottom());
    return designed.boundedTo(room.expandedTo(QSize(1, 1)));
}
