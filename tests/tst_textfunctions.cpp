/*
 * Table-driven checks of the text helpers behind a lookup. StreamToText reads a reply body from a
 * stream as UTF-8, ExtractBetween takes the text between two markers, PercentEncodeNumber builds
 * the query value from a phone number, and ExtractReplyValues takes the four reply values from the
 * body text. The last test feeds StreamToText's output into ExtractReplyValues, so its rows cover
 * both steps together. Each _data slot supplies rows to the slot of the same name.
 */
#include "worker/LookupReply.h"
#include "worker/TextFunctions.h"

#include <QBuffer>
#include <QTest>

class TTextFunctionsTest : public QObject
{
    Q_OBJECT

private slots:
    void StreamToText_data();
    void StreamToText();
    void StreamToTextWithoutStream();
    void ExtractBetween_data();
    void ExtractBetween();
    void PercentEncodeNumber_data();
    void PercentEncodeNumber();
    void ExtractReplyValues_data();
    void ExtractReplyValues();
};

void TTextFunctionsTest::StreamToText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QString>("expected");

    // Each Cyrillic letter is two bytes in UTF-8, so byte counts here do not match letter counts.
    const QByteArray cyrillic = QStringLiteral("оператор").toUtf8();
    QTest::newRow("count 0 reads all") << cyrillic << qint64(0) << QStringLiteral("оператор");
    QTest::newRow("count beyond size") << cyrillic << qint64(1000) << QStringLiteral("оператор");
    QTest::newRow("first bytes only") << QByteArray("abcdef") << qint64(3) << QStringLiteral("abc");
    // Three bytes are the first letter plus half of the second; the lone leading byte decodes to
    // U+FFFD.
    QTest::newRow("count cuts a letter") << cyrillic << qint64(3) << QStringLiteral("о\uFFFD");
    // Bytes that are not valid UTF-8 become one U+FFFD each; no other code page is tried.
    QTest::newRow("cp1251 bytes") << QByteArray("region: \xCC\xEE\xF1\xEA\xE2\xE0\n") << qint64(0)
                                  << QStringLiteral(
                                         "region: \uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\n");
    QTest::newRow("empty stream") << QByteArray() << qint64(0) << QString();
}

void TTextFunctionsTest::StreamToText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, count);
    QFETCH(QString, expected);

    QBuffer stream(&bytes);
    stream.open(QIODevice::ReadWrite);
    // The read must begin at the start even though the position is at the end, and a count of 0
    // reads everything.
    stream.seek(stream.size()); // as the client leaves it after appending the body

    QCOMPARE(::StreamToText(&stream, count), expected);
}

void TTextFunctionsTest::StreamToTextWithoutStream()
{
    // A null stream gives an empty string.
    QCOMPARE(::StreamToText(nullptr, 0), QString());
}

void TTextFunctionsTest::ExtractBetween_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("expected");

    QTest::newRow("rest of line") << "a: 1\nb: 2\n"
                                  << "b: "
                                  << "\n"
                                  << "2";
    QTest::newRow("marker inside a line") << "xx a: 1\n"
                                          << "a: "
                                          << "\n"
                                          << "1";
    QTest::newRow("first occurrence wins") << "a: 1\na: 2\n"
                                           << "a: "
                                           << "\n"
                                           << "1";
    // The newline before the marker is ignored: the end is searched for only after the start.
    QTest::newRow("end searched after start") << "\na: 1\n"
                                              << "a: "
                                              << "\n"
                                              << "1";
    // Only LF ends the value, so a CR before it stays in the result.
    QTest::newRow("carriage return stays") << "a: 1\r\n"
                                           << "a: "
                                           << "\n"
                                           << "1\r";
    QTest::newRow("end follows at once") << "a: \n"
                                         << "a: "
                                         << "\n"
                                         << "";
    // Without an end after the start the result is empty, not the rest of the text.
    QTest::newRow("no end after start") << "\na: 1"
                                        << "a: "
                                        << "\n"
                                        << "";
    QTest::newRow("no start") << "b: 1\n"
                              << "a: "
                              << "\n"
                              << "";
    QTest::newRow("case-sensitive") << "A: 1\n"
                                    << "a: "
                                    << "\n"
                                    << "";
    // The end marker can be several characters long, like the start marker.
    QTest::newRow("multi-character end") << "<b>bold</b>"
                                         << "<b>"
                                         << "</b>"
                                         << "bold";
}

void TTextFunctionsTest::ExtractBetween()
{
    QFETCH(QString, text);
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QString, expected);

    QCOMPARE(::ExtractBetween(text, start, end), expected);
}

void TTextFunctionsTest::PercentEncodeNumber_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("encoded");

    // Every character other than an ASCII letter or digit is encoded as %XX.
    QTest::newRow("hyphens") << "8-912-261-60-07"
                             << "8%2D912%2D261%2D60%2D07";
    QTest::newRow("brackets and hyphens") << "(843)273-11-10"
                                          << "%28843%29273%2D11%2D10";
    QTest::newRow("brackets") << "(917)5422042"
                              << "%28917%295422042";
    QTest::newRow("space") << "495 641-59-59"
                           << "495%20641%2D59%2D59";
    QTest::newRow("plus sign") << "+79119240107"
                               << "%2B79119240107";
    // Even dot, underscore and tilde, marks often left plain, are encoded here.
    QTest::newRow("unreserved marks") << "a.b_c~d"
                                      << "a%2Eb%5Fc%7Ed";
    QTest::newRow("letters stay") << "ABCxyz"
                                  << "ABCxyz";
    // Non-ASCII text is encoded byte by byte from UTF-8, with upper-case hex digits: the letter
    // gives two bytes.
    QTest::newRow("cyrillic te, capital hex") << "т"
                                              << "%D1%82";
    // U+00A0 becomes its two UTF-8 bytes, and the digit stays as it is.
    QTest::newRow("no-break space") << "\u00A01"
                                    << "%C2%A01";
}

void TTextFunctionsTest::PercentEncodeNumber()
{
    QFETCH(QString, number);
    QFETCH(QString, encoded);

    QCOMPARE(::PercentEncodeNumber(number), encoded);
}

void TTextFunctionsTest::ExtractReplyValues_data()
{
    QTest::addColumn<QByteArray>("body");
    // Order of the expected list: operator, region, time-zone region, UTC.
    QTest::addColumn<QStringList>("expected"); // operator, region, time-zone region, UTC

    QTest::newRow("all four") << QStringLiteral(
                                     "operator: МТС\nregion: Москва\n"
                                     "timezoneRegion: Europe/Moscow\ntimezoneUtc: +03:00\n")
                                     .toUtf8()
                              << QStringList{"МТС", "Москва", "Europe/Moscow", "+03:00"};
    QTest::newRow("any order") << QByteArray(
                                      "timezoneUtc: +05:00\ntimezoneRegion: Asia/Yekaterinburg\n"
                                      "region: Ural\noperator: Beeline\n")
                               << QStringList{"Beeline", "Ural", "Asia/Yekaterinburg", "+05:00"};
    // CR LF line ends leave a CR at the end of each value.
    QTest::newRow("CR LF lines") << QByteArray("operator: A\r\nregion: B\r\n")
                                 << QStringList{"A\r", "B\r", "", ""};
    // A value on a last line that has no LF is lost, because no end marker follows it.
    QTest::newRow("last line without LF")
        << QByteArray("region: B\ntimezoneUtc: +03:00") << QStringList{"", "B", "", ""};
    // Markers are case-sensitive, so the capitalised operator line is not found.
    QTest::newRow("capitalised marker")
        << QByteArray("Operator: A\nregion: B\n") << QStringList{"", "B", "", ""};
    // Only the first occurrence of a marker is used.
    QTest::newRow("marker twice") << QByteArray("operator: first\noperator: second\n")
                                  << QStringList{"first", "", "", ""};
    // Double quotes become apostrophes in the operator value only.
    QTest::newRow("only the operator's quotes change")
        << QByteArray("operator: OOO \"Tele\"\nregion: \"R\"\ntimezoneRegion: \"Z\"\n"
                      "timezoneUtc: \"U\"\n")
        << QStringList{"OOO 'Tele'", "\"R\"", "\"Z\"", "\"U\""};
    QTest::newRow("time-zone region only") << QByteArray("timezoneRegion: Europe/Samara\n")
                                           << QStringList{"", "", "Europe/Samara", ""};
    QTest::newRow("empty body") << QByteArray() << QStringList{"", "", "", ""};
    QTest::newRow("no marker") << QByteArray("<html>Not here</html>\n")
                               << QStringList{"", "", "", ""};
    QTest::newRow("cp1251 body") << QByteArray("operator: \xcc\xd2\xd1\nregion: X\n")
                                 << QStringList{"\uFFFD\uFFFD\uFFFD", "X", "", ""};
}

void TTextFunctionsTest::ExtractReplyValues()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, expected);

    QBuffer stream(&body);
    stream.open(QIODevice::ReadOnly);
    // The whole buffer is read, starting from position 0 of the read-only stream.
    const TReplyValues values = ::ExtractReplyValues(::StreamToText(&stream, stream.size()));

    QCOMPARE(
        (QStringList{values.Operator, values.Region, values.TimezoneRegion, values.TimezoneUtc}),
        expected);
}

// No application object is made, because these helpers need no widgets or event loop.
QTEST_APPLESS_MAIN(TTextFunctionsTest)
#include "tst_textfunctions.moc"
