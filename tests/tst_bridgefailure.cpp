// A failure raised inside an operation on the window's thread. It is made
// by throwing from a signal of Qt's text view, whose classes are not
// exception-safe and leak a little: this suite stays out of the leak checker.
#include "TestHttpServer.h"
#include "WorkerRig.h"

#include <QTest>
#include <curl/curl.h>

class TestBridgeFailure : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { curl_global_init(CURL_GLOBAL_DEFAULT); }

    void failureInsideABridgedOperationEndsTheLines()
    {
        TTestHttpServer server;
        TScriptedReply reply;
        reply.Body = "operator: X\n";
        server.SetDefaultReply(reply);
        const QStringList phones{"1", "2", "3", "4", "5"};
        TWorkerRig rig(server.Url(), phones);
        QObject::connect(&rig.ResultsMemo, &QPlainTextEdit::textChanged, &rig.ResultsMemo, [&] {
            if (rig.ResultsMemo.blockCount() == 4) // header and the third row
                throw std::runtime_error("Сбой окна");
        });
        rig.Start();
        QVERIFY(rig.WaitForEnd());

        QCOMPARE(server.Requests().size(), 3);
        QCOMPARE(rig.ResultLists[0].mid(0, 2), phones.mid(0, 2));
        const QStringList log = rig.LogMessages();
        QVERIFY2(log.contains("Ошибка: ERROR_Сбой окна"), qPrintable(log.join('\n')));
        QVERIFY(!log.contains("Сбор данных завершен"));
        QCOMPARE(rig.ProgressBar.Position(), 0);
        QCOMPARE(rig.ProgressBar.Max(), 5);
        QVERIFY(rig.StartButton.isEnabled());
    }
};

QTEST_MAIN(TestBridgeFailure)
#include "tst_bridgefailure.moc"
