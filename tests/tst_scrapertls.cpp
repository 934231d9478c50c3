// Lookups over TLS with the client certificate and its encrypted key.
#include "TestCertificates.h"
#include "TestHttpServer.h"
#include "WorkerRig.h"

#include <QDir>
#include <QTest>
#include <curl/curl.h>

// Each data row runs one lookup of the number "1" against a TLS server that checks the client
// certificate.
class TestScraperTls : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { curl_global_init(CURL_GLOBAL_DEFAULT); }

    // With the right pass phrase, the operator value X comes through without errors; a wrong pass
    // phrase fails with one error naming the key file; a server certificate the client does not
    // trust fails with one error 1.
    void lookupOverTls_data()
    {
        QTest::addColumn<QString>("passPhrase");
        QTest::addColumn<bool>("trustedServer");
        QTest::addColumn<QString>("operatorValue");
        QTest::addColumn<QString>("errorPattern");
        QTest::newRow("right pass phrase") << "kobaltix" << true << "X"
                                           << "";
        QTest::newRow("wrong pass phrase") << "wrong" << true << ""
                                           << "^Ошибка: ERROR 1: .*01key\\.pem";
        QTest::newRow("untrusted server") << "kobaltix" << false << ""
                                          << "^Ошибка: ERROR 1: ";
    }

    void lookupOverTls()
    {
        QFETCH(QString, passPhrase);
        QFETCH(bool, trustedServer);
        QFETCH(QString, operatorValue);
        QFETCH(QString, errorPattern);
        TWorkerRig rig;
        // The certificates and keys are written into the rig's folder, with the key encrypted by
        // the same pass phrase as the first row.
        const TTestCertificates certificates = CreateTestCertificates(rig.FolderPath(), "kobaltix");
        TTestHttpServer server;
        // Only the server's own pair changes between rows; the client keeps the same CA
        // certificate in all three.
        server.EnableTls(trustedServer ? certificates.ServerCert : certificates.UntrustedCert,
                         trustedServer ? certificates.ServerKey : certificates.UntrustedKey,
                         certificates.CaCert);
        TScriptedReply reply;
        reply.Body = "operator: X\n";
        server.SetDefaultReply(reply);
        // The certificate files are found in the current folder.
        const QString previous = QDir::currentPath();
        QDir::setCurrent(rig.FolderPath());
        // Settings are written only after the current folder has changed, so the run finds the
        // certificate files there.
        rig.WriteSettings(server.Url(), passPhrase);
        rig.SetPhones({"1"});
        rig.Start();
        const bool ended = rig.WaitForEnd();
        // The previous folder comes back before any check, so a failing row does not leave the
        // process in the temporary folder.
        QDir::setCurrent(previous);
        QVERIFY(ended);

        // One entry for the single number: X on success, empty when the TLS handshake failed.
        QCOMPARE(rig.ResultLists[3], QStringList{operatorValue});
        const QStringList log = rig.LogMessages();
        if (errorPattern.isEmpty())
            QVERIFY(log.filter(QRegularExpression("^Ошибка")).isEmpty());
        else
            QVERIFY2(log.filter(QRegularExpression(errorPattern)).size() == 1,
                     qPrintable(log.join('\n')));
        // The per-number line for "1" appears once, so a TLS failure is not retried.
        QCOMPARE(log.count("Загружаем 1"), 1);
        // The pass phrase is never logged.
        QVERIFY(!rig.LogsMemo.toPlainText().contains(passPhrase));
    }
};

QTEST_MAIN(TestScraperTls)
#include "tst_scrapertls.moc"
