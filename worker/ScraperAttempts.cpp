#include "platform/TickCount.h"
#include "worker/FailureClass.h"
#include "worker/RunStopped.h"
#include "worker/uScraper.h"

#include <chrono>

namespace {
constexpr quint32 RetryWaitMs = 1000;

std::chrono::steady_clock::time_point InMs(qint64 ms)
{
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
}
} // namespace

TReplyValues TScraper::LookUpNumber(const QString& number, qint64 intervalMs)
{
    for (;;) {
        ChooseProxy(); // a failure here ends the run, not just the attempt
        try {
            PacingWait(intervalMs);
            if (Terminated())
                throw TRunStopped{};
            SendLookup(number);
            if (Terminated())
                throw TRunStopped{}; // the reply of a stopped run is dropped
            FLastSuccessTick = GetTickCount();
            return ReadLookupReply();
        } catch (const std::exception& failure) {
            const QString message = QString::fromUtf8(failure.what());
            if (!IsConnectionFailure(message, localhttp->ReasonPhrase)) {
                result = QStringLiteral("ERROR ") + number + QStringLiteral(": ") + message;
                Synchronize([this] { ReportResult(); });
                return {};
            }
            // Only connection failures are retried, without limit: a
            // refused or silent host may come back, or the next proxy may work.
            Log(QStringLiteral("не удалось подключение: ") + message);
            RetryWait();
            DropProxy();
        }
    }
}

void TScraper::PacingWait(qint64 intervalMs)
{
    // Only a success sets the last-success time, so the interval separates a
    // successful request from the next one; the counter's wrap does no harm.
    for (;;) {
        if (Terminated())
            return;
        if (PauseRequested()) {
            PausePoint();
            continue;
        }
        const quint32 elapsed = GetTickCount() - FLastSuccessTick;
        if (elapsed >= intervalMs)
            return;
        WaitUntil(InMs(intervalMs - elapsed), [this] { return Terminated() || PauseRequested(); });
    }
}

void TScraper::RetryWait()
{
    const quint32 start = GetTickCount();
    for (;;) {
        const quint32 elapsed = GetTickCount() - start;
        if (elapsed >= RetryWaitMs || Terminated())
            return;
        if (PauseRequested()) {
            PausePoint();
            continue;
        }
        localhttp->CtrlSocket.MessagePump();
        WaitUntil(InMs(RetryWaitMs - elapsed), [this] { return Terminated() || PauseRequested(); });
    }
}
