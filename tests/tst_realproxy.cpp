// A lookup through a real proxy that asks for Basic authentication.
#include "TestHttpServer.h"
#include "TinyProxy.h"
#include "WorkerRig.h"

#include <QFile>
#include <QTest>
#include <curl/curl.h>

class TestRealProxy : public QObject
{
    Q_OBJECT

private slots:
    // Sets up libcurl's global state once, before any row runs its lookup.
    void initTestCase() { curl_global_init(CURL_GLOBAL_DEFAULT); }

    // Each row's password is written into the proxy file. serviceRequests is how many lookups get
    // through the proxy to the test server, and operatorValue is the operator column's expected
    // single entry.
    void lookupThroughTinyproxy_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("serviceRequests");
        QTest::addColumn<QString>("operatorValue");
        QTest::newRow("right credentials") << "s3cret" << 1 << "X";
        // The proxy's refusal (401 or 407) is no failure: the fields stay empty.
        QTest::newRow("wrong credentials") << "wrong" << 0 << "";
    }

    void lookupThroughTinyproxy()
    {
        QFETCH(QString, password);
        QFETCH(int, serviceRequests);
        QFETCH(QString, operatorValue);
        // The proxy accepts only this user and password, so the row's password alone decides
        // whether a request passes.
        TTinyProxy proxy("kalvitra", "s3cret");
        QVERIFY2(proxy.Started(), qPrintable(proxy.ErrorText()));
        TTestHttpServer service;
        TScriptedReply reply;
        reply.Body = "operator: X\n";
        service.SetDefaultReply(reply);
        // One phone, so a passing proxy sends exactly one request to the service.
        TWorkerRig rig(service.Url(), {"1"});
        QFile file(rig.Folder.filePath("proxy.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The proxy line has the form user:password@host:port and points at the proxy's own port.
        file.write(
            QStringLiteral("kalvitra:%1@127.0.0.1:%2\n").arg(password).arg(proxy.Port()).toUtf8());
        file.close();
        rig.UseProxyRadioButton.setChecked(true);
        rig.Start();
        QVERIFY(rig.WaitForEnd());

        QCOMPARE(service.Requests().size(), serviceRequests);
        // ResultLists[3] is the operator column, which gets one entry per phone, matched or not.
        QCOMPARE(rig.ResultLists[3], QStringList{operatorValue});
        const QStringList log = rig.LogMessages();
        // In both rows the log masks the login to its first letter and hides the password.
        QVERIFY(
            log.contains(QStringLiteral("Используем прокси 127.0.0.1:%1, login k***', password ***")
                             .arg(proxy.Port())));
        // Even a refused request leaves no log message that starts with the error word.
        QVERIFY(log.filter(QRegularExpression("^Ошибка")).isEmpty());
        QVERIFY(log.contains("Сбор данных завершен"));
    }
};

QTEST_MAIN(TestRealProxy)
#include "tst_realproxy.moc"
