#include "platform/TThread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaObject>
#include <QThread>

#include <exception>
#include <thread>

namespace {
std::atomic<int> LiveThreads{0};
}

TThread::TThread() = default;

TThread::~TThread() = default;

void TThread::Start()
{
    ++LiveThreads;
    std::thread([this] {
        Execute();
        delete this;
        --LiveThreads;
    }).detach();
}

void TThread::Terminate()
{
    FTerminated.store(true);
    Wake();
}

int TThread::LiveCount()
{
    return LiveThreads.load();
}

bool TThread::WaitForAllReleased(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (LiveThreads.load() > 0 && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return LiveThreads.load() == 0;
}

void TThread::Synchronize(const std::function<void()>& operation)
{
    // The window's thread owns every control; the worker blocks until its
    // operation has run there, and a failure comes back to the caller.
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&] {
            try {
                operation();
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (failure)
        std::rethrow_exception(failure);
}

void TThread::WaitUntil(std::chrono::steady_clock::time_point deadline,
                        const std::function<bool()>& wakeWhen)
{
    std::unique_lock lock(FWaitMutex);
    FWakeUp.wait_until(lock, deadline, wakeWhen);
}

void TThread::Wait(const std::function<bool()>& wakeWhen)
{
    std::unique_lock lock(FWaitMutex);
    FWakeUp.wait(lock, wakeWhen);
}

void TThread::Wake()
{
    // Taking the lock orders the change before a waiter's next test of it,
    // so no wake-up is lost between its test and its sleep.
    {
        std::lock_guard lock(FWaitMutex);
    }
    FWakeUp.notify_all();
}
