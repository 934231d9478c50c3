#include "main/uMain.h"

#include "platform/MemoLines.h"
#include "platform/TJvDotNetButton.h"
#include "platform/TJvGradientProgressBar.h"
#include "platform/TJvSpinEdit.h"
#include "worker/LogLine.h"
#include "worker/uScraper.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QTimer>

#include <algorithm>

namespace {
// Longest wait for a run's end notice when the window goes away; the
// aborted request makes it arrive well before.
constexpr int ClosingWaitMs = 5000;

bool HasPhoneText(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() > 32; });
}
} // namespace

void TMainForm::StartButtonClick()
{
    if (CurrentScraper)
        return;
    if (!HasPhoneText(MemoLines(*PhonesMemo).join(QLatin1Char('\n')))) {
        for (const char* line : {"Внесите номера телефонов в список!", "Пример:", "8-912-261-60-07",
                                 "(843)273-11-10", "(917)5422042", "495 641-59-59", "+79119240107"})
            LogsMemo->appendPlainText(QString::fromUtf8(line));
        return;
    }
    auto* scraper = new TScraper();
    scraper->Data_OrigPhone = &ResultLists[0];
    scraper->Data_RegionA1 = &ResultLists[1];
    scraper->Data_RegionA2 = &ResultLists[2];
    scraper->Data_RegionB1 = &ResultLists[3];
    scraper->Data_RegionB2 = &ResultLists[4];
    scraper->LogsMemo = LogsMemo;
    scraper->PhonesMemo = PhonesMemo;
    scraper->ResultsMemo = ResultsMemo;
    scraper->IntervalSpinEdit = IntervalSpinEdit;
    scraper->ProgressBar = ProgressBar;
    scraper->StartButton = StartButton;
    scraper->ExcelButton = ExcelButton;
    scraper->UseNoProxyRadioButton = UseNoProxyRadioButton;
    scraper->UseProxyRadioButton = UseProxyRadioButton;
    scraper->OnEndNotice = [this] { EndNotice(); };
    CurrentScraper = scraper;
    scraper->Start();
}

void TMainForm::PauseButtonClick()
{
    if (!CurrentScraper)
        return;
    if (CurrentScraper->PauseRequested()) {
        CurrentScraper->SetPauseRequested(false);
        LogsMemo->appendPlainText(LogLine(QStringLiteral("Отключаем паузу, продолжаем работу")));
    } else {
        CurrentScraper->SetPauseRequested(true);
        LogsMemo->appendPlainText(LogLine(QStringLiteral("Включаем паузу")));
    }
}

void TMainForm::StopButtonClick()
{
    if (!CurrentScraper)
        return;
    if (CurrentScraper->PauseRequested())
        CurrentScraper->SetPauseRequested(false);
    CurrentScraper->Terminate();
    LogsMemo->appendPlainText(LogLine(QStringLiteral("Останавливаем работу")));
    ProgressBar->SetPosition(0);
}

// Runs on the window's thread as the run's last act; the worker releases
// itself right after, so nothing may refer to it from here on.
void TMainForm::EndNotice()
{
    CurrentScraper = nullptr;
    if (FClosingWait)
        FClosingWait->quit();
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    // A second close request while the first still waits for the run.
    if (FClosingWait) {
        event->ignore();
        return;
    }
    StopRunBeforeClosing();
    QWidget::closeEvent(event);
}

// The worker reaches the window through bridged operations until its end
// notice, so the window must outlive the run: stop it, cut short the
// request under way, and keep the event loop turning until the notice has
// come. User input is held back meanwhile, so no new run can start.
void TMainForm::StopRunBeforeClosing()
{
    if (!CurrentScraper)
        return;
    CurrentScraper->Terminate();
    CurrentScraper->AbortRequest();
    QEventLoop wait;
    FClosingWait = &wait;
    QTimer::singleShot(ClosingWaitMs, &wait, &QEventLoop::quit);
    wait.exec(QEventLoop::ExcludeUserInputEvents);
    FClosingWait = nullptr;
}
