/*
 * Gives tests the widgets, result lists and program folder that a scraper run writes to, so a
 * TScraper can run without the main window. The constructor points the program folder at a
 * temporary directory, so WriteSettings and the run log files write there. Start wires the
 * scraper's pointers to the rig's members and installs an end notice that clears Scraper.
 * WaitForEnd spins the event loop until that notice has come and no TThread is still alive.
 */
#include "WorkerRig.h"

#include "platform/MemoLines.h"
#include "platform/ProgramFolder.h"
#include "platform/TThread.h"
#include "worker/uScraper.h"

#include <QDir>
#include <QSettings>
#include <QTest>

TWorkerRig::TWorkerRig()
{
    SetProgramFolder(Folder.path());
    // Window is declared before the controls, so they are destroyed first and leave it; Window
    // then never deletes a member.
    for (QWidget* control : std::initializer_list<QWidget*>{
             &LogsMemo, &PhonesMemo, &ResultsMemo, &IntervalSpinEdit, &ProgressBar, &StartButton,
             &ExcelButton, &UseNoProxyRadioButton, &UseProxyRadioButton})
        control->setParent(&Window);
    // QSpinBox stops at 99 by default; a larger maximum keeps test intervals from being clamped.
    IntervalSpinEdit.setMaximum(1000000);
    // Runs go direct unless a test checks the proxy button.
    UseNoProxyRadioButton.setChecked(true);
}

TWorkerRig::TWorkerRig(const QString& lookupEndpoint, const QStringList& phones) : TWorkerRig()
{
    WriteSettings(lookupEndpoint);
    SetPhones(phones);
}

TWorkerRig::~TWorkerRig()
{
    // A run still going when the rig dies is stopped and waited for, because the scraper holds
    // pointers to the rig's widgets and lists.
    if (Scraper) {
        Scraper->Terminate();
        Scraper->AbortRequest();
        WaitForEnd();
    }
    SetProgramFolder({});
}

void TWorkerRig::WriteSettings(const QString& lookupEndpoint, const QString& keyPassPhrase)
{
    QSettings ini(Folder.filePath(QStringLiteral("kalvitra.ini")), QSettings::IniFormat);
    ini.setValue(QStringLiteral("LookupEndpoint"), lookupEndpoint);
    // The pass phrase key is only written when one is given.
    if (!keyPassPhrase.isEmpty())
        ini.setValue(QStringLiteral("KeyPassPhrase"), keyPassPhrase);
}

void TWorkerRig::SetPhones(const QStringList& lines)
{
    PhonesMemo.setPlainText(lines.join(QLatin1Char('\n')));
}

TScraper* TWorkerRig::Start()
{
    Scraper = new TScraper();
    Scraper->Data_OrigPhone = &ResultLists[0];
    Scraper->Data_RegionA1 = &ResultLists[1];
    Scraper->Data_RegionA2 = &ResultLists[2];
    Scraper->Data_RegionB1 = &ResultLists[3];
    Scraper->Data_RegionB2 = &ResultLists[4];
    Scraper->LogsMemo = &LogsMemo;
    Scraper->PhonesMemo = &PhonesMemo;
    Scraper->ResultsMemo = &ResultsMemo;
    Scraper->IntervalSpinEdit = &IntervalSpinEdit;
    Scraper->ProgressBar = &ProgressBar;
    Scraper->StartButton = &StartButton;
    Scraper->ExcelButton = &ExcelButton;
    Scraper->UseNoProxyRadioButton = &UseNoProxyRadioButton;
    Scraper->UseProxyRadioButton = &UseProxyRadioButton;
    // Clearing Scraper here is what Running and WaitForEnd watch.
    Scraper->OnEndNotice = [this] {
        ++EndNotices;
        Scraper = nullptr;
    };
    Scraper->Start();
    return Scraper;
}

bool TWorkerRig::WaitForEnd(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // qWait processes events between checks. The result is true only when both the end notice came
    // and no TThread is live.
    while ((Scraper || TThread::LiveCount() > 0) && !deadline.hasExpired())
        QTest::qWait(5);
    return !Scraper && TThread::LiveCount() == 0;
}

QStringList TWorkerRig::LogMessages() const
{
    QStringList messages;
    for (const QString& line : MemoLines(LogsMemo))
        messages << LogMessage(line);
    return messages;
}

QStringList TWorkerRig::ResultRows() const
{
    return MemoLines(ResultsMemo);
}

QStringList TWorkerRig::RunLogFiles() const
{
    return QDir(Folder.path()).entryList({QStringLiteral("log-*.txt")}, QDir::Files);
}

QString LogMessage(const QString& logLine)
{
    // "10:00:00: Done" gives "Done". Later ": " stay, so "t: Ошибка: ERROR 1: x" gives "Ошибка:
    // ERROR 1: x". A line without ": " comes back whole.
    const int separator = logLine.indexOf(QStringLiteral(": "));
    return separator < 0 ? logLine : logLine.mid(separator + 2);
}
