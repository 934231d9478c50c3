// Runs through the proxies of proxy.txt: test servers stand in for the
// proxies and record which of them carried each request.
#include "TestHttpServer.h"
#include "WorkerRig.h"
#include "worker/uScraper.h"

#include <QFile>
#include <QTest>
#include <curl/curl.h>
#include <unistd.h>

#include <memory>

namespace {
QString Entry(const TTestHttpServer& proxy)
{
    return QStringLiteral("127.0.0.1:%1").arg(proxy.Port());
}

// Which proxy carried the request for each number, by the number's digits.
QString Route(const QList<TTestHttpServer*>& proxies, const QStringList& names,
              const QString& number)
{
    // A request is matched by the end of its target; the rows use the single digits 1 to 5, so no
    // number is the ending of another. '-' marks a number no proxy carried.
    for (int i = 0; i < proxies.size(); ++i)
        for (const TRecordedRequest& request : proxies[i]->Requests())
            if (request.Target.endsWith("num=" + number.toUtf8()))
                return names[i];
    return QStringLiteral("-");
}
} // namespace

class TestProxyRotation : public QObject
{
    Q_OBJECT

    void WriteProxyFile(TWorkerRig& rig, const QByteArray& bytes)
    {
        QFile file(rig.Folder.filePath("proxy.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // proxy.txt goes into the rig's folder, where a run reads it; a failed QVERIFY here
        // returns from this helper only, though the test is already marked as failed.
        file.write(bytes);
    }

    void UseProxies(TWorkerRig& rig, const QStringList& entries)
    {
        // Entries are joined with CRLF and end with one, as UTF-8 without a mark; checking the
        // proxy button is what makes a run read the file.
        WriteProxyFile(rig, entries.join("\r\n").toUtf8() + "\r\n");
        rig.UseProxyRadioButton.setChecked(true);
    }

private slots:
    void initTestCase() { curl_global_init(CURL_GLOBAL_DEFAULT); }

    void eachAttemptGoesThroughTheNextProxy_data()
    {
        QTest::addColumn<QStringList>("kinds"); // per entry: "ok", "refuse" or "" (empty line)
        QTest::addColumn<QString>("routes");    // carrier of numbers 1..5
        QTest::addColumn<int>("refusals");
        QTest::addColumn<int>("proxyLines");
        // With three working proxies numbers 1 to 5 go A, B, C, A, B: each request takes the next
        // entry, wrapping round, and each logs one 'using proxy' line.
        QTest::newRow("rotation") << QStringList{"ok", "ok", "ok"} << "ABCAB" << 0 << 5;
        // A refused entry is not tried again: the refused attempt adds one refusal line and one
        // extra proxy line, 6 for five numbers, and its number is still carried by another proxy.
        QTest::newRow("B refuses") << QStringList{"ok", "refuse", "ok"} << "ACACA" << 1 << 6;
        QTest::newRow("A refuses first") << QStringList{"refuse", "ok", "ok"} << "CBCBC" << 1 << 6;
        // An empty line sets no proxy and logs nothing, so its turn goes through the proxy used
        // before: 3 proxy lines for five numbers.
        QTest::newRow("empty line keeps the proxy before")
            << QStringList{"ok", "", "ok"} << "AACAA" << 0 << 3;
    }

    void eachAttemptGoesThroughTheNextProxy()
    {
        QFETCH(QStringList, kinds);
        QFETCH(QString, routes);
        QFETCH(int, refusals);
        QFETCH(int, proxyLines);
        const QStringList names{"A", "B", "C"};
        // unique_ptr keeps each server at a fixed address while the vector grows, since proxies
        // holds plain pointers to them in entry order.
        std::vector<std::unique_ptr<TTestHttpServer>> servers;
        QList<TTestHttpServer*> proxies;
        QStringList entries;
        for (const QString& kind : kinds) {
            servers.push_back(std::make_unique<TTestHttpServer>());
            proxies << servers.back().get();
            if (kind == "ok")
                entries << Entry(*proxies.last());
            else if (kind == "refuse")
                entries << QStringLiteral("127.0.0.1:%1").arg(TTestHttpServer::RefusedPort());
            else
                entries << QString();
        }
        TTestHttpServer service; // reached only when no proxy is on the client
        TWorkerRig rig(service.Url(), {"1", "2", "3", "4", "5"});
        UseProxies(rig, entries);
        rig.Start();
        QVERIFY(rig.WaitForEnd());

        QString actual;
        for (const QString& number : rig.ResultLists[0])
            actual += Route(proxies, names, number);
        QCOMPARE(actual, routes);
        QCOMPARE(service.Requests().size(), 0);
        const QStringList log = rig.LogMessages();
        QCOMPARE(log.filter(QRegularExpression("^не удалось подключение: Winsock - Connection "
                                               "refused \\(Error #10061\\)$"))
                     .size(),
                 refusals);
        QCOMPARE(log.filter(QRegularExpression("^Используем прокси ")).size(), proxyLines);
        QVERIFY(log.contains("Сбор данных завершен"));
    }

    void aSingleFailingProxyLeavesTheServiceDirect()
    {
        TTestHttpServer service;
        TWorkerRig rig(service.Url(), {"1", "2"});
        UseProxies(rig, {QStringLiteral("127.0.0.1:%1").arg(TTestHttpServer::RefusedPort())});
        rig.Start();
        QVERIFY(rig.WaitForEnd());
        // Once the only proxy is refused and dropped none is left, so both numbers go straight to
        // the service, number 1 retried there, with a single proxy line.
        QCOMPARE(service.Requests().size(), 2);
        QCOMPARE(service.Requests()[0].Target, QByteArray("/?get=num&num=1"));
        QCOMPARE(rig.LogMessages().filter(QRegularExpression("^Используем прокси ")).size(), 1);
    }

    void theTimeoutIs60OnceProxiesAreInUse_data()
    {
        QTest::addColumn<bool>("failingProxy");
        QTest::addColumn<int>("timeoutSeconds");
        QTest::newRow("after the only proxy was dropped") << true << 60;
        QTest::newRow("without proxy.txt") << false << 120;
    }

    void theTimeoutIs60OnceProxiesAreInUse()
    {
        QFETCH(bool, failingProxy);
        QFETCH(int, timeoutSeconds);
        TSslHttpCli::MsPerTimeoutSecond = 20; // 60 s last 1.2 s, 120 s 2.4 s
        TTestHttpServer service;
        TScriptedReply silent;
        silent.Silent = true;
        // A silent reply never answers, so the request waits until the client's timeout ends it.
        service.SetDefaultReply(silent);
        TWorkerRig rig(service.Url(), {"1"});
        // With failingProxy the one proxy is refused and dropped; otherwise the proxy button is
        // checked with no proxy.txt, which keeps the 120-second timeout.
        if (failingProxy)
            UseProxies(rig, {QStringLiteral("127.0.0.1:%1").arg(TTestHttpServer::RefusedPort())});
        else
            rig.UseProxyRadioButton.setChecked(true);
        const QString timedOut =
            QStringLiteral("не удалось подключение: Request aborted on timeout");
        TScraper* scraper = rig.Start();
        const bool arrived = QTest::qWaitFor([&] { return service.Requests().size() == 1; }, 5000);
        // Timing starts once the request has reached the service, so connecting is not counted as
        // waiting.
        const qint64 sent = QDateTime::currentMSecsSinceEpoch();
        const bool failed =
            QTest::qWaitFor([&] { return rig.LogMessages().contains(timedOut); }, 5000);
        const qint64 waited = QDateTime::currentMSecsSinceEpoch() - sent;
        scraper->Terminate();
        const bool ended = rig.WaitForEnd();
        // Restored before the QVERIFY below, which returns early on failure and would leave the
        // shortened seconds for later tests.
        TSslHttpCli::MsPerTimeoutSecond = 1000;
        QVERIFY(arrived && failed && ended);
        const qint64 expected = timeoutSeconds * 20;
        // With the proxy dropped the wait is 60 × 20 = 1200 ms, without proxy.txt 120 × 20 = 2400
        // ms; the window allows 200 ms early and 600 ms late.
        QVERIFY2(waited >= expected - 200 && waited < expected + 600,
                 qPrintable(QString::number(waited)));
        QCOMPARE(rig.LogMessages().filter(QRegularExpression("^Используем прокси")).size(),
                 failingProxy ? 1 : 0);
    }

    void credentialsGoOnlyWithUserAndPassword_data()
    {
        QTest::addColumn<QString>("userPart");
        QTest::addColumn<QByteArray>("authorization");
        QTest::addColumn<QString>("logTail");
        QTest::newRow("password with colons")
            << "user:s3:cr@"
            << "Basic " + QByteArray("user:s3:cr").toBase64() << ", login u***', password ***";
        QTest::newRow("user without password")
            << "user@" << QByteArray() << ", login u***', password ***";
        QTest::newRow("no user") << "" << QByteArray() << "";
    }

    void credentialsGoOnlyWithUserAndPassword()
    {
        QFETCH(QString, userPart);
        QFETCH(QByteArray, authorization);
        QFETCH(QString, logTail);
        TTestHttpServer proxy;
        TWorkerRig rig("http://127.0.0.1:9", {"1"});
        UseProxies(rig, {userPart + Entry(proxy)});
        rig.Start();
        QVERIFY(rig.WaitForEnd());

        QCOMPARE(proxy.Requests().size(), 1);
        // Through an HTTP proxy the request target is the full address of the service, not just
        // its path.
        QCOMPARE(proxy.Requests()[0].Target, QByteArray("http://127.0.0.1:9/?get=num&num=1"));
        // value() gives an empty array when no such header was recorded, which is what the rows
        // without a password expect.
        QCOMPARE(proxy.Requests()[0].Headers.value("proxy-authorization"), authorization);
        QVERIFY(rig.LogMessages().contains("Используем прокси " + Entry(proxy) + logTail));
        // No character of the password reaches the log or its file.
        QFile runLog(rig.Folder.filePath(rig.RunLogFiles().value(0)));
        QVERIFY(runLog.open(QIODevice::ReadOnly));
        QVERIFY(!runLog.readAll().contains("s3"));
        QVERIFY(!rig.LogsMemo.toPlainText().contains("s3"));
    }

    void theProxyFileIsReadOnlyWhenChosenAndPresent_data()
    {
        QTest::addColumn<bool>("useProxies");
        QTest::addColumn<QByteArray>("encoding"); // "" for no file
        QTest::addColumn<bool>("viaProxy");
        QTest::newRow("no proxy chosen") << false << QByteArray("UTF-8") << false;
        QTest::newRow("no proxy.txt") << true << QByteArray() << false;
        QTest::newRow("UTF-16 LE with its mark") << true << QByteArray("UTF-16LE") << true;
        QTest::newRow("UTF-16 BE with its mark") << true << QByteArray("UTF-16BE") << true;
        // The entry is plain ASCII, so its UTF-8 bytes also stand for an unmarked one-byte file.
        QTest::newRow("ANSI") << true << QByteArray("UTF-8") << true;
    }

    void theProxyFileIsReadOnlyWhenChosenAndPresent()
    {
        QFETCH(bool, useProxies);
        QFETCH(QByteArray, encoding);
        QFETCH(bool, viaProxy);
        TTestHttpServer proxy;
        TTestHttpServer service;
        TWorkerRig rig(service.Url(), {"1"});
        if (!encoding.isEmpty()) {
            const QString text = Entry(proxy) + "\n";
            QByteArray bytes;
            // Each UTF-16 code unit goes out as two bytes by hand, low byte first after the FF FE
            // mark here, high byte first after FE FF below.
            if (encoding == "UTF-16LE") {
                bytes = "\xFF\xFE";
                for (QChar c : text)
                    bytes += char(c.unicode() & 0xFF), bytes += char(c.unicode() >> 8);
            } else if (encoding == "UTF-16BE") {
                bytes = "\xFE\xFF";
                for (QChar c : text)
                    bytes += char(c.unicode() >> 8), bytes += char(c.unicode() & 0xFF);
            } else {
                bytes = text.toUtf8();
            }
            WriteProxyFile(rig, bytes);
        }
        rig.UseProxyRadioButton.setChecked(useProxies);
        rig.UseNoProxyRadioButton.setChecked(!useProxies);
        rig.Start();
        QVERIFY(rig.WaitForEnd());
        QCOMPARE(proxy.Requests().size(), viaProxy ? 1 : 0);
        QCOMPARE(service.Requests().size(), viaProxy ? 0 : 1);
        QCOMPARE(rig.LogMessages().filter(QRegularExpression("^Используем прокси")).isEmpty(),
                 !viaProxy);
    }

    void anUnreadableProxyFileEndsTheRunWithAClearError()
    {
        TTestHttpServer service;
        TWorkerRig rig(service.Url(), {"1"});
        rig.ResultLists[0] << "kept";
        const QString path = rig.Folder.filePath("proxy.txt");
        if (geteuid() == 0) {
            // Permission bits do not stop root: a file that cannot be read does.
            QVERIFY(QFile::link("/proc/self/clear_refs", path));
        } else {
            WriteProxyFile(rig, "127.0.0.1:1\n");
            // With every permission bit cleared an ordinary user cannot open the file.
            QFile::setPermissions(path, {});
        }
        rig.UseProxyRadioButton.setChecked(true);
        rig.Start();
        QVERIFY(rig.WaitForEnd());
        const QStringList log = rig.LogMessages();
        // Either wording is accepted, since the two ways of making the file unreadable can fail at
        // different steps; the whole log becomes the failure message.
        QVERIFY2(log.filter(QRegularExpression(
                                "^Ошибка: ERROR_Cannot (open|read) file \".*proxy\\.txt\""))
                         .size() == 1,
                 qPrintable(log.join('\n')));
        QCOMPARE(service.Requests().size(), 0);
        // After the error the form is ready again: Start and the proxy choice are enabled, and
        // exactly one run log was written.
        QVERIFY(rig.StartButton.isEnabled());
        QVERIFY(rig.UseProxyRadioButton.isEnabled());
        QCOMPARE(rig.RunLogFiles().size(), 1);
    }
};

QTEST_MAIN(TestProxyRotation)
#include "tst_proxyrotation.moc"
