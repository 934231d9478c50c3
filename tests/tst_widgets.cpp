// The window's stand-in controls on their own: the spin edit's lower bound
// and the gradient bar's range, hint and painting.
#include "platform/TJvGradientProgressBar.h"
#include "platform/TJvSpinEdit.h"

#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <QWheelEvent>

#include <functional>

namespace {
using TSpinAction = std::function<void(TJvSpinEdit&)>;

// One wheel notch is 120 units; the event is sent straight to the centre of the spin edit, with a
// positive delta for up and a negative one for down.
void Wheel(TJvSpinEdit& spin, int delta)
{
    const QPointF centre = QRectF(spin.rect()).center();
    QWheelEvent event(centre, spin.mapToGlobal(centre), {}, {0, delta}, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&spin, &event);
}

// Selecting all first makes the typed text replace the value, as when a user types over it.
void TypeOver(TJvSpinEdit& spin, const QString& text)
{
    spin.selectAll();
    QTest::keyClicks(&spin, text);
}

// Each channel may differ by up to 12, which leaves room for small differences in how the gradient
// ends are drawn.
bool Near(QColor actual, QColor expected)
{
    return qAbs(actual.red() - expected.red()) <= 12 &&
           qAbs(actual.green() - expected.green()) <= 12 &&
           qAbs(actual.blue() - expected.blue()) <= 12;
}
} // namespace

// Registered so that a std::function can be a column of the test data.
Q_DECLARE_METATYPE(TSpinAction)

class TestWidgets : public QObject
{
    Q_OBJECT

private slots:
    // Every way of going below zero, by key, button, wheel or typing, must end at 0; the upper end
    // has no limit.
    void spinEditNeverGoesBelowZero_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<TSpinAction>("action");
        QTest::addColumn<int>("expected");

        const auto key = [](Qt::Key k) {
            return TSpinAction([k](TJvSpinEdit& spin) { QTest::keyClick(&spin, k); });
        };
        const auto typed = [](const QString& text) {
            return TSpinAction([text](TJvSpinEdit& spin) { TypeOver(spin, text); });
        };
        QTest::newRow("down arrow key at 0") << 0 << key(Qt::Key_Down) << 0;
        QTest::newRow("down button at 0")
            << 0 << TSpinAction([](TJvSpinEdit& spin) { spin.stepDown(); }) << 0;
        QTest::newRow("wheel down at 0")
            << 0 << TSpinAction([](TJvSpinEdit& spin) { Wheel(spin, -120); }) << 0;
        QTest::newRow("down arrow key at 1") << 1 << key(Qt::Key_Down) << 0;
        QTest::newRow("up arrow key") << 0 << key(Qt::Key_Up) << 1;
        QTest::newRow("wheel up") << 0 << TSpinAction([](TJvSpinEdit& spin) { Wheel(spin, 120); })
                                  << 1;
        QTest::newRow("typed -5") << 3 << typed(QStringLiteral("-5")) << 0;
        QTest::newRow("typed -0") << 3 << typed(QStringLiteral("-0")) << 0;
        // Home then minus puts the sign before 12; the resulting -12 must fall to 0.
        QTest::newRow("minus typed before a number") << 12 << TSpinAction([](TJvSpinEdit& spin) {
            QTest::keyClick(&spin, Qt::Key_Home);
            QTest::keyClick(&spin, Qt::Key_Minus);
        }) << 0;
        QTest::newRow("typed 7") << 0 << typed(QStringLiteral("7")) << 7;
        QTest::newRow("no maximum") << 0 << typed(QStringLiteral("86400000")) << 86400000;
    }

    void spinEditNeverGoesBelowZero()
    {
        QFETCH(int, start);
        QFETCH(TSpinAction, action);
        QFETCH(int, expected);

        TJvSpinEdit spin;
        spin.setValue(start);
        spin.show();
        // Shown and focused so the simulated keys reach the spin edit.
        spin.setFocus();
        action(spin);

        // at once: no Enter and no change of focus
        QCOMPARE(spin.value(), expected);
        // The shown text is corrected too, not only the value.
        QCOMPARE(spin.text(), QString::number(expected));
    }

    void spinEditStartsAtZero()
    {
        TJvSpinEdit spin;
        QCOMPARE(spin.value(), 0);
        QCOMPARE(spin.singleStep(), 1);
    }

    void spinEditLoneMinusWaitsForDigits()
    {
        TJvSpinEdit spin;
        spin.setValue(4);
        spin.show();
        // A lone minus stays as typed text, since it is not yet a number.
        TypeOver(spin, QStringLiteral("-"));
        QCOMPARE(spin.text(), QStringLiteral("-"));
        // The digit makes -9, which falls to 0 at once.
        QTest::keyClick(&spin, Qt::Key_9);
        QCOMPARE(spin.value(), 0);
        QCOMPARE(spin.text(), QStringLiteral("0"));
    }

    void gradientBarHoldsPositionWithinRange()
    {
        TJvGradientProgressBar bar;
        QCOMPARE(bar.Min(), 0);
        QCOMPARE(bar.Max(), 100);
        QCOMPARE(bar.Position(), 0);

        // The position is clamped to the range: 150 goes to 100 and -3 goes to 0.
        bar.SetPosition(150);
        QCOMPARE(bar.Position(), 100);
        bar.SetPosition(-3);
        QCOMPARE(bar.Position(), 0);

        bar.SetPosition(8);
        // Setting the maximum below the position, 5 against 8, pulls the position down to 5.
        bar.SetMax(5); // lowers the position with it
        QCOMPARE(bar.Max(), 5);
        QCOMPARE(bar.Position(), 5);

        // A maximum below the minimum is raised to the minimum, 0, and the position follows.
        bar.SetMax(-2); // raised to the minimum
        QCOMPARE(bar.Max(), 0);
        QCOMPARE(bar.Position(), 0);
    }

    void gradientBarShowsHintOnlyOnceSwitchedOn()
    {
        TJvGradientProgressBar bar;
        bar.SetHint(QStringLiteral("1 из 10, осталось 9"));
        // The hint is stored but does not become the tooltip while ShowHint is off.
        QVERIFY(bar.toolTip().isEmpty());
        bar.SetShowHint(true);
        QCOMPARE(bar.toolTip(), QStringLiteral("1 из 10, осталось 9"));
        // Once ShowHint is on, each new hint becomes the tooltip at once.
        bar.SetHint(QStringLiteral("2 из 10, осталось 8"));
        QCOMPARE(bar.toolTip(), QStringLiteral("2 из 10, осталось 8"));
    }

    void gradientBarPaintsFilledShareAsGradient_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("filledWidth");
        QTest::newRow("empty") << 0 << 0;
        // The filled width scales with the position over the range: 50 of 100 on a 200-pixel bar
        // fills 100 pixels.
        QTest::newRow("half") << 50 << 100;
        QTest::newRow("full") << 100 << 200;
    }

    void gradientBarPaintsFilledShareAsGradient()
    {
        QFETCH(int, position);
        QFETCH(int, filledWidth);

        TJvGradientProgressBar bar;
        bar.resize(200, 17);
        bar.SetPosition(position);
        const QImage image = bar.grab().toImage();
        const QColor background = bar.palette().window().color();

        if (filledWidth > 0) {
            // The first column has the start colour and the last filled column the end colour, at
            // mid-height.
            QVERIFY(Near(image.pixelColor(0, 8), bar.BarColorFrom));
            QVERIFY(Near(image.pixelColor(filledWidth - 1, 8), bar.BarColorTo));
            // the colour changes from left to right, not from top to bottom
            QCOMPARE(image.pixelColor(filledWidth / 2, 0), image.pixelColor(filledWidth / 2, 16));
        }
        if (filledWidth < 200) {
            // The first unfilled column and the last column show the window background.
            QCOMPARE(image.pixelColor(filledWidth, 8), background);
            QCOMPARE(image.pixelColor(199, 8), background);
        }
    }
};

// QTEST_MAIN creates the application object that widgets need.
QTEST_MAIN(TestWidgets)
#include "tst_widgets.moc"
