// The main window without a run: its start-up state, its layout when
// resized, its tab order and the select-all click of the two views.
#include "main/uMain.h"
#include "platform/MemoLines.h"
#include "platform/TJvDotNetButton.h"
#include "platform/TJvGradientProgressBar.h"
#include "platform/TJvSpinEdit.h"

#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>

namespace {
// The two lines the log view must hold once the window has been shown, compared line by line
// through MemoLines.
const QStringList Greeting{
    QStringLiteral("Спасибо, что пользуетесь парсером от сервиса Verdania!"),
    QStringLiteral("Задайте список телефонных номеров и нажмите кнопку <СТАРТ>.")};

// Whether the view's whole text, and nothing less, is selected.
bool AllSelected(const QPlainTextEdit* memo)
{
    const QTextCursor cursor = memo->textCursor();
    // characterCount includes the closing paragraph separator, which no cursor can pass, so a full
    // selection ends one before it: for the text "ab" characterCount is 3 and the selection must
    // run from 0 to 2.
    return cursor.selectionStart() == 0 &&
           cursor.selectionEnd() == memo->document()->characterCount() - 1;
}

QWidget* Control(const TMainForm& form, const QString& name)
{
    // Gives null when no direct child of the form has the name; callers check the result with
    // QVERIFY before using it.
    return form.findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
}
} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void startUpState()
    {
        TMainForm form;
        form.show();
        // Focus, geometry and the greeting are only settled once the window is shown, so every
        // check waits for it to be exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        QCOMPARE(form.windowTitle(), QStringLiteral("Kalvitra"));
        QCOMPARE(form.size(), QSize(889, 641));
        QCOMPARE(MemoLines(*form.PhonesMemo),
                 QStringList({"8-912-261-60-07", "(843)273-11-10", "(917)5422042", "495 641-59-59",
                              "+79119240107"}));
        QCOMPARE(form.IntervalSpinEdit->value(), 0);
        QVERIFY(form.UseNoProxyRadioButton->isChecked());
        QVERIFY(!form.UseProxyRadioButton->isChecked());
        QCOMPARE(MemoLines(*form.LogsMemo), Greeting);
        QVERIFY(form.ResultsMemo->toPlainText().isEmpty());
        QCOMPARE(form.ProgressBar->Position(), 0);
        QCOMPARE(form.ProgressBar->Max(), 100);
        QVERIFY(form.ProgressBar->toolTip().isEmpty());
        // Every direct child must start enabled; its object name becomes the failure message, to
        // show which one was not.
        for (QWidget* control : form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            QVERIFY2(control->isEnabled(), qPrintable(control->objectName()));
        QCOMPARE(form.focusWidget(), form.PhonesMemo);
        QCOMPARE(form.CurrentScraper, nullptr);
        // Each collected column of results starts empty, as well as the results view.
        for (const QStringList& column : form.ResultLists)
            QVERIFY(column.isEmpty());

        // pixelSize is -1 for a font sized in points, so these checks also require the sizes to be
        // set in pixels.
        QCOMPARE(form.font().pixelSize(), 11);
        QCOMPARE(form.StartButton->font().pixelSize(), 19);
        QCOMPARE(form.ExcelButton->font().pixelSize(), 19);
        QCOMPARE(form.PauseButton->font().pixelSize(), 11);
    }

    void greetingIsWrittenOnFirstShowOnly()
    {
        TMainForm form;
        // The log is still empty before the first show; hiding and showing again must not write
        // the greeting a second time.
        QVERIFY(form.LogsMemo->toPlainText().isEmpty());
        form.show();
        form.hide();
        form.show();
        QCOMPARE(MemoLines(*form.LogsMemo), Greeting);
    }

    void radioButtonsExcludeEachOther()
    {
        TMainForm form;
        form.show();
        QTest::mouseClick(form.UseProxyRadioButton, Qt::LeftButton);
        QVERIFY(form.UseProxyRadioButton->isChecked());
        QVERIFY(!form.UseNoProxyRadioButton->isChecked());
        QTest::mouseClick(form.UseNoProxyRadioButton, Qt::LeftButton);
        QVERIFY(form.UseNoProxyRadioButton->isChecked());
        QVERIFY(!form.UseProxyRadioButton->isChecked());
    }

    void controlsFollowTheirAnchors_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("designed");
        QTest::addColumn<QRect>("grown"); // window 200 wider and 100 higher

        // Each grown rectangle follows from the designed one: an edge anchored right or bottom
        // moves by 200 or 100, and a control anchored to both opposite edges stretches instead, so
        // LogsMemo keeps height 125 while y goes from 500 to 600 and width from 874 to 1074.
        QTest::newRow("ProgressBar: bottom, full width")
            << "ProgressBar" << QRect(0, 624, 889, 17) << QRect(0, 724, 1089, 17);
        QTest::newRow("LogsMemo: left, right, bottom")
            << "LogsMemo" << QRect(8, 500, 874, 125) << QRect(8, 600, 1074, 125);
        QTest::newRow("PhonesMemo: left, top, bottom")
            << "PhonesMemo" << QRect(8, 27, 200, 386) << QRect(8, 27, 200, 486);
        QTest::newRow("ResultsMemo: all four")
            << "ResultsMemo" << QRect(214, 27, 668, 386) << QRect(214, 27, 868, 486);
        QTest::newRow("ExcelButton: right, bottom")
            << "ExcelButton" << QRect(773, 427, 109, 37) << QRect(973, 527, 109, 37);
        QTest::newRow("StartButton: left, bottom")
            << "StartButton" << QRect(8, 427, 200, 37) << QRect(8, 527, 200, 37);
        // The rows without anchors in their names still keep left and bottom: only y moves, by
        // 100.
        QTest::newRow("PauseButton")
            << "PauseButton" << QRect(225, 439, 75, 25) << QRect(225, 539, 75, 25);
        QTest::newRow("StopButton")
            << "StopButton" << QRect(306, 439, 75, 25) << QRect(306, 539, 75, 25);
        QTest::newRow("RadioGroup1")
            << "RadioGroup1" << QRect(400, 427, 205, 67) << QRect(400, 527, 205, 67);
        QTest::newRow("UseProxyRadioButton")
            << "UseProxyRadioButton" << QRect(408, 446, 189, 17) << QRect(408, 546, 189, 17);
        QTest::newRow("UseNoProxyRadioButton")
            << "UseNoProxyRadioButton" << QRect(408, 469, 97, 17) << QRect(408, 569, 97, 17);
        QTest::newRow("IntervalSpinEdit")
            << "IntervalSpinEdit" << QRect(705, 444, 43, 21) << QRect(705, 544, 43, 21);
        // Labels fit their caption, so only their place is fixed.
        QTest::newRow("Label4: left, bottom")
            << "Label4" << QRect(611, 444, 0, 0) << QRect(611, 544, 0, 0);
        QTest::newRow("Label1: stays top left")
            << "Label1" << QRect(8, 8, 0, 0) << QRect(8, 8, 0, 0);
        // Label2 stays put while LogsMemo below it moves down 100, so in the grown window the
        // label no longer sits just above the log.
        QTest::newRow("Label2: stays, no longer above the log")
            << "Label2" << QRect(8, 481, 0, 0) << QRect(8, 481, 0, 0);
        QTest::newRow("Label3") << "Label3" << QRect(214, 8, 0, 0) << QRect(214, 8, 0, 0);
    }

    void controlsFollowTheirAnchors()
    {
        QFETCH(QString, name);
        QFETCH(QRect, designed);
        QFETCH(QRect, grown);

        TMainForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QWidget* control = Control(form, name);
        QVERIFY(control);
        const auto placeOf = [control, &designed]() {
            // An empty expected rectangle means only the position is compared, so a label whose
            // size follows its caption and font cannot fail the row.
            return designed.isEmpty() ? QRect(control->pos(), QSize(0, 0)) : control->geometry();
        };
        QCOMPARE(placeOf(), designed);

        form.resize(889 + 200, 641 + 100);
        // A resize may only land after the window system answers, so the size is polled until it
        // matches before any control is measured.
        QTRY_COMPARE(form.size(), QSize(1089, 741));
        QCOMPARE(placeOf(), grown);

        form.resize(889, 641);
        QTRY_COMPARE(form.size(), QSize(889, 641));
        // Shrinking back must give the designed rectangles again, so the anchors work in both
        // directions.
        QCOMPARE(placeOf(), designed);
    }

    void labelsShowTheirWholeCaption()
    {
        TMainForm form;
        for (const QLabel* label : form.findChildren<QLabel*>()) {
            // A word-wrapping label has no single preferred size, so its needed height is asked
            // for at its present width; any other label must be at least its size hint. The form
            // is never shown, so the sizes are those it is built with.
            const QSize needed = label->wordWrap()
                                     ? QSize(label->width(), label->heightForWidth(label->width()))
                                     : label->sizeHint();
            QVERIFY2(label->width() >= needed.width() && label->height() >= needed.height(),
                     qPrintable(label->objectName()));
        }
    }

    void tabOrder()
    {
        TMainForm form;
        const QStringList expected{"PhonesMemo",          "StartButton",           "ResultsMemo",
                                   "ExcelButton",         "PauseButton",           "StopButton",
                                   "UseProxyRadioButton", "UseNoProxyRadioButton", "LogsMemo",
                                   "IntervalSpinEdit"};
        QStringList order;
        // The walk follows the whole focus chain from PhonesMemo back round to it, keeping only
        // the form's direct children that take Tab focus, so nested widgets and controls without
        // Tab focus drop out.
        QWidget* widget = form.PhonesMemo;
        do {
            if (widget->parentWidget() == &form && widget->focusPolicy() & Qt::TabFocus)
                order << widget->objectName();
            widget = widget->nextInFocusChain();
        } while (widget != form.PhonesMemo);
        QCOMPARE(order, expected);
    }

    void clickSelectsWholeView_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QPoint>("at");
        // Clicks land both on text and on empty space of the viewport, so selecting everything
        // must not depend on hitting a character.
        QTest::newRow("phone view, on a number") << "PhonesMemo" << QPoint(30, 12);
        QTest::newRow("phone view, below the text") << "PhonesMemo" << QPoint(100, 300);
        QTest::newRow("results view, on a row") << "ResultsMemo" << QPoint(40, 25);
        QTest::newRow("results view, right of the text") << "ResultsMemo" << QPoint(600, 8);
    }

    void clickSelectsWholeView()
    {
        QFETCH(QString, view);
        QFETCH(QPoint, at);

        TMainForm form;
        // Text is put into the results view before showing, tab-separated like a run's rows, so
        // there is something to select.
        form.ResultsMemo->setPlainText(
            QStringLiteral("Телефон\tОператор\tРегион1\tРегион2\tUTC\n79119240107\tМТС\t\t\t+3"));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto* memo = qobject_cast<QPlainTextEdit*>(Control(form, view));
        QVERIFY(memo);

        // Positions are in viewport coordinates, the viewport being the widget that receives a
        // QPlainTextEdit's mouse events.
        QTest::mouseClick(memo->viewport(), Qt::LeftButton, {}, at);
        QVERIFY(AllSelected(memo));
        // A second click falls inside the selection, where a plain view
        // would put the caret down and drop the selection.
        QTest::mouseClick(memo->viewport(), Qt::LeftButton, {}, at);
        QVERIFY(AllSelected(memo));
        // A double click, which a plain view answers by selecting a word,
        // ends with a release like any click.
        QTest::mouseDClick(memo->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(memo->viewport(), Qt::LeftButton, {}, at);
        QVERIFY(AllSelected(memo));
    }

    void clickInLogViewPlacesCaret()
    {
        TMainForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTest::mouseClick(form.LogsMemo->viewport(), Qt::LeftButton, {}, QPoint(20, 8));
        // The log view keeps the ordinary answer to a click: a caret and no selection.
        QVERIFY(!form.LogsMemo->textCursor().hasSelection());
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
