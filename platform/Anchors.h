#pragma once

#include <QFlags>
#include <QLayout>
#include <QList>
#include <QRect>

// Window edges whose distance a control keeps when its window is resized.
enum TAnchorKind
{
    akLeft = 0x1,
    akTop = 0x2,
    akRight = 0x4,
    akBottom = 0x8,
};
Q_DECLARE_FLAGS(TAnchors, TAnchorKind)
Q_DECLARE_OPERATORS_FOR_FLAGS(TAnchors)

// Places controls at fixed positions designed for one client size and moves
// or stretches them with the window: anchored left and right, a control
// stretches with the width; right alone, it moves; the same for top and
// bottom. A direction without anchors keeps the left or top distance.
class TAnchorLayout : public QLayout
{
    Q_OBJECT
public:
    TAnchorLayout(QWidget* window, const QSize& designSize);
    ~TAnchorLayout() override;

    void AddControl(QWidget* control, const QRect& designRect, TAnchors anchors = akLeft | akTop);

    // An item added the plain QLayout way keeps its present place, anchored
    // left and top.
    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    struct TAnchoredItem
    {
        QLayoutItem* Item;
        QRect DesignRect;
        TAnchors Anchors;
    };
    QList<TAnchoredItem> FItems;
    QSize FDesignSize;
};
