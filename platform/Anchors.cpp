#include "platform/Anchors.h"

#include <QWidget>
#include <QWidgetItem>

#include <utility>

namespace {
// One direction: the start and extent a control gets when the window has
// grown by delta (shrunk when negative).
std::pair<int, int> Anchored(int start, int extent, int delta, bool nearEdge, bool farEdge)
{
    if (farEdge && nearEdge)
        return {start, qMax(0, extent + delta)};
    if (farEdge)
        return {start + delta, extent};
    return {start, extent};
}
} // namespace

TAnchorLayout::TAnchorLayout(QWidget* window, const QSize& designSize)
    : QLayout(window), FDesignSize(designSize)
{
    setContentsMargins(0, 0, 0, 0);
    // The designed positions decide; no minimum size is forced on the window.
    setSizeConstraint(QLayout::SetNoConstraint);
}

TAnchorLayout::~TAnchorLayout()
{
    for (const TAnchoredItem& anchored : std::as_const(FItems))
        delete anchored.Item;
}

void TAnchorLayout::AddControl(QWidget* control, const QRect& designRect, TAnchors anchors)
{
    addChildWidget(control);
    FItems.append({new QWidgetItem(control), designRect, anchors});
    control->setGeometry(designRect);
    invalidate();
}

void TAnchorLayout::addItem(QLayoutItem* item)
{
    FItems.append({item, item->geometry(), akLeft | akTop});
    invalidate();
}

QLayoutItem* TAnchorLayout::itemAt(int index) const
{
    return index >= 0 && index < FItems.size() ? FItems.at(index).Item : nullptr;
}

QLayoutItem* TAnchorLayout::takeAt(int index)
{
    if (index < 0 || index >= FItems.size())
        return nullptr;
    QLayoutItem* item = FItems.takeAt(index).Item;
    invalidate();
    return item;
}

int TAnchorLayout::count() const
{
    return FItems.size();
}

QSize TAnchorLayout::sizeHint() const
{
    return FDesignSize;
}

void TAnchorLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const int dx = rect.width() - FDesignSize.width();
    const int dy = rect.height() - FDesignSize.height();
    for (const TAnchoredItem& anchored : std::as_const(FItems)) {
        const QRect& r = anchored.DesignRect;
        const auto [left, width] = Anchored(r.left(), r.width(), dx, anchored.Anchors & akLeft,
                                            anchored.Anchors & akRight);
        const auto [top, height] = Anchored(r.top(), r.height(), dy, anchored.Anchors & akTop,
                                            anchored.Anchors & akBottom);
        // Straight to the widget: an item would bend the rectangle to the
        // control's size hint, and the designed size must hold exactly.
        if (QWidget* control = anchored.Item->widget())
            control->setGeometry(rect.left() + left, rect.top() + top, width, height);
        else
            anchored.Item->setGeometry(QRect(rect.left() + left, rect.top() + top, width, height));
    }
}
