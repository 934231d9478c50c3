#include "main/uMain.h"
#include "platform/TThread.h"

#include <QApplication>

#include <curl/curl.h>

namespace {
// After the window has closed, the longest wait for a run that is still
// winding down to release itself.
constexpr int ShutdownWaitMs = 5000;
} // namespace

int main(int argc, char* argv[])
{
    // Once, before any thread that might use libcurl or OpenSSL exists: its
    // global set-up is not thread-safe.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    int exitCode = 0;
    {
        QApplication app(argc, argv);
        QApplication::setApplicationName(QStringLiteral("Kalvitra"));
        QApplication::setApplicationDisplayName(QStringLiteral("Kalvitra"));

        TMainForm MainForm;
        MainForm.show();
        exitCode = QApplication::exec();
        // The window waits for a run's end when it closes; a run that
        // outlasted that wait still reaches the window, which lives on here.
        TThread::WaitForAllReleased(ShutdownWaitMs);
    }
    curl_global_cleanup();
    return exitCode;
}
