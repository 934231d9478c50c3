/*
 * Runs one pass over the phone list on the worker thread. Execute calls SetUp, RunLines and
 * CleanUp in that order, then sends the end notice. Each line is normalised, looked up, appended
 * to the five data lists and shown as a tab-separated row. Controls are touched only in the
 * window-thread operations below, reached through Synchronize. Values cross between the threads in
 * members such as result, LogMessageText and the progress counters, which are always set before
 * the Synchronize call that reads them.
 */
#include "worker/uScraper.h"

#include "platform/CodePage.h"
#include "platform/MemoLines.h"
#include "platform/ProgramFolder.h"
#include "platform/TJvGradientProgressBar.h"
#include "platform/TickCount.h"
#include "worker/LogLine.h"
#include "worker/PhoneLine.h"
#include "worker/RunStopped.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>

namespace {
// A run takes at most this many lines; RunLines also trims the phone view to them.
constexpr int MaxLinesPerRun = 10;

QString MessageOf(const std::exception& failure)
{
    return QString::fromUtf8(failure.what());
}
} // namespace

TScraper::TScraper() = default;

TScraper::~TScraper() = default;

void TScraper::SetPauseRequested(bool paused)
{
    FPauseRequested.store(paused);
    // The store comes first, so a worker that is woken while waiting sees the new value.
    Wake();
}

void TScraper::AbortRequest()
{
    FAbortRequested.store(true);
}

void TScraper::Execute()
{
    try {
        // A failure in SetUp, such as an unreadable proxy file, skips RunLines.
        SetUp();
        RunLines();
    } catch (const std::exception& failure) {
        // Only the set-up gets here; the guarded part handles its own failures.
        ReportFailure(MessageOf(failure));
    }
    // Reached after success and failure alike, so the client is released and the window leaves its
    // running state before the end notice.
    CleanUp();
    try {
        Synchronize([this] {
            if (OnEndNotice)
                OnEndNotice();
        });
    } catch (const std::exception&) {
        // The window has learnt what it could; the worker still releases itself.
    }
}

void TScraper::SetUp()
{
    // True selects the running branch of SetRunUiState; CleanUp's false selects the idle branch.
    CursorHourGlass = true;
    Synchronize([this] { SetRunUiState(); });
    CreateClient();
    // Clearing these makes the five lists hold only this run, one entry per processed line at the
    // same index.
    for (QStringList* column :
         {Data_OrigPhone, Data_RegionA1, Data_RegionA2, Data_RegionB1, Data_RegionB2})
        column->clear();
    Synchronize([this] { ResultsMemo->clear(); });
    // Zero makes the first request's elapsed time the whole tick count, so it normally goes out
    // without waiting.
    FLastSuccessTick = 0;
    FProxyList.clear();
    FProxyIndex = -1;
    bool useProxies = false;
    // The radio button is read on the window's thread into the local, which LoadProxyList then
    // uses.
    Synchronize([&] { useProxies = UseProxyRadioButton->isChecked(); });
    LoadProxyList(useProxies);
}

void TScraper::RunLines()
{
    // A stop before the run begins skips even the header row.
    if (Terminated())
        return;
    try {
        Log(QStringLiteral("Запускаем сбор данных по списку телефонов"));
        QStringList lines;
        Synchronize([&] {
            // The cap changes the phone view for good: the user sees what runs.
            KeepFirstMemoLines(*PhonesMemo, MaxLinesPerRun);
            lines = MemoLines(*PhonesMemo).mid(0, MaxLinesPerRun);
        });
        ProgressBarPosition = 0;
        ProgressBarMax = lines.size();
        Synchronize([this] { UpdateProgress(); });
        Synchronize([this] {
            ResultsMemo->appendPlainText(
                QStringLiteral("Телефон\tОператор\tРегион1\tРегион2\tUTC"));
        });
        // A std::exception leaving ProcessLine ends the remaining lines and is reported with the
        // "ERROR_" prefix.
        for (const QString& line : lines)
            ProcessLine(line);
        // "ok" holds no "ERROR", so ReportResult logs the completion message.
        result = QStringLiteral("ok");
        Synchronize([this] { ReportResult(); });
    } catch (const TRunStopped&) {
        return; // a stop skips the final status and the progress reset
    } catch (const std::exception& failure) {
        result = QStringLiteral("ERROR_") + MessageOf(failure);
        Synchronize([this] { ReportResult(); });
    }
    ProgressBarPosition = 0;
    Synchronize([this] { UpdateProgress(); });
}

void TScraper::ProcessLine(const QString& line)
{
    // A pause requested during the previous line takes effect here, before the next number.
    PausePoint();
    const QString number = NormalisePhoneLine(line);
    ++ProgressBarPosition;
    Synchronize([this] { UpdateProgress(); });
    qint64 intervalMs = 0;
    // The interval is read again for every line, so a change during a run applies to the next
    // number: 3 seconds gives 3000 ms.
    Synchronize([&] { intervalMs = qint64(IntervalSpinEdit->value()) * 1000; });
    TReplyValues values;
    // An empty number skips the lookup, yet its row is still appended with empty values so the
    // lists stay aligned.
    if (!number.isEmpty())
        values = LookUpNumber(number, intervalMs);
    Data_OrigPhone->append(number);
    Data_RegionA1->append(values.Region);
    Data_RegionA2->append(values.TimezoneRegion);
    Data_RegionB1->append(values.Operator);
    Data_RegionB2->append(values.TimezoneUtc);
    const QString row = QStringList{number, values.Operator, values.Region, values.TimezoneRegion,
                                    values.TimezoneUtc}
                            .join(QLatin1Char('\t'));
    Synchronize([&] { ResultsMemo->appendPlainText(row); });
}

void TScraper::CleanUp()
{
    // Released on the worker thread before the idle state is shown.
    sslcontext.reset();
    FRcvdStream.reset();
    localhttp.reset();
    CursorHourGlass = false;
    try {
        Synchronize([this] { SetRunUiState(); });
    } catch (const std::exception& failure) {
        ReportFailure(MessageOf(failure));
    }
    FProxyList.clear();
}

void TScraper::ReportFailure(const QString& message)
{
    // A failure outside the guarded part must still reach the user and must
    // not leave the window in its running state.
    result = QStringLiteral("ERROR_") + message;
    try {
        // Controls are re-enabled only if the running state had disabled them.
        Synchronize([this] {
            ReportResult();
            if (!StartButton->isEnabled())
                EnableIdleControls();
        });
    } catch (const std::exception&) {
    }
}

void TScraper::PausePoint()
{
    // Returns on termination too; the caller's own stop check then ends the run.
    Wait([this] { return !PauseRequested() || Terminated(); });
}

void TScraper::Log(const QString& message)
{
    // AppendLog reads this on the window's thread.
    LogMessageText = message;
    Synchronize([this] { AppendLog(); });
}

// ---- Operations on the window's thread -------------------------------------

void TScraper::SetRunUiState()
{
    if (CursorHourGlass) {
        LogsMemo->clear();
        LogsMemo->appendPlainText(LogLine(QStringLiteral("Начинаем работу.")));
        for (QWidget* control :
             std::initializer_list<QWidget*>{PhonesMemo, ResultsMemo, StartButton, ExcelButton,
                                             UseProxyRadioButton, UseNoProxyRadioButton})
            control->setEnabled(false);
        return;
    }
    // The tick count cast to qint32 can be negative: 3000000000 ms gives "log--1294967296.txt".
    const QString fileName = QStringLiteral("log-%1.txt").arg(qint32(GetTickCount()));
    // This line is appended before saving, so the file contains it.
    LogsMemo->appendPlainText(
        LogLine(QStringLiteral("Работа завершена, лог записан в ") + fileName));
    QString saveFailure;
    try {
        // A failed save is caught so the controls are still enabled. Its message is logged after
        // the save, so it is not in the file.
        SaveRunLog(fileName);
    } catch (const std::exception& failure) {
        saveFailure = MessageOf(failure);
    }
    EnableIdleControls();
    if (!saveFailure.isEmpty())
        LogsMemo->appendPlainText(LogLine(QStringLiteral("Ошибка: ERROR_") + saveFailure));
    LogsMemo->appendPlainText(QString());
    LogsMemo->appendPlainText(QStringLiteral(
        "Скопируйте результаты и вставьте в Excel из буфера, либо нажмите кнопку <В Excel> для "
        "выгрузки в файл."));
    // The results are selected so they can be copied at once, as the hint above suggests.
    ResultsMemo->setFocus(Qt::OtherFocusReason);
    ResultsMemo->selectAll();
}

void TScraper::EnableIdleControls()
{
    for (QWidget* control :
         std::initializer_list<QWidget*>{PhonesMemo, ResultsMemo, StartButton, ExcelButton,
                                         UseProxyRadioButton, UseNoProxyRadioButton})
        control->setEnabled(true);
}

void TScraper::SaveRunLog(const QString& fileName)
{
    QByteArray content;
    for (const QString& line : MemoLines(*LogsMemo))
        content += ToCp1251(line) + "\r\n";
    const QString path = ProgramFolder() + QLatin1Char('/') + fileName;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error(QStringLiteral("Cannot create file \"%1\". %2.")
                                     .arg(QDir::toNativeSeparators(path), file.errorString())
                                     .toStdString());
    // A short write or a failed flush counts as a write failure.
    if (file.write(content) != content.size() || !file.flush())
        throw std::runtime_error(QStringLiteral("Cannot write file \"%1\". %2.")
                                     .arg(QDir::toNativeSeparators(path), file.errorString())
                                     .toStdString());
}

void TScraper::AppendLog()
{
    LogsMemo->appendPlainText(LogLine(LogMessageText));
}

void TScraper::ReportResult()
{
    // Both the "ERROR_" and "ERROR " prefixes match, so every failure is logged as an error.
    LogsMemo->appendPlainText(LogLine(result.contains(QLatin1String("ERROR"))
                                          ? QStringLiteral("Ошибка: ") + result
                                          : QStringLiteral("Сбор данных завершен")));
}

void TScraper::UpdateProgress()
{
    ProgressBar->SetMax(ProgressBarMax);
    ProgressBar->SetPosition(ProgressBarPosition);
    // The hint shows the values the bar reports back: position 3 of 10 gives "3 из 10, осталось
    // 7".
    const int max = ProgressBar->Max();
    const int position = ProgressBar->Position();
    ProgressBar->SetHint(
        QStringLiteral("%1 из %2, осталось %3").arg(position).arg(max).arg(max - position));
    ProgressBar->SetShowHint(true);
    // Paint the bar now rather than processing every pending event: a close
    // event handled in here would wait for this very worker.
    ProgressBar->repaint();
}
