/*
 * Draws a progress bar. The setters clamp the position between minimum and maximum and repaint at
 * once. The paint event fills the position's share of the width with one gradient, either solid or
 * cut into blocks.
 */
#include "platform/TJvGradientProgressBar.h"

#include <QLinearGradient>
#include <QPainter>

namespace {
// Width of one block and of the gap after it when the bar is not smooth.
constexpr int BlockWidth = 8;
constexpr int BlockGap = 2;
} // namespace

TJvGradientProgressBar::TJvGradientProgressBar(QWidget* parent) : QWidget(parent)
{
    // Painting may be opaque because paintEvent first fills the whole rect.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TJvGradientProgressBar::SetMax(int value)
{
    FMax = qMax(value, FMin);
    FPosition = qMin(FPosition, FMax);
    repaint();
}

void TJvGradientProgressBar::SetPosition(int value)
{
    FPosition = qBound(FMin, value, FMax);
    repaint();
}

void TJvGradientProgressBar::SetHint(const QString& hint)
{
    FHint = hint;
    ApplyToolTip();
}

void TJvGradientProgressBar::SetShowHint(bool show)
{
    FShowHint = show;
    ApplyToolTip();
}

void TJvGradientProgressBar::ApplyToolTip()
{
    setToolTip(FShowHint ? FHint : QString());
}

void TJvGradientProgressBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());

    const int range = FMax - FMin;
    if (range <= 0 || FPosition <= FMin)
        return;
    // qint64 keeps width times position from overflowing; width 200 at 30 of 0..100 fills 60
    // pixels.
    const int filled = static_cast<int>(qint64(width()) * (FPosition - FMin) / range);
    QLinearGradient gradient(0, 0, filled, 0);
    gradient.setColorAt(0, BarColorFrom);
    gradient.setColorAt(1, BarColorTo);
    if (Smooth) {
        painter.fillRect(0, 0, filled, height(), gradient);
        return;
    }
    // Blocks start every 10 pixels and the last is cut at filled, so 25 pixels give blocks of 8, 8
    // and 5.
    for (int left = 0; left < filled; left += BlockWidth + BlockGap)
        painter.fillRect(left, 0, qMin(BlockWidth, filled - left), height(), gradient);
}
