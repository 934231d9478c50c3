/*
 * Checks how NormalisePhoneLine picks the number from one line of the phone view. Blanks and
 * control characters are trimmed once from the ends of the whole line, while no-break and inner
 * spaces stay; the number then runs up to the first comma, or, when the line has a plus, from the
 * plus to the next comma.
 */
#include "worker/PhoneLine.h"

#include <QTest>

class TPhoneLineTest : public QObject
{
    Q_OBJECT

private slots:
    void Normalise_data();
    void Normalise();
};

void TPhoneLineTest::Normalise_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("number");

    QTest::newRow("default 1") << "8-912-261-60-07"
                               << "8-912-261-60-07";
    QTest::newRow("default 2") << "(843)273-11-10"
                               << "(843)273-11-10";
    QTest::newRow("default 3") << "(917)5422042"
                               << "(917)5422042";
    QTest::newRow("inner space stays") << "495 641-59-59"
                                       << "495 641-59-59";
    QTest::newRow("plus stays") << "+79119240107"
                                << "+79119240107";
    QTest::newRow("no plus: cut at comma") << "8-912-261-60-07, 495 641-59-59"
                                           << "8-912-261-60-07";
    QTest::newRow("plus before comma") << "+79119240107, 495 641-59-59"
                                       << "+79119240107";
    QTest::newRow("plus after comma") << "Ivanov, +79119240107"
                                      << "+79119240107";
    QTest::newRow("then cut at next comma") << "Ivanov, +79119240107, ext 12"
                                            << "+79119240107";
    QTest::newRow("later plus number wins") << "8-912-261-60-07, +79119240107"
                                            << "+79119240107";
    // No check that the result looks like a number: a word before the comma is returned as it is.
    QTest::newRow("word before comma") << "Office,8-912-261-60-07"
                                       << "Office";
    // Trimming is not repeated after the cut, so the space before the comma stays.
    QTest::newRow("no second trim") << "8-912-261-60-07 , any text"
                                    << "8-912-261-60-07 ";
    // Control characters such as \x01 and \x1F count as blanks at the ends, as do CR and tab.
    QTest::newRow("blanks and controls trimmed") << " \t\x01 8-912 \r\x1F"
                                                 << "8-912";
    QTest::newRow("no-break space stays") << "\u00A08-912\u00A0"
                                          << "\u00A08-912\u00A0";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("blanks only") << " \t \t"
                                 << "";
    QTest::newRow("comma only") << ","
                                << "";
    // Trimming comes first, and the number taken from the plus brings no blank with it.
    QTest::newRow("trimmed before comma rules") << "  , +7911"
                                                << "+7911";
}

void TPhoneLineTest::Normalise()
{
    QFETCH(QString, line);
    QFETCH(QString, number);

    QCOMPARE(NormalisePhoneLine(line), number);
}

QTEST_APPLESS_MAIN(TPhoneLineTest)
#include "tst_phoneline.moc"
