// The attempts for a number: pacing, retries of connection failures, errors
// per number, and stop and pause in the waits.
#include "TestHttpServer.h"
#include "WorkerRig.h"
#include "platform/TickCount.h"
#include "worker/uScraper.h"

#include <QFile>
#include <QTest>
#include <curl/curl.h>

namespace {
// The default body makes a successful run store "X" in ResultLists[3].
TScriptedReply Reply(int status, const QByteArray& reason, const QByteArray& body = "operator: X\n")
{
    TScriptedReply reply;
    reply.Status = status;
    reply.Reason = reason;
    reply.Body = body;
    return reply;
}

TScriptedReply Delayed(TScriptedReply reply, int delayMs)
{
    reply.DelayMs = delayMs;
    return reply;
}

// Milliseconds between the heads of requests i - 1 and i; i must be at least 1.
qint64 Gap(const QList<TRecordedRequest>& requests, int i)
{
    return requests[i].ArrivalMs - requests[i - 1].ArrivalMs;
}

// The exact log message of a refused connection, counted by several tests.
const QString Refused =
    QStringLiteral("не удалось подключение: Winsock - Connection refused (Error #10061)");
} // namespace

class TestAttempts : public QObject
{
    Q_OBJECT

private slots:
    // Initialized once, before any worker starts a transfer.
    void initTestCase() { curl_global_init(CURL_GLOBAL_DEFAULT); }

    // Only the first reply is a 503 with this exact reason, so three requests arrive: number 1,
    // its retry, then number 2. The lower bound of 990 ms leaves room for timer rounding.
    void serviceUnavailableIsRetriedAfterASecond()
    {
        TTestHttpServer server;
        server.Enqueue(Reply(503, "Service Unavailable"));
        server.SetDefaultReply(Reply(200, "OK"));
        TWorkerRig rig(server.Url(), {"1", "2"});
        rig.Start();
        QVERIFY(rig.WaitForEnd());

        const QList<TRecordedRequest> requests = server.Requests();
        QCOMPARE(requests.size(), 3);
        QVERIFY(Gap(requests, 1) >= 990);
        QVERIFY(Gap(requests, 1) < 1500);
        QCOMPARE(rig.ResultLists[3], (QStringList{"X", "X"}));
        // The first two log lines are skipped; the window holds the failed load of 1 and its
        // retry.
        QCOMPARE(rig.LogMessages().mid(2, 3),
                 (QStringList{"Загружаем 1", "не удалось подключение: Service Unavailable",
                              "Загружаем 1"}));
    }

    // Only a 503 worded exactly "Service Unavailable" is retried. A different reason, other codes
    // and a different letter case all end the number.
    void otherErrorRepliesEndTheNumber_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reason");
        QTest::newRow("503 worded otherwise")
            << 503 << QByteArray("Service Temporarily Unavailable");
        QTest::newRow("502") << 502 << QByteArray("Bad Gateway");
        QTest::newRow("504") << 504 << QByteArray("Gateway Timeout");
        QTest::newRow("404") << 404 << QByteArray("Not Found");
        QTest::newRow("lower-case service unavailable") << 503 << QByteArray("service unavailable");
    }

    // Two requests, no retry: number 1 keeps an empty result, number 2 gets "X", and the run still
    // completes.
    void otherErrorRepliesEndTheNumber()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reason);
        TTestHttpServer server;
        server.Enqueue(Reply(status, reason));
        server.SetDefaultReply(Reply(200, "OK"));
        TWorkerRig rig(server.Url(), {"1", "2"});
        rig.Start();
        QVERIFY(rig.WaitForEnd());

        QCOMPARE(server.Requests().size(), 2);
        QCOMPARE(rig.ResultLists[0], (QStringList{"1", "2"}));
        QCOMPARE(rig.ResultLists[3], (QStringList{"", "X"}));
        const QStringList log = rig.LogMessages();
        QVERIFY(log.contains("Ошибка: ERROR 1: " + QString::fromUtf8(reason)));
        QVERIFY(log.contains("Сбор данных завершен"));
    }

    // Nothing listens on the endpoint, so the run keeps retrying. After three refusals it is
    // stopped. Three or four loads are accepted because the stop may land after another load was
    // logged.
    void aRefusedServiceIsRetriedEverySecondUntilStop()
    {
        TWorkerRig rig;
        rig.WriteSettings(
            QStringLiteral("http://127.0.0.1:%1").arg(TTestHttpServer::RefusedPort()));
        rig.SetPhones({"1"});
        TScraper* scraper = rig.Start();
        QVERIFY(QTest::qWaitFor([&] { return rig.LogMessages().count(Refused) >= 3; }));
        scraper->Terminate();
        QVERIFY(rig.WaitForEnd(3000));

        const QStringList log = rig.LogMessages();
        // Stopping means no completion message and no numbers, and the run still wrote exactly one
        // log file.
        const int loads = log.count("Загружаем 1");
        QVERIFY(loads >= 3 && loads <= 4);
        QVERIFY(!log.contains("Сбор данных завершен"));
        QVERIFY(rig.ResultLists[0].isEmpty());
        QCOMPARE(rig.RunLogFiles().size(), 1);
    }

    void anUnresolvableHostIsAnErrorForTheNumber()
    {
        TWorkerRig rig;
        // Two dots in a row: the resolver refuses the name without asking anyone.
        rig.WriteSettings(QStringLiteral("http://lookup..invalid"));
        rig.SetPhones({"1"});
        rig.Start();
        QVERIFY(rig.WaitForEnd());
        const QStringList log = rig.LogMessages();
        // A single attempt: a name that cannot be resolved is not retried the way a refusal is.
        QCOMPARE(log.count("Загружаем 1"), 1);
        QVERIFY(log.contains("Ошибка: ERROR 1: can't resolve hostname to IP address"));
    }

    void successfulRequestsArePacedByTheInterval()
    {
        TTestHttpServer server;
        server.SetDefaultReply(Reply(200, "OK"));
        TWorkerRig rig(server.Url(), {"1", "2", "3"});
        // An interval of 1 s puts each request 1000 to 1500 ms after the previous one.
        rig.IntervalSpinEdit.setValue(1);
        rig.Start();
        QVERIFY(rig.WaitForEnd());
        const QList<TRecordedRequest> requests = server.Requests();
        QCOMPARE(requests.size(), 3);
        for (int i = 1; i < 3; ++i) {
            QVERIFY(Gap(requests, i) >= 1000);
            QVERIFY(Gap(requests, i) < 1500);
        }
    }

    void theTickCounterMayWrapOrReadNegative_data()
    {
        QTest::addColumn<quint32>("startTick");
        // Starting 300 ms below the top makes the counter wrap during the run, which lasts over a
        // second. The second row starts with the top bit set, so a signed read is negative.
        QTest::newRow("wrapping during the run") << quint32(0xFFFFFFFFu - 300);
        QTest::newRow("negative when read as signed") << quint32(0x90000000u);
    }

    void theTickCounterMayWrapOrReadNegative()
    {
        QFETCH(quint32, startTick);
        // Zeroing first makes GetTickCount return the raw counter, so the new offset equals
        // startTick minus that raw value, modulo 2^32.
        SetTickCountOffset(0);
        SetTickCountOffset(startTick - GetTickCount());
        TTestHttpServer server;
        server.SetDefaultReply(Reply(200, "OK"));
        TWorkerRig rig(server.Url(), {"1", "2"});
        rig.IntervalSpinEdit.setValue(1);
        const qint64 started = QDateTime::currentMSecsSinceEpoch();
        rig.Start();
        const bool ended = rig.WaitForEnd();
        const quint32 endTick = GetTickCount();
        // Reset before any check, since a failing QVERIFY returns at once and would leave the
        // shifted counter for later tests.
        SetTickCountOffset(0);
        QVERIFY(ended);
        const QList<TRecordedRequest> requests = server.Requests();
        QCOMPARE(requests.size(), 2);
        QVERIFY(requests[0].ArrivalMs - started < 1000);
        QVERIFY(Gap(requests, 1) >= 1000);
        QVERIFY(Gap(requests, 1) < 1500);
        // The run log file is named by the counter read as a signed number.
        const qint32 signedTick = qint32(endTick);
        const QString name = rig.RunLogFiles().value(0);
        // A negative signed value puts its minus sign after "log-", giving "log--". The size check
        // requires digits after the prefix.
        QVERIFY2(name.startsWith(signedTick < 0 ? "log--" : "log-") && name.size() > 8,
                 qPrintable(name));
    }

    void theFirstRequestGoesAtOnceAndARetryWaitsOnlyASecond()
    {
        TTestHttpServer server;
        server.Enqueue(Reply(200, "OK"));
        server.Enqueue(Reply(503, "Service Unavailable"));
        server.SetDefaultReply(Reply(200, "OK"));
        TWorkerRig rig(server.Url(), {"1", "2"});
        // Interval 2 s: number 2 waits the interval, but the retry after its 503 waits only about
        // a second.
        rig.IntervalSpinEdit.setValue(2);
        const qint64 started = QDateTime::currentMSecsSinceEpoch();
        rig.Start();
        QVERIFY(rig.WaitForEnd());
        const QList<TRecordedRequest> requests = server.Requests();
        QCOMPARE(requests.size(), 3);
        QVERIFY(requests[0].ArrivalMs - started < 1000);
        QVERIFY(Gap(requests, 1) >= 2000);
        QVERIFY(Gap(requests, 2) >= 990);
        QVERIFY(Gap(requests, 2) < 1500);
    }

    void stopDuringThePacingWaitEndsTheRunAtOnce()
    {
        TTestHttpServer server;
        server.SetDefaultReply(Reply(200, "OK"));
        TWorkerRig rig(server.Url(), {"1", "2"});
        // An interval of 30 s makes the run sit in its pacing wait; the stop must end it within
        // 500 ms.
        rig.IntervalSpinEdit.setValue(30);
        const qint64 started = QDateTime::currentMSecsSinceEpoch();
        TScraper* scraper = rig.Start();
        QVERIFY(QTest::qWaitFor([&] { return rig.ResultRows().size() == 2; }));
        // The first request of a run goes at once, whatever the interval.
        QVERIFY(server.Requests().value(0).ArrivalMs - started < 1000);
        QTest::qWait(100);
        QElapsedTimer stopping;
        stopping.start();
        scraper->Terminate();
        QVERIFY(rig.WaitForEnd(2000));
        QVERIFY(stopping.elapsed() < 500);
        QCOMPARE(server.Requests().size(), 1);
        QCOMPARE(rig.LogMessages().count("Загружаем 2"), 0);
        QCOMPARE(rig.ResultLists[0], QStringList{"1"});
    }

    void stopDuringARequest_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reason");
        // The numbers ResultLists[0] keeps; ResultLists[3] must hold as many empty entries.
        QTest::addColumn<QStringList>("numbers"); // what the Result columns keep
        QTest::newRow("that then succeeds") << 200 << QByteArray("OK") << QStringList{};
        QTest::newRow("that then fails") << 404 << QByteArray("Not Found") << QStringList{"1"};
    }

    void stopDuringARequest()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reason);
        QFETCH(QStringList, numbers);
        TTestHttpServer server;
        // The 500 ms delay keeps the first request in flight when the stop arrives.
        server.Enqueue(Delayed(Reply(status, reason), 500));
        server.SetDefaultReply(Reply(200, "OK"));
        TWorkerRig rig(server.Url(), {"1", "2"});
        TScraper* scraper = rig.Start();
        QVERIFY(QTest::qWaitFor([&] { return server.Requests().size() >= 1; }, 5000));
        scraper->Terminate();
        QVERIFY(rig.WaitForEnd());
        QCOMPARE(server.Requests().size(), 1);
        QCOMPARE(rig.ResultLists[0], numbers);
        QCOMPARE(rig.ResultLists[3], QStringList(numbers.size(), QString()));
        const QStringList log = rig.LogMessages();
        // The error line appears only when the stopped request fails; a success that comes after
        // the stop leaves no row.
        QCOMPARE(log.contains("Ошибка: ERROR 1: Not Found"), status == 404);
        QVERIFY(!log.contains("Сбор данных завершен"));
    }

    void stopDuringTheRetryWaitStillDropsTheProxy()
    {
        TTestHttpServer proxy;
        // With a proxy chosen, the endpoint is never contacted directly here.
        TWorkerRig rig("http://127.0.0.1:9", {"1"});
        QFile file(rig.Folder.filePath("proxy.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The first proxy listed refuses connections; the second is a live test server that must
        // get no request.
        file.write(QStringLiteral("127.0.0.1:%1\n127.0.0.1:%2\n")
                       .arg(TTestHttpServer::RefusedPort())
                       .arg(proxy.Port())
                       .toUtf8());
        file.close();
        rig.UseProxyRadioButton.setChecked(true);
        TScraper* scraper = rig.Start();
        QVERIFY(QTest::qWaitFor([&] { return rig.LogMessages().contains(Refused); }));
        QElapsedTimer stopping;
        stopping.start();
        scraper->Terminate();
        QVERIFY(rig.WaitForEnd(2000));
        QVERIFY(stopping.elapsed() < 500);
        const QStringList log = rig.LogMessages();
        // The refusing proxy is gone: the next choice names the other one.
        QCOMPARE(log.filter(QRegularExpression("^Используем прокси")).last(),
                 QStringLiteral("Используем прокси 127.0.0.1:%1").arg(proxy.Port()));
        QCOMPARE(log.count("Загружаем 1"), 1);
        QCOMPARE(proxy.Requests().size(), 0);
    }

    // 120 s at 20 ms per second is 2400 ms. The silent reply exceeds it and is retried; the
    // trickle runs about 4 s in all and completes.
    void theClientsOwnTimeoutIsRetriedButATricklingReplyIsNot()
    {
        // The run's time-out of 120 s lasts 2.4 s here.
        TSslHttpCli::MsPerTimeoutSecond = 20;
        TTestHttpServer server;
        TScriptedReply silent;
        silent.Silent = true;
        server.Enqueue(silent);
        TScriptedReply trickle =
            Reply(200, "OK", "operator: slow but steady\n" + QByteArray(300, ' '));
        // About 4 s in all; the client hears of the header a line at a time,
        // and no line takes anywhere near 2.4 s.
        trickle.TrickleMs = 10;
        server.Enqueue(trickle);
        TWorkerRig rig(server.Url(), {"1"});
        rig.Start();
        const bool ended = rig.WaitForEnd();
        // Restored before any check, so a failure here cannot slow the tests that follow.
        TSslHttpCli::MsPerTimeoutSecond = 1000;
        QVERIFY(ended);
        QVERIFY2(server.Requests().size() == 2, qPrintable(rig.LogMessages().join('\n')));
        QVERIFY(rig.LogMessages().contains("не удалось подключение: Request aborted on timeout"));
        QCOMPARE(rig.ResultLists[3], QStringList{"slow but steady"});
    }

    void aPauseDuringARequestKeepsItsRowAndHoldsTheNext()
    {
        TTestHttpServer server;
        // Delayed 300 ms so the pause is requested while number 1 is in flight.
        server.Enqueue(Delayed(Reply(200, "OK"), 300));
        server.SetDefaultReply(Reply(200, "OK"));
        TWorkerRig rig(server.Url(), {"1", "2"});
        TScraper* scraper = rig.Start();
        QVERIFY(QTest::qWaitFor([&] { return server.Requests().size() >= 1; }, 5000));
        scraper->SetPauseRequested(true);
        QVERIFY(QTest::qWaitFor([&] { return rig.ResultRows().size() == 2; }));
        // 700 ms with no second request shows the pause holds the next number.
        QTest::qWait(700);
        QCOMPARE(server.Requests().size(), 1);
        scraper->SetPauseRequested(false);
        QVERIFY(rig.WaitForEnd());
        QCOMPARE(rig.ResultLists[3], (QStringList{"X", "X"}));
    }

    void aPauseHoldsThePacingWaitPastTheInterval()
    {
        TTestHttpServer server;
        server.SetDefaultReply(Reply(200, "OK"));
        TWorkerRig rig(server.Url(), {"1", "2"});
        rig.IntervalSpinEdit.setValue(1);
        TScraper* scraper = rig.Start();
        QVERIFY(QTest::qWaitFor([&] { return rig.ResultRows().size() == 2; }));
        QTest::qWait(200); // the second line is in its pacing wait now
        scraper->SetPauseRequested(true);
        // 200 + 1300 ms passes the 1 s interval while paused, so nothing may go out until the
        // pause is lifted.
        QTest::qWait(1300);
        QCOMPARE(server.Requests().size(), 1);
        QElapsedTimer resumed;
        resumed.start();
        scraper->SetPauseRequested(false);
        // Time spent paused counted toward the interval: the request goes at once.
        QVERIFY(QTest::qWaitFor([&] { return server.Requests().size() >= 2; }, 5000));
        QVERIFY(resumed.elapsed() < 500);
        QVERIFY(rig.WaitForEnd());
    }
};

// The moc include supplies the meta-object code for a Q_OBJECT class declared in this .cpp file.
QTEST_MAIN(TestAttempts)
#include "tst_attempts.moc"
