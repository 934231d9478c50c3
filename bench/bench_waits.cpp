// How promptly the worker acts when a wait ends: the lateness of each
// request after its interval ran out, and how long a stop takes to end a
// run from each of the waits. Prints figures; never fails on time.
#include "TestHttpServer.h"
#include "WorkerRig.h"
#include "platform/TThread.h"
#include "worker/uScraper.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <curl/curl.h>

#include <algorithm>
#include <cstdio>

namespace {
// Runs a real event loop, so that the worker's bridged operations are served
// at once (QTest's waits sleep between rounds of events).
bool RunUntil(const std::function<bool()>& condition, int timeoutMs = 30000)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    poll.start(1);
    loop.exec();
    return condition();
}

void Print(const char* what, QList<double> ms)
{
    std::sort(ms.begin(), ms.end());
    std::printf("%-44s n=%-3lld median %7.2f ms   worst %7.2f ms\n", what, (long long)ms.size(),
                ms[ms.size() / 2], ms.last());
}

TScriptedReply Ok()
{
    TScriptedReply reply;
    reply.Body = "operator: X\n";
    return reply;
}

// Request starts after the interval: the gap between arrivals less the interval.
QList<double> PacingLateness(int requests)
{
    TTestHttpServer server;
    server.SetDefaultReply(Ok());
    TWorkerRig rig;
    rig.WriteSettings(server.Url());
    QStringList phones;
    for (int i = 0; i < requests; ++i)
        phones << QString::number(i + 1);
    rig.SetPhones(phones);
    rig.IntervalSpinEdit.setValue(1);
    rig.Start();
    RunUntil([&] { return !rig.Running(); }, requests * 2000 + 10000);
    const QList<TRecordedRequest> recorded = server.Requests();
    QList<double> lateness;
    for (int i = 1; i < recorded.size(); ++i)
        lateness << double(recorded[i].ArrivalMs - recorded[i - 1].ArrivalMs - 1000);
    return lateness;
}

enum class TWaitKind
{
    Pacing,
    Retry,
    Pause
};

// From Terminate to the worker's release, with the worker in the given wait.
double StopLatency(TWaitKind kind)
{
    TTestHttpServer server;
    server.SetDefaultReply(Ok());
    TWorkerRig rig;
    rig.WriteSettings(
        kind == TWaitKind::Retry
            ? QStringLiteral("http://127.0.0.1:%1").arg(TTestHttpServer::RefusedPort())
            : server.Url());
    rig.SetPhones({"1", "2"});
    rig.IntervalSpinEdit.setValue(30);
    TScraper* scraper = rig.Start();
    if (kind == TWaitKind::Retry)
        RunUntil([&] { return rig.LogMessages().filter("не удалось подключение").size() == 1; });
    else
        RunUntil([&] { return rig.ResultRows().size() == 2; });
    QTest::qWait(50);
    if (kind == TWaitKind::Pause) {
        scraper->SetPauseRequested(true);
        QTest::qWait(50);
    }
    QElapsedTimer stopping;
    double endNoticeMs = -1;
    const std::function<void()> endNotice = scraper->OnEndNotice;
    scraper->OnEndNotice = [&] {
        endNoticeMs = stopping.nsecsElapsed() / 1e6;
        endNotice();
    };
    stopping.start();
    scraper->Terminate();
    RunUntil([&] { return !rig.Running(); });
    rig.WaitForEnd();
    return endNoticeMs;
}
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 10;

    Print("request start after the interval ran out", PacingLateness(runs + 1));
    const std::pair<const char*, TWaitKind> waits[] = {
        {"stop acted on, from the pacing wait", TWaitKind::Pacing},
        {"stop acted on, from the one-second wait", TWaitKind::Retry},
        {"stop acted on, from a pause", TWaitKind::Pause},
    };
    for (const auto& [what, kind] : waits) {
        QList<double> latencies;
        for (int i = 0; i < runs; ++i)
            latencies << StopLatency(kind);
        Print(what, latencies);
    }
    std::printf("(a stop's figure runs to the end notice: clean-up, finish state, run log file)\n");
    curl_global_cleanup();
    return 0;
}
