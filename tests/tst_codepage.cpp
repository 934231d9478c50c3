/*
 * Checks the conversions between QString and a single-byte code page done by ::ToCp1251 and
 * ::FromCp1251. Each data-driven test pairs a text with its expected bytes. The rows cover
 * letters, ASCII that passes unchanged and the page's own signs. They also cover characters that
 * have no byte, which the test expects to become one ? each, whether the character is one UTF-16
 * unit or a surrogate pair.
 */
#include "platform/CodePage.h"

#include <QTest>

class TCodePageTest : public QObject
{
    Q_OBJECT

private slots:
    void ToCp1251_data();
    void ToCp1251();
    void ClosestEquivalent();
    void FromCp1251_data();
    void FromCp1251();
};

void TCodePageTest::ToCp1251_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("Cyrillic, one byte each")
        << QStringLiteral("Ёлка ёж") << QByteArray("\xA8\xEB\xEA\xE0 \xB8\xE6");
    QTest::newRow("ASCII unchanged")
        << QStringLiteral("+7 (911) \"x\";\r\n") << QByteArray("+7 (911) \"x\";\r\n");
    QTest::newRow("code page's own signs")
        << QStringLiteral("№ € “”") << QByteArray("\xB9 \x88 \x93\x94");
    // The emoji is a surrogate pair of two UTF-16 units, yet the test expects a single ? for it,
    // so the conversion counts characters, not units.
    QTest::newRow("nothing fits: one ? per character")
        << QStringLiteral("a中😀b") << QByteArray("a??b");
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) << QByteArray("?");
    // The explicit length of 2 keeps the leading NUL in the expected array, where the char-pointer
    // constructor would stop at it.
    QTest::newRow("NUL kept") << QString(QChar(0)) + u'a' << QByteArray("\0a", 2);
}

void TCodePageTest::ToCp1251()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);

    QCOMPARE(::ToCp1251(text), bytes);
}

void TCodePageTest::ClosestEquivalent()
{
    // The C library's transliteration tables come with the locale; without them "?" stands in.
    const QByteArray bytes = ::ToCp1251(QStringLiteral("ü"));
    QVERIFY2(bytes == "u" || bytes == "?", bytes.constData());
}

void TCodePageTest::FromCp1251_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    QTest::newRow("Cyrillic") << QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2") << QStringLiteral("Привет");
    // The test expects a byte with no mapping to come back as U+FFFD, while its neighbours convert
    // normally.
    QTest::newRow("undefined byte") << QByteArray("a\x98z") << QStringLiteral("a\uFFFDz");
}

void TCodePageTest::FromCp1251()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);

    QCOMPARE(::FromCp1251(bytes), text);
}

QTEST_GUILESS_MAIN(TCodePageTest)
#include "tst_codepage.moc"
