// The window's run control against the test server: Start, Pause and Stop
// on the real window, and closing the window while a run is under way.
#include "TestHttpServer.h"
#include "WorkerRig.h"
#include "main/uMain.h"
#include "platform/CodePage.h"
#include "platform/MemoLines.h"
#include "platform/OpenDocument.h"
#include "platform/ProgramFolder.h"
#include "platform/TJvDotNetButton.h"
#include "platform/TJvGradientProgressBar.h"
#include "platform/TThread.h"
#include "worker/uScraper.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <curl/curl.h>

#include <memory>

namespace {
// Bounds both a whole run's end and the wait for threads when the rig is destroyed.
constexpr int RunEndTimeoutMs = 20000;

// The lines the window adds, with no timestamps, when the phones list has nothing usable; they end
// with five example numbers.
const QStringList EmptyListAnswer{QStringLiteral("Внесите номера телефонов в список!"),
                                  QStringLiteral("Пример:"),
                                  QStringLiteral("8-912-261-60-07"),
                                  QStringLiteral("(843)273-11-10"),
                                  QStringLiteral("(917)5422042"),
                                  QStringLiteral("495 641-59-59"),
                                  QStringLiteral("+79119240107")};

// Every lookup gets this body: four "key: value" lines that fill the operator, region, timezone
// region and UTC columns. DelayMs holds the reply back, so a test can act while a request is still
// pending.
TScriptedReply Reply(int delayMs = 0)
{
    TScriptedReply reply;
    reply.Body = "operator: МТС\nregion: Москва\ntimezoneRegion: Europe/Moscow\ntimezoneUtc: +3\n";
    reply.DelayMs = delayMs;
    return reply;
}

// The real window in a temporary program folder whose settings send every
// lookup to the test server.
struct TWindowRig
{
    // The settings file is synced before the window is built, so the test server's URL is on disk
    // whenever the window reads it.
    explicit TWindowRig(const TScriptedReply& reply)
    {
        SetProgramFolder(Folder.path());
        QSettings ini(Folder.filePath(QStringLiteral("kalvitra.ini")), QSettings::IniFormat);
        ini.setValue(QStringLiteral("LookupEndpoint"), Server.Url());
        ini.sync();
        Server.SetDefaultReply(reply);
        Form = std::make_unique<TMainForm>();
        Form->show();
    }
    ~TWindowRig()
    {
        // The form goes first. The worker threads are then waited for while the server and folder
        // still exist, since those members are destroyed only after this body.
        Form.reset(); // a run still under way is stopped and waited for
        TThread::WaitForAllReleased(RunEndTimeoutMs);
        SetProgramFolder({});
    }

    bool WaitForRunEnd() const
    {
        // Polls with qWait so the event loop keeps turning, because the worker's notices reach the
        // window only through it.
        QDeadlineTimer deadline(RunEndTimeoutMs);
        while ((Form->CurrentScraper || TThread::LiveCount() > 0) && !deadline.hasExpired())
            QTest::qWait(5);
        // The run counts as ended only when the window has dropped its scraper and no TThread is
        // left. A timeout returns false.
        return !Form->CurrentScraper && TThread::LiveCount() == 0;
    }

    // The worker reaches the window through its event loop, so this wait
    // keeps it turning.
    bool WaitForFirstRequest() const
    {
        // A five-second bound for the first request to arrive.
        QDeadlineTimer deadline(5000);
        while (Server.Requests().isEmpty() && !deadline.hasExpired())
            QTest::qWait(5);
        return !Server.Requests().isEmpty();
    }

    QStringList LogLines() const { return MemoLines(*Form->LogsMemo); }
    // Each line goes through LogMessage, which the tests use to compare a message without its date
    // and time prefix.
    QStringList LogMessages() const
    {
        QStringList messages;
        for (const QString& line : LogLines())
            messages << LogMessage(line);
        return messages;
    }
    QStringList RunLogFiles() const
    {
        // Each run writes one log-*.txt, so the count equals the number of runs started.
        return QDir(Folder.path()).entryList({QStringLiteral("log-*.txt")}, QDir::Files);
    }

    QTemporaryDir Folder;
    TTestHttpServer Server;
    std::unique_ptr<TMainForm> Form;
};

// The log's lines from the first one that holds message on.
QStringList From(const QStringList& messages, const QString& message)
{
    // indexOf finds the first matching message, and the list is cut from there.
    return messages.mid(messages.indexOf(message));
}
} // namespace

class TestRunControl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    void cleanupTestCase() { curl_global_cleanup(); }

    void startRunsTheListAndWindowReturnsToIdle()
    {
        TWindowRig rig(Reply());
        TMainForm& form = *rig.Form;
        // Start creates the scraper straight away, so CurrentScraper is set as soon as the click
        // returns.
        QTest::mouseClick(form.StartButton, Qt::LeftButton);
        QVERIFY(form.CurrentScraper);
        QVERIFY(rig.WaitForRunEnd());

        // The default phones list holds five numbers, so there are five requests. The results memo
        // has six lines, and the first result sits at index 1.
        QCOMPARE(rig.Server.Requests().size(), 5);
        const QStringList rows = MemoLines(*form.ResultsMemo);
        QCOMPARE(rows.size(), 6);
        QCOMPARE(rows.at(1), QStringLiteral("8-912-261-60-07\tМТС\tМосква\tEurope/Moscow\t+3"));
        // ResultLists[0] holds the phones and ResultLists[3] the operators, one entry per number.
        QCOMPARE(form.ResultLists[0].size(), 5);
        QCOMPARE(form.ResultLists[3].at(4), QStringLiteral("МТС"));
        QVERIFY(rig.LogMessages().contains(QStringLiteral("Сбор данных завершен")));
        QCOMPARE(rig.RunLogFiles().size(), 1);
        // Once a run ends, all these controls are enabled again.
        for (QWidget* control :
             {static_cast<QWidget*>(form.StartButton), static_cast<QWidget*>(form.ExcelButton),
              static_cast<QWidget*>(form.PhonesMemo), static_cast<QWidget*>(form.ResultsMemo),
              static_cast<QWidget*>(form.UseProxyRadioButton),
              static_cast<QWidget*>(form.UseNoProxyRadioButton)})
            QVERIFY2(control->isEnabled(), qPrintable(control->objectName()));

        // a second run with a new worker
        QTest::mouseClick(form.StartButton, Qt::LeftButton);
        QVERIFY(rig.WaitForRunEnd());
        // The second run sends five more requests, and its results replace the first run's in the
        // memo rather than adding to them.
        QCOMPARE(rig.Server.Requests().size(), 10);
        QCOMPARE(MemoLines(*form.ResultsMemo).size(), 6);
    }

    void excelButtonExportsTheLastRun()
    {
        TWindowRig rig(Reply());
        TMainForm& form = *rig.Form;
        // Three lines, the middle one empty. The export must write an all-empty row for it.
        form.PhonesMemo->setPlainText(QStringLiteral("+79119240107\n\n(917)5422042"));
        QTest::mouseClick(form.StartButton, Qt::LeftButton);
        QVERIFY(rig.WaitForRunEnd());
        // The export reads the result columns, not what the view shows.
        form.ResultsMemo->setPlainText(QStringLiteral("edited by hand"));
        QString opened;
        SetOpenDocumentHandler([&opened](const QString& fullPath) { opened = fullPath; });
        QTest::mouseClick(form.ExcelButton, Qt::LeftButton);
        SetOpenDocumentHandler({});

        // The path comes from the open handler, and the file is decoded with FromCp1251 before
        // comparing.
        QFile csv(opened);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        QCOMPARE(
            FromCp1251(csv.readAll()),
            QStringLiteral("\"Телефон\";\"Оператор\";\"Регион1\";\"Регион2\";\"UTC\"\r\n"
                           "\"+79119240107\";\"МТС\";\"Москва\";\"Europe/Moscow\";\"+3\"\r\n"
                           "\"\";\"\";\"\";\"\";\"\"\r\n"
                           "\"(917)5422042\";\"МТС\";\"Москва\";\"Europe/Moscow\";\"+3\"\r\n"));
    }

    void startTwiceStartsOneWorker()
    {
        TWindowRig rig(Reply(100));
        TMainForm& form = *rig.Form;
        // Both clicks land before the worker's start state disables the
        // button: nothing has run on the window's thread in between.
        form.StartButton->click();
        form.StartButton->click();
        // One live thread shows that the second click started no further worker.
        QCOMPARE(TThread::LiveCount(), 1);
        QVERIFY(rig.WaitForRunEnd());
        QCOMPARE(rig.Server.Requests().size(), 5);
        QCOMPARE(form.ResultLists[0].size(), 5);
    }

    void emptyListIsAnsweredWithExample_data()
    {
        // None of these rows holds a usable phone: spaces, tabs, empty lines and control
        // characters all count as blank.
        QTest::addColumn<QString>("phones");
        QTest::newRow("empty") << QString();
        QTest::newRow("spaces") << QStringLiteral("   ");
        QTest::newRow("tabs and empty lines") << QStringLiteral("\t\n\n \t \n\n");
        QTest::newRow("other control characters") << QStringLiteral("\x01\x1f\r\n\x0b");
    }

    void emptyListIsAnsweredWithExample()
    {
        QFETCH(QString, phones);

        TWindowRig rig(Reply());
        TMainForm& form = *rig.Form;
        form.PhonesMemo->setPlainText(phones);
        // Lines logged at startup are captured first, so only what the click added is compared.
        const QStringList before = rig.LogLines();
        QTest::mouseClick(form.StartButton, Qt::LeftButton);

        // plain lines, without date and time
        QCOMPARE(rig.LogLines(), before + EmptyListAnswer);
        // No scraper or thread is created, and Start stays enabled.
        QCOMPARE(form.CurrentScraper, nullptr);
        QCOMPARE(TThread::LiveCount(), 0);
        QVERIFY(form.StartButton->isEnabled());
        // The wait gives any stray request time to show up on the server.
        QTest::qWait(100);
        QVERIFY(rig.Server.Requests().isEmpty());
    }

    void pauseTwiceHoldsAndResumesTheRun()
    {
        TWindowRig rig(Reply(300));
        TMainForm& form = *rig.Form;
        QTest::mouseClick(form.StartButton, Qt::LeftButton);
        // The wait lasts until the first request is in flight, so the pause lands mid-run.
        QVERIFY(rig.WaitForFirstRequest());

        QTest::mouseClick(form.PauseButton, Qt::LeftButton);
        // Pause only sets a flag on the scraper: the pending 300 ms request goes on.
        QVERIFY(form.CurrentScraper->PauseRequested());
        const QString pauseLine = rig.LogLines().constLast();
        QCOMPARE(LogMessage(pauseLine), QStringLiteral("Включаем паузу"));
        QVERIFY(pauseLine != LogMessage(pauseLine)); // a Log line with date and time
        // The request under way completes; the next one waits for the resume.
        QTest::qWait(800);
        QCOMPARE(rig.Server.Requests().size(), 1);

        QTest::mouseClick(form.PauseButton, Qt::LeftButton);
        QVERIFY(!form.CurrentScraper->PauseRequested());
        QCOMPARE(LogMessage(rig.LogLines().constLast()),
                 QStringLiteral("Отключаем паузу, продолжаем работу"));
        QVERIFY(rig.WaitForRunEnd());
        QCOMPARE(rig.Server.Requests().size(), 5);
        QVERIFY(rig.LogMessages().contains(QStringLiteral("Сбор данных завершен")));
    }

    void stopOnPausedRunEndsIt()
    {
        TWindowRig rig(Reply(300));
        TMainForm& form = *rig.Form;
        QTest::mouseClick(form.StartButton, Qt::LeftButton);
        QVERIFY(rig.WaitForFirstRequest());
        QTest::mouseClick(form.PauseButton, Qt::LeftButton);
        // The wait lasts until at least one result is counted, so Stop's reset to zero can be
        // seen.
        QTRY_VERIFY(form.ProgressBar->Position() > 0);

        QTest::mouseClick(form.StopButton, Qt::LeftButton);
        // Stop clears the pause flag and marks the scraper as terminated, so the paused run can
        // end on its own.
        QVERIFY(!form.CurrentScraper->PauseRequested());
        QVERIFY(form.CurrentScraper->Terminated());
        // The progress bar is reset at once, without waiting for the worker to end.
        QCOMPARE(form.ProgressBar->Position(), 0);
        const QStringList lines = rig.LogLines();
        QCOMPARE(LogMessage(lines.at(lines.size() - 2)), QStringLiteral("Включаем паузу"));
        QCOMPARE(LogMessage(lines.constLast()), QStringLiteral("Останавливаем работу"));

        // ends without a further press of Pause
        QVERIFY(rig.WaitForRunEnd());
        const QStringList messages = rig.LogMessages();
        QVERIFY(!messages.contains(QStringLiteral("Отключаем паузу, продолжаем работу")));
        QVERIFY(!messages.contains(QStringLiteral("Сбор данных завершен")));
        // The run ends early, and still writes exactly one run log.
        QVERIFY(rig.Server.Requests().size() < 5);
        QCOMPARE(rig.RunLogFiles().size(), 1);
    }

    void pauseAfterStopStillEndsTheRun()
    {
        TWindowRig rig(Reply(300));
        TMainForm& form = *rig.Form;
        QTest::mouseClick(form.StartButton, Qt::LeftButton);
        QVERIFY(rig.WaitForFirstRequest());
        QTest::mouseClick(form.StopButton, Qt::LeftButton);
        QTest::mouseClick(form.PauseButton, Qt::LeftButton);
        // After Stop, a Pause click is still logged as "pause on", and it does not keep the
        // stopped run from ending.
        QCOMPARE(From(rig.LogMessages(), QStringLiteral("Останавливаем работу")).mid(0, 2),
                 QStringList({"Останавливаем работу", "Включаем паузу"}));

        QVERIFY(rig.WaitForRunEnd());
        QVERIFY(rig.Server.Requests().size() < 5);
    }

    void pauseAndStopWithoutRunDoNothing()
    {
        TWindowRig rig(Reply());
        TMainForm& form = *rig.Form;
        const auto pressBoth = [&form] {
            QTest::mouseClick(form.PauseButton, Qt::LeftButton);
            QTest::mouseClick(form.StopButton, Qt::LeftButton);
            QTest::mouseClick(form.PauseButton, Qt::LeftButton);
        };

        // before the first run
        form.ProgressBar->SetPosition(40);
        pressBoth();
        QCOMPARE(form.ProgressBar->Position(), 40);
        QCOMPARE(rig.LogLines().size(), 2);

        // after a run has ended
        QTest::mouseClick(form.StartButton, Qt::LeftButton);
        QVERIFY(rig.WaitForRunEnd());
        form.ProgressBar->SetPosition(3);
        const QStringList after = rig.LogLines();
        pressBoth();
        QCOMPARE(rig.LogLines(), after);
        QCOMPARE(form.ProgressBar->Position(), 3);
        // After a run, the bar's maximum stays at the run's five numbers, and the buttons leave
        // both position and log alone.
        QCOMPARE(form.ProgressBar->Max(), 5);
    }

    void closingDuringRunStopsItPromptly()
    {
        // The reply is held far longer than the 3 s close bound.
        TScriptedReply held = Reply(15000); // far beyond the bound below
        TWindowRig rig(held);
        TMainForm& form = *rig.Form;
        QTest::mouseClick(form.StartButton, Qt::LeftButton);
        QVERIFY(rig.WaitForFirstRequest());

        QElapsedTimer closing;
        closing.start();
        QVERIFY(form.close());
        // The close must return within 3 s even though the pending reply is held for 15 s.
        QVERIFY2(closing.elapsed() < 3000, qPrintable(QString::number(closing.elapsed())));
        // the end notice has come and gone while the window waited
        QCOMPARE(form.CurrentScraper, nullptr);
        QVERIFY(!form.isVisible());
        // The worker thread is released soon after the close, and exactly one request ever reached
        // the server.
        QVERIFY(TThread::WaitForAllReleased(2000));
        QCOMPARE(rig.RunLogFiles().size(), 1);
        QCOMPARE(rig.Server.Requests().size(), 1);
    }
};

QTEST_MAIN(TestRunControl)
#include "tst_runcontrol.moc"
