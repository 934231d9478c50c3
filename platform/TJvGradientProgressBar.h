#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

// Progress bar whose filled share is a left-to-right gradient.
class TJvGradientProgressBar : public QWidget
{
    Q_OBJECT
public:
    explicit TJvGradientProgressBar(QWidget* parent = nullptr);

    int Min() const { return FMin; }
    int Max() const { return FMax; }
    int Position() const { return FPosition; }
    // A maximum below the minimum is raised to it; a position above the new
    // maximum is lowered to it.
    void SetMax(int value);
    // Held within minimum to maximum.
    void SetPosition(int value);

    QColor BarColorFrom = QColor(0, 128, 0);
    QColor BarColorTo = QColor(192, 220, 192);
    bool Smooth = true;

    QString Hint() const { return FHint; }
    void SetHint(const QString& hint);
    bool ShowHint() const { return FShowHint; }
    // The hint is shown as a tool tip only once this is on.
    void SetShowHint(bool show);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void ApplyToolTip();
    int FMin = 0;
    int FMax = 100;
    int FPosition = 0;
    QString FHint;
    bool FShowHint = false;
};
