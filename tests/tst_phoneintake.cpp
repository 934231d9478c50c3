// How a run takes its lines from the phone view.
#include "TestHttpServer.h"
#include "WorkerRig.h"
#include "platform/MemoLines.h"

#include <QTest>
#include <curl/curl.h>

class TestPhoneIntake : public QObject
{
    Q_OBJECT

private slots:
    // libcurl's global set-up is done once, before any run can open a curl handle.
    void initTestCase() { curl_global_init(CURL_GLOBAL_DEFAULT); }

    void aRunHandlesTheFirstTenLinesOnly_data()
    {
        QTest::addColumn<int>("lineCount");
        QTest::addColumn<int>("kept");
        // Fifteen and eleven lines both leave ten, and exactly ten loses nothing, so the cut falls
        // at the eleventh line.
        QTest::newRow("fifteen") << 15 << 10;
        QTest::newRow("eleven") << 11 << 10;
        QTest::newRow("exactly ten") << 10 << 10;
    }

    void aRunHandlesTheFirstTenLinesOnly()
    {
        QFETCH(int, lineCount);
        QFETCH(int, kept);
        TTestHttpServer server;
        server.SetDefaultReply({});
        TWorkerRig rig;
        rig.WriteSettings(server.Url());
        QStringList lines;
        for (int i = 1; i <= lineCount; ++i)
            lines << QString::number(1000 + i);
        rig.SetPhones(lines);
        int maxSeen = -1;
        QString firstHint;
        QObject::connect(&rig.ResultsMemo, &QPlainTextEdit::textChanged, &rig.ResultsMemo, [&] {
            maxSeen = rig.ProgressBar.Max();
            // The first data row plus the header make two blocks, so the hint is caught right
            // after one number; the maximum is read on each change during the run.
            if (rig.ResultsMemo.blockCount() == 2 && firstHint.isEmpty())
                firstHint = rig.ProgressBar.Hint();
        });
        rig.Start();
        QVERIFY(rig.WaitForEnd());

        // The phone view itself is cut down to the kept lines; ResultRows has one more, the
        // header.
        QCOMPARE(MemoLines(rig.PhonesMemo), lines.mid(0, kept));
        QCOMPARE(rig.ResultRows().size(), kept + 1);
        QCOMPARE(server.Requests().size(), kept);
        QCOMPARE(maxSeen, kept);
        QCOMPARE(firstHint, QStringLiteral("1 из 10, осталось 9"));
        // After one number the hint counts 1 of 10 with 9 left; the finished run shows 0 of 10
        // with 10 left again.
        QCOMPARE(rig.ProgressBar.Hint(), QStringLiteral("0 из 10, осталось 10"));
    }

    void emptyNumbersGetEmptyRowsWithoutARequest()
    {
        TTestHttpServer server;
        TScriptedReply reply;
        reply.Body = "operator: X\n";
        server.SetDefaultReply(reply);
        TWorkerRig rig(server.Url(),
                       {"", "  \t ", "Иван, +79119240107, доб. 5", ",", "\t8-912-261-60-07 ,x"});
        rig.Start();
        QVERIFY(rig.WaitForEnd());

        const QStringList numbers{"", "", "+79119240107", "", "8-912-261-60-07 "};
        QCOMPARE(rig.ResultLists[0], numbers);
        QCOMPARE(rig.ResultLists[3], (QStringList{"", "", "X", "", "X"}));
        // An empty number still gets a cell in every column, so all five columns stay as long as
        // the phone list.
        for (int column = 1; column < 5; ++column)
            QCOMPARE(rig.ResultLists[column].size(), numbers.size());
        QCOMPARE(rig.ResultRows().mid(1),
                 (QStringList{"\t\t\t\t", "\t\t\t\t", "+79119240107\tX\t\t\t", "\t\t\t\t",
                              "8-912-261-60-07 \tX\t\t\t"}));
        const QList<TRecordedRequest> requests = server.Requests();
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests[1].Target, QByteArray("/?get=num&num=8%2D912%2D261%2D60%2D07%20"));
        const QStringList loads = rig.LogMessages().filter(QRegularExpression("^Загружаем"));
        QCOMPARE(loads, (QStringList{"Загружаем +79119240107", "Загружаем 8-912-261-60-07 "}));
        QCOMPARE(rig.ProgressBar.Max(), 5);
    }

    void noBreakSpacesAtTheEndsStayAndAreSentEncoded()
    {
        TTestHttpServer server;
        server.SetDefaultReply({});
        // A no-break space is not trimmed like the tab: it stays in the number and is sent as its
        // two UTF-8 bytes, each percent-encoded.
        TWorkerRig rig(server.Url(), {QStringLiteral("\u00A0123\u00A0\t")});
        rig.Start();
        QVERIFY(rig.WaitForEnd());
        QCOMPARE(rig.ResultLists[0], QStringList{QStringLiteral("\u00A0123\u00A0")});
        // value(0) gives an empty request if none arrived, so a missing request fails the
        // comparison instead of reading past the list.
        QCOMPARE(server.Requests().value(0).Target, QByteArray("/?get=num&num=%C2%A0123%C2%A0"));
    }
};

QTEST_MAIN(TestPhoneIntake)
#include "tst_phoneintake.moc"
