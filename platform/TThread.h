#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

// A worker thread that releases itself once Execute has returned.
class TThread
{
public:
    TThread();
    virtual ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // Runs Execute on a new thread; call once. The object deletes itself
    // when Execute returns, so the caller must not touch it afterwards
    // unless it knows the run has not ended.
    void Start();
    // Asks Execute to stop and wakes it from any wait; never blocks.
    void Terminate();
    bool Terminated() const { return FTerminated.load(); }

    // Threads started and not yet released; shutdown waits for 0.
    static int LiveCount();
    // Waits, processing the calling thread's events, until LiveCount is 0
    // or the timeout has passed; true when it reached 0.
    static bool WaitForAllReleased(int timeoutMs);

protected:
    virtual void Execute() = 0;

    // Runs operation on the application's main (window) thread and blocks
    // until it has finished; an exception it throws is rethrown here.
    void Synchronize(const std::function<void()>& operation);

    // Sleeps until wakeWhen() holds or the deadline passes; Terminate and
    // Wake make it check again at once.
    void WaitUntil(std::chrono::steady_clock::time_point deadline,
                   const std::function<bool()>& wakeWhen);
    void Wait(const std::function<bool()>& wakeWhen);
    // Call after changing any state that a waiting Execute tests.
    void Wake();

private:
    std::atomic<bool> FTerminated{false};
    std::mutex FWaitMutex;
    std::condition_variable FWakeUp;
};
