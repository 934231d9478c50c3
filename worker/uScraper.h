#pragma once

#include "platform/TSslHttpCli.h"
#include "platform/TThread.h"
#include "worker/LookupReply.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QAbstractButton;
class QBuffer;
class QPlainTextEdit;
class QRadioButton;
class QSpinBox;
class TJvGradientProgressBar;

// One run over the phone list on a thread of its own. It touches the
// window's controls only through Synchronize, and releases itself after its
// end notice.
class TScraper : public TThread
{
public:
    TScraper();
    ~TScraper() override;

    // Handed over by the window before Start; not owned.
    QStringList* Data_OrigPhone = nullptr;
    QStringList* Data_RegionA1 = nullptr; // region
    QStringList* Data_RegionA2 = nullptr; // time-zone region
    QStringList* Data_RegionB1 = nullptr; // operator
    QStringList* Data_RegionB2 = nullptr; // UTC offset
    QPlainTextEdit* LogsMemo = nullptr;
    QPlainTextEdit* PhonesMemo = nullptr;
    QPlainTextEdit* ResultsMemo = nullptr;
    QSpinBox* IntervalSpinEdit = nullptr;
    TJvGradientProgressBar* ProgressBar = nullptr;
    QAbstractButton* StartButton = nullptr;
    QAbstractButton* ExcelButton = nullptr;
    QRadioButton* UseNoProxyRadioButton = nullptr;
    QRadioButton* UseProxyRadioButton = nullptr;

    // The end notice: runs on the window's thread as the run's last act.
    std::function<void()> OnEndNotice;

    bool PauseRequested() const { return FPauseRequested.load(); }
    // Takes effect at the next pause point; wakes a paused worker at once.
    void SetPauseRequested(bool paused);
    // Closing the window: ends a request under way instead of waiting for it.
    void AbortRequest();

protected:
    void Execute() override;

private:
    // Run steps, in uScraper.cpp.
    void SetUp();
    void RunLines();
    void ProcessLine(const QString& line);
    void CleanUp();
    void ReportFailure(const QString& message);
    void PausePoint();
    void Log(const QString& message); // LogMessageText := message, then AppendLog

    // Operations run on the window's thread through Synchronize.
    void SetRunUiState();
    void AppendLog();
    void ReportResult();
    void UpdateProgress();
    void SaveRunLog(const QString& fileName);
    void EnableIdleControls();

    // The lookup, in ScraperLookup.cpp.
    void CreateClient();
    void SendLookup(const QString& number);
    TReplyValues ReadLookupReply();

    // The attempts for one number, in ScraperAttempts.cpp.
    TReplyValues LookUpNumber(const QString& number, qint64 intervalMs);
    void PacingWait(qint64 intervalMs);
    void RetryWait();

    // Proxy rotation, in ScraperProxy.cpp.
    void LoadProxyList(bool useProxies);
    void ChooseProxy();
    void DropProxy();

    std::unique_ptr<TSslHttpCli> localhttp;
    std::unique_ptr<TSslContext> sslcontext;
    std::unique_ptr<QBuffer> FRcvdStream;
    QString result;
    QString LogMessageText;
    bool CursorHourGlass = false;
    qint32 ProgressBarPosition = 0;
    qint32 ProgressBarMax = 0;
    std::atomic<bool> FPauseRequested{false};

    quint32 FLastSuccessTick = 0;
    QStringList FProxyList;
    int FProxyIndex = -1;
    QString FLookupEndpoint;
    std::atomic<bool> FAbortRequested{false};
};
