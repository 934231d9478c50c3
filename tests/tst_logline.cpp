/*
 * Checks the line LogLine builds from a message and a moment: the date as day.month.year, then the
 * time of day with zero-padded fields unless the moment is exactly midnight, then a colon, a space
 * and the message. Each row gives a moment and the whole expected line, compared as one string.
 */
#include "worker/LogLine.h"

#include <QCoreApplication>
#include <QTest>

class TLogLineTest : public QObject
{
    Q_OBJECT

private slots:
    void Stamp_data();
    void Stamp();
};

void TLogLineTest::Stamp_data()
{
    QTest::addColumn<QDateTime>("at");
    QTest::addColumn<QString>("line");

    const QDate day(2026, 12, 15);
    QTest::newRow("evening") << QDateTime(day, QTime(23, 10, 37))
                             << QStringLiteral("15.12.2026 23:10:37: Начинаем работу.");
    QTest::newRow("morning, zero-padded")
        << QDateTime(QDate(2026, 1, 5), QTime(7, 3, 9))
        << QStringLiteral("05.01.2026 07:03:09: Начинаем работу.");
    // At exactly 00:00:00 the time and its space drop out; one second later they return.
    QTest::newRow("midnight: date alone")
        << QDateTime(day, QTime(0, 0)) << QStringLiteral("15.12.2026: Начинаем работу.");
    QTest::newRow("one second past midnight")
        << QDateTime(day, QTime(0, 0, 1))
        << QStringLiteral("15.12.2026 00:00:01: Начинаем работу.");
    // Half a second past midnight still counts as midnight, so only whole seconds decide.
    QTest::newRow("milliseconds do not count")
        << QDateTime(day, QTime(0, 0, 0, 500)) << QStringLiteral("15.12.2026: Начинаем работу.");
}

void TLogLineTest::Stamp()
{
    QFETCH(QDateTime, at);
    QFETCH(QString, line);

    QCOMPARE(LogLine(QStringLiteral("Начинаем работу."), at), line);
}

int main(int argc, char** argv)
{
    // The stamp follows the user's locale; the Russian one is the program's home. Set
    // before anything reads the system locale, which Qt takes once.
    qputenv("LC_ALL", "ru_RU.UTF-8");
    QCoreApplication app(argc, argv);
    TLogLineTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_logline.moc"
