#pragma once

#include <QLayout>
#include <QList>

// Two parts of a window side by side where the width allows both, the second
// below the first where it does not. A window designed wide (the general
// settings beside the alarms) then needs no scrolling sideways on a narrow
// screen or at a high scale factor: it grows downwards instead, and a
// scrolling area round it scrolls up and down only.
//
// Side by side the first part is as wide as it may be (up to its maximum
// width) while the second keeps the width it needs, and the second takes the
// rest; one below the other each takes the width it may, from the left. A
// first part that may be somewhat narrower than it would like (a minimum
// width below its maximum) keeps them side by side also when a scroll bar
// takes some of the width.
// The layout is only as narrow as its wider part needs, and its height follows
// its width (heightForWidth), so that a scrolling area round it
// (QScrollArea::setWidgetResizable) gives it the height of the arrangement
// the width allows.
class BesideOrBelowLayout final : public QLayout
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BesideOrBelowLayout)

public:
    // spacing: between the parts, across or down.
    explicit BesideOrBelowLayout(QWidget* parent = nullptr, int spacing = 8);
    ~BesideOrBelowLayout() override;

    // The first part (left or top), then the second (right or below); parts
    // beyond two are not placed.
    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;

    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;

private:
    struct Placement
    {
        QRect first;
        QRect second;
    };
    // Where the parts go inside the area, given its width and height.
    Placement place(const QRect& inner) const;
    int gap() const;

    QList<QLayoutItem*> m_items;
};
