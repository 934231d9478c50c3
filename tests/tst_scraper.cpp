// A whole run of the lookup worker against the test server, with plain
// widgets standing in for the window.
#include "TestHttpServer.h"
#include "WorkerRig.h"
#include "platform/CodePage.h"
#include "platform/ProgramFolder.h"
#include "platform/TThread.h"
#include "worker/uScraper.h"

#include <QFile>
#include <QTest>
#include <curl/curl.h>

namespace {
// Five numbers in different notations (hyphens, brackets, a space, a leading plus); the first test
// expects each one percent-encoded character by character in the request target.
const QStringList DefaultPhones{"8-912-261-60-07", "(843)273-11-10", "(917)5422042",
                                "495 641-59-59", "+79119240107"};

// Status and reason default to 200 "OK", so most replies here only need a body.
TScriptedReply Reply(const QByteArray& body, int status = 200, const QByteArray& reason = "OK")
{
    TScriptedReply reply;
    reply.Status = status;
    reply.Reason = reason;
    reply.Body = body;
    return reply;
}

// All four markers, with double quotes in the operator value; the rows expected later show those
// quotes turned into apostrophes while the other values keep theirs.
const QByteArray FullReply = "operator: \"Мега\" ООО\n"
                             "region: Москва\n"
                             "timezoneRegion: Europe/Moscow\n"
                             "timezoneUtc: +3\n";
} // namespace

// Each slot builds its own server and rig, so recorded requests, result lists and log text never
// carry over from one test to the next.
class TestScraper : public QObject
{
    Q_OBJECT

private slots:
    // libcurl is initialised once, before any worker run in this process.
    void initTestCase() { curl_global_init(CURL_GLOBAL_DEFAULT); }

    void requestsCarryTheNumberAndHeadersOnOneConnection()
    {
        TTestHttpServer server;
        server.SetDefaultReply(Reply(FullReply));
        // The sixth line holds a Cyrillic letter, so the targets below also show how non-ASCII
        // text goes out: its UTF-8 bytes, each percent-encoded.
        TWorkerRig rig(server.Url(), DefaultPhones + QStringList{QStringLiteral("т1")});
        rig.Start();
        QVERIFY(rig.WaitForEnd());

        const QList<TRecordedRequest> requests = server.Requests();
        // Six lines give exactly six requests: no line is skipped and none is repeated.
        QCOMPARE(requests.size(), 6);
        const QList<QByteArray> targets{
            "/?get=num&num=8%2D912%2D261%2D60%2D07", "/?get=num&num=%28843%29273%2D11%2D10",
            "/?get=num&num=%28917%295422042",        "/?get=num&num=495%20641%2D59%2D59",
            "/?get=num&num=%2B79119240107",          "/?get=num&num=%D1%821"};
        for (int i = 0; i < requests.size(); ++i) {
            const TRecordedRequest& request = requests[i];
            QCOMPARE(request.Method, QByteArray("GET"));
            QCOMPARE(request.Target, targets[i]);
            QCOMPARE(request.Headers.value("accept"), QByteArray("text/html, */*"));
            QCOMPARE(request.Headers.value("user-agent"),
                     QByteArray("Mozilla/5.0 (Windows NT 6.1; Win64; x64) AppleWebKit/537.36 "
                                "(KHTML, like Gecko) Chrome/109.0.0.0 Safari/537.36"));
            // No accept-encoding header is sent, so the server is never asked for a compressed
            // body.
            QVERIFY(!request.Headers.contains("accept-encoding"));
            // Every request carries the first request's connection id, so the whole run reuses one
            // connection.
            QCOMPARE(request.ConnectionId, requests[0].ConnectionId);
        }
    }

    void rowsAndResultColumnsHoldTheReplyValues()
    {
        TTestHttpServer server;
        // Enqueued replies are served in order, one per request, so reply N belongs to phone N.
        server.Enqueue(Reply(FullReply));
        // markers in another order, CR LF line ends, a last line without LF
        server.Enqueue(
            Reply("timezoneUtc: +5\r\nregion: Пермь\r\noperator: Т2\r\ntimezoneRegion: Asia"));
        // The operator marker appears twice and the first value is kept; the region keeps its
        // double quotes, because only the operator value has its quotes changed.
        server.Enqueue(Reply("operator: A\nregion: \"R\"\noperator: B\nregion: second\n"));
        // These two bytes are not valid UTF-8, so each is read as U+FFFD.
        server.Enqueue(Reply("operator: \xff\xfe\n"));
        server.Enqueue(Reply(""));
        TWorkerRig rig(server.Url(), DefaultPhones);
        rig.Start();
        QVERIFY(rig.WaitForEnd());

        // A header row, then one tab-joined row per phone; the CRs left by the CR LF reply stay
        // inside that row's values.
        const QStringList expectedRows{
            "Телефон\tОператор\tРегион1\tРегион2\tUTC",
            "8-912-261-60-07\t'Мега' ООО\tМосква\tEurope/Moscow\t+3",
            "(843)273-11-10\tТ2\r\tПермь\r\t\t+5\r",
            "(917)5422042\tA\t\"R\"\t\t",
            "495 641-59-59\t\uFFFD\uFFFD\t\t\t",
            "+79119240107\t\t\t\t",
        };
        // The view shows a CR as a line break of its own: the columns say it exactly.
        QCOMPARE(rig.ResultLists[0], DefaultPhones);
        // Result list 3 holds operators, 1 regions, 2 time-zone regions and 4 UTC offsets, with
        // list 0 holding the phones; each has one entry per phone, empty where the reply had no
        // value.
        QCOMPARE(rig.ResultLists[3], (QStringList{"'Мега' ООО", "Т2\r", "A", "\uFFFD\uFFFD", ""}));
        QCOMPARE(rig.ResultLists[1], (QStringList{"Москва", "Пермь\r", "\"R\"", "", ""}));
        QCOMPARE(rig.ResultLists[2], (QStringList{"Europe/Moscow", "", "", "", ""}));
        QCOMPARE(rig.ResultLists[4], (QStringList{"+3", "+5\r", "", "", ""}));
        const QStringList rows = rig.ResultRows();
        QCOMPARE(rows.first(), expectedRows.first());
        QCOMPARE(rows[1], expectedRows[1]);
        // The row carrying CRs is shown over several view lines, so only the header, the first row
        // and the last three rows are compared.
        QCOMPARE(rows.mid(rows.size() - 3), expectedRows.mid(3));
        QVERIFY(rig.LogMessages().contains("Сбор данных завершен"));
    }

    void logOfARunAndItsRunLogFile()
    {
        TTestHttpServer server;
        server.SetDefaultReply(Reply(FullReply));
        TWorkerRig rig(server.Url(), DefaultPhones.mid(0, 2));
        // Text put in the log memo beforehand must be gone: the messages expected below start with
        // the run's own first line.
        rig.LogsMemo.setPlainText("greeting");
        rig.Start();
        QVERIFY(rig.WaitForEnd());

        // One run writes exactly one run log file into the rig's folder.
        const QStringList files = rig.RunLogFiles();
        QCOMPARE(files.size(), 1);
        const QString fileName = files.first();
        // "log-", then an optional second hyphen (which admits a negative number), then digits.
        QVERIFY(QRegularExpression("^log--?\\d+\\.txt$").match(fileName).hasMatch());
        // Only the first six of these messages reach the file; the blank line and the last line
        // are shown in the memo alone.
        const QStringList expected{
            "Начинаем работу.",
            "Запускаем сбор данных по списку телефонов",
            "Загружаем 8-912-261-60-07",
            "Загружаем (843)273-11-10",
            "Сбор данных завершен",
            "Работа завершена, лог записан в " + fileName,
            "",
            "Скопируйте результаты и вставьте в Excel из буфера, либо нажмите кнопку <В Excel> "
            "для выгрузки в файл.",
        };
        QCOMPARE(rig.LogMessages(), expected);
        const QStringList logLines = rig.LogsMemo.toPlainText().split(QLatin1Char('\n'));
        // Each memo line is a time stamp ending in a digit, then ": " and the message.
        QVERIFY(QRegularExpression("^\\S.*\\d: Начинаем работу\\.$").match(logLines[0]).hasMatch());

        QFile file(rig.Folder.filePath(fileName));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QByteArray expectedBytes;
        // The file holds the first six memo lines, stamps included, each converted with ToCp1251
        // and ended with CR LF.
        for (const QString& line : logLines.mid(0, 6))
            expectedBytes += ToCp1251(line) + "\r\n";
        QCOMPARE(bytes, expectedBytes);
    }

    void failedNumbersAndAuthRepliesLetTheRunGoOn()
    {
        TTestHttpServer server;
        // Bodies of 401 and 407 replies are still read for values, while the 404 fails the number
        // with an error message and an empty operator.
        server.Enqueue(Reply("operator: A\n", 401, "Unauthorized"));
        server.Enqueue(Reply("nothing", 404, "Not Found"));
        server.Enqueue(Reply("operator: C\n", 407, "Proxy Authentication Required"));
        TWorkerRig rig(server.Url(), {"1", "2", "3"});
        rig.Start();
        QVERIFY(rig.WaitForEnd());

        QCOMPARE(rig.ResultLists[3], (QStringList{"A", "", "C"}));
        const QStringList log = rig.LogMessages();
        QVERIFY(log.contains("Ошибка: ERROR 2: Not Found"));
        QVERIFY(log.contains("Сбор данных завершен"));
        // A header plus three rows: a number that failed still gets its row.
        QCOMPARE(rig.ResultRows().size(), 4);
    }

    void windowIsDisabledDuringTheRunAndFocusedOnResultsAfter()
    {
        TTestHttpServer server;
        TScriptedReply slow = Reply(FullReply);
        // The 300 ms delay holds the only request open long enough to look at the window in the
        // middle of the run.
        slow.DelayMs = 300;
        server.SetDefaultReply(slow);
        TWorkerRig rig(server.Url(), DefaultPhones.mid(0, 1));
        rig.Window.show();
        // The window must be shown and active, or the focus check after the run could not pass.
        QVERIFY(QTest::qWaitForWindowActive(&rig.Window));
        rig.Start();
        // Once the server has recorded the request, the worker is inside the lookup and the
        // controls are in their running state.
        QVERIFY(QTest::qWaitFor([&] { return server.Requests().size() == 1; }, 5000));
        QWidget* const six[] = {&rig.PhonesMemo,          &rig.ResultsMemo,
                                &rig.StartButton,         &rig.ExcelButton,
                                &rig.UseProxyRadioButton, &rig.UseNoProxyRadioButton};
        for (QWidget* control : six)
            QVERIFY(!control->isEnabled());
        // The interval spin edit and the log memo stay usable during the run, unlike the six
        // controls above.
        QVERIFY(rig.IntervalSpinEdit.isEnabled());
        QVERIFY(rig.LogsMemo.isEnabled());
        QVERIFY(rig.WaitForEnd());
        for (QWidget* control : six)
            QVERIFY(control->isEnabled());
        QVERIFY(rig.ResultsMemo.hasFocus());
        // After the run the results memo has focus and all of its text is selected.
        QCOMPARE(rig.ResultsMemo.textCursor().selectedText().size(),
                 rig.ResultsMemo.toPlainText().size());
    }

    void progressCountsLinesAndEndsAtZero()
    {
        TTestHttpServer server;
        server.SetDefaultReply(Reply(FullReply));
        TWorkerRig rig(server.Url(), DefaultPhones);
        rig.Start();
        QVERIFY(rig.WaitForEnd());
        // The bar's maximum is the number of lines; by the end its position is back at 0 and the
        // hint reads zero done out of five, with five left.
        QCOMPARE(rig.ProgressBar.Max(), 5);
        QCOMPARE(rig.ProgressBar.Position(), 0);
        QCOMPARE(rig.ProgressBar.Hint(), QStringLiteral("0 из 5, осталось 5"));
        QVERIFY(rig.ProgressBar.ShowHint());
    }

    void stopBeforeTheFirstLineStillRestoresTheWindow()
    {
        TTestHttpServer server;
        TWorkerRig rig(server.Url(), DefaultPhones);
        // A stale entry, so the test proves the result lists are emptied even when the run stops
        // before its first line.
        rig.ResultLists[0] << "old";
        // The worker cannot pass its first bridged step until this thread
        // runs events again, so the stop is seen at the guarded part's start.
        rig.Start()->Terminate();
        QVERIFY(rig.WaitForEnd());
        QCOMPARE(server.Requests().size(), 0);
        QVERIFY(rig.ResultsMemo.toPlainText().isEmpty());
        QVERIFY(rig.ResultLists[0].isEmpty());
        const QStringList log = rig.LogMessages();
        QCOMPARE(log.mid(0, 2),
                 (QStringList{"Начинаем работу.",
                              "Работа завершена, лог записан в " + rig.RunLogFiles().value(0)}));
        // The end of the run is reported exactly once, even when it was stopped.
        QCOMPARE(rig.EndNotices, 1);
    }

    void runLogFileThatCannotBeWrittenIsReported()
    {
        TTestHttpServer server;
        TWorkerRig rig(server.Url(), DefaultPhones.mid(0, 1));
        // A file standing where the program folder should be makes the save
        // fail; it takes that place while the only request is under way.
        const QString blocker = rig.Folder.filePath("not-a-folder");
        // Opening the path for writing creates an empty file there, which can never serve as a
        // folder.
        QFile(blocker).open(QIODevice::WriteOnly);
        // The handler runs during the only request: it points the program folder at that file, so
        // saving the run log at the end fails.
        server.SetHandler([&](const TRecordedRequest&) {
            SetProgramFolder(blocker);
            return Reply(FullReply);
        });
        rig.Start();
        QVERIFY(rig.WaitForEnd());
        const QStringList log = rig.LogMessages();
        QVERIFY2(std::any_of(log.begin(), log.end(),
                             [](const QString& m) {
                                 return m.startsWith("Ошибка: ERROR_Cannot create file");
                             }),
                 qPrintable(log.join('\n')));
        // A failed save still returns the window to its idle state.
        QVERIFY(rig.StartButton.isEnabled());
    }
};

// QTEST_MAIN creates an application object, which the rig's widgets need.
QTEST_MAIN(TestScraper)
#include "tst_scraper.moc"
