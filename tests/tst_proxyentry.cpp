/*
 * Checks ParseProxyEntry, which splits one proxy.txt entry of the form user:password@host:port,
 * and DecodeProxyList, which turns the file's bytes into lines. Parsing splits at the first '@',
 * then each side at its first ':', trimming nothing and checking no port; decoding honours a UTF-8
 * or UTF-16 byte-order mark, accepts unmarked bytes as UTF-8 or CP1251 alike, and breaks lines at
 * CR, LF or CRLF.
 */
#include "worker/ProxyEntry.h"

#include <QStringEncoder>
#include <QTest>

class TProxyEntryTest : public QObject
{
    Q_OBJECT

private slots:
    void Parse_data();
    void Parse();
    void Decode_data();
    void Decode();
};

void TProxyEntryTest::Parse_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QStringList>("parts"); // host, port, user, password

    QTest::newRow("full") << "bob:secret@10.0.0.1:3128"
                          << QStringList{"10.0.0.1", "3128", "bob", "secret"};
    QTest::newRow("host alone") << "proxy.local" << QStringList{"proxy.local", "", "", ""};
    QTest::newRow("host and port")
        << "proxy.local:8080" << QStringList{"proxy.local", "8080", "", ""};
    QTest::newRow("user without password") << "bob@h:1" << QStringList{"h", "1", "bob", ""};
    QTest::newRow("password with colon") << "bob:a:b@h:1" << QStringList{"h", "1", "bob", "a:b"};
    // The first '@' ends the credentials, so a later '@' becomes part of the host.
    QTest::newRow("password with at sign")
        << "bob:p@ss@h:1" << QStringList{"ss@h", "1", "bob", "p"};
    QTest::newRow("port only") << ":3128" << QStringList{"", "3128", "", ""};
    QTest::newRow("ends with at sign") << "bob:pw@" << QStringList{"", "", "bob", "pw"};
    // No scheme is recognised: the colon after it is taken as the one before the port.
    QTest::newRow("web address") << "http://h:3128" << QStringList{"http", "//h:3128", "", ""};
    QTest::newRow("port is not checked") << "h:abc" << QStringList{"h", "abc", "", ""};
    QTest::newRow("blanks stay") << " u :p@ h : 1 " << QStringList{" h ", " 1 ", " u ", "p"};
    QTest::newRow("empty") << "" << QStringList{"", "", "", ""};
}

void TProxyEntryTest::Parse()
{
    QFETCH(QString, entry);
    QFETCH(QStringList, parts);

    const TProxyEntry parsed = ParseProxyEntry(entry);
    QCOMPARE((QStringList{parsed.Host, parsed.Port, parsed.User, parsed.Password}), parts);
}

void TProxyEntryTest::Decode_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("entries");

    const QString text = QStringLiteral("польз:пароль@h1:1\r\nh2:2\n");
    const QStringList twoEntries{QStringLiteral("польз:пароль@h1:1"), QStringLiteral("h2:2")};
    QStringEncoder utf16le(QStringConverter::Utf16LE);
    QStringEncoder utf16be(QStringConverter::Utf16BE);

    QTest::newRow("UTF-8 with mark") << "\xEF\xBB\xBF" + text.toUtf8() << twoEntries;
    QTest::newRow("UTF-8 without mark") << text.toUtf8() << twoEntries;
    // QStringEncoder writes no byte-order mark unless asked to, so the mark is put in front by
    // hand.
    QTest::newRow("UTF-16 LE") << "\xFF\xFE" + QByteArray(utf16le.encode(text)) << twoEntries;
    QTest::newRow("UTF-16 BE") << "\xFE\xFF" + QByteArray(utf16be.encode(text)) << twoEntries;
    // Unmarked bytes in a one-byte Cyrillic code page must decode to the same two entries.
    QTest::newRow("CP1251 without mark")
        << QByteArray("\xef\xee\xeb\xfc\xe7:\xef\xe0\xf0\xee\xeb\xfc@h1:1\r\nh2:2\n") << twoEntries;
    QTest::newRow("lone CR and LF") << QByteArray("a\rb\nc") << QStringList{"a", "b", "c"};
    QTest::newRow("empty line in between") << QByteArray("a\r\n\r\nb") << QStringList{"a", "", "b"};
    QTest::newRow("no break at end") << QByteArray("a\nb") << QStringList{"a", "b"};
    // A final break ends the last line without opening a new one, so two breaks leave one empty
    // line.
    QTest::newRow("two breaks at end") << QByteArray("a\n\n") << QStringList{"a", ""};
    QTest::newRow("a break alone") << QByteArray("\n") << QStringList{""};
    QTest::newRow("empty file") << QByteArray() << QStringList{};
    QTest::newRow("mark alone") << QByteArray("\xEF\xBB\xBF") << QStringList{};
    // The explicit length keeps the NUL inside the array; decoding stops at it, dropping the rest
    // of that line and every line after.
    QTest::newRow("NUL ends the text") << QByteArray("a\nb\0c\nd", 7) << QStringList{"a", "b"};
    QTest::newRow("blanks stay") << QByteArray(" h : 1 \n") << QStringList{" h : 1 "};
}

void TProxyEntryTest::Decode()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, entries);

    QCOMPARE(DecodeProxyList(bytes), entries);
}

QTEST_APPLESS_MAIN(TProxyEntryTest)
#include "tst_proxyentry.moc"
