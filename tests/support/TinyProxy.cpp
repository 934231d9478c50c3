#include "TinyProxy.h"

#include "TestHttpServer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// One connect attempt to the loopback port; success means something is listening there.
bool Accepts(quint16 port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected =
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}
} // namespace

TTinyProxy::TTinyProxy(const QString& user, const QString& password)
{
    // A port just bound and released, so it is free for tinyproxy unless another process takes it
    // first.
    FPort = TTestHttpServer::RefusedPort();
    const QString configPath = FFolder.filePath(QStringLiteral("tinyproxy.conf"));
    QFile config(configPath);
    if (!config.open(QIODevice::WriteOnly)) {
        FErrorText = config.errorString();
        return;
    }
    config.write(QStringLiteral("Port %1\nListen 127.0.0.1\nTimeout 60\nMaxClients 20\n"
                                "LogLevel Error\nBasicAuth %2 %3\n")
                     .arg(FPort)
                     .arg(user, password)
                     .toUtf8());
    config.close();
    FProcess.setProcessChannelMode(QProcess::MergedChannels);
    // -d keeps tinyproxy in the foreground, so QProcess can track and terminate it.
    FProcess.start(QStringLiteral("tinyproxy"),
                   {QStringLiteral("-d"), QStringLiteral("-c"), configPath});
    if (!FProcess.waitForStarted(5000)) {
        FErrorText = FProcess.errorString();
        return;
    }
    QDeadlineTimer deadline(5000);
    // Probes every 20 ms for up to 5 s and stops early if tinyproxy exits. On failure ErrorText
    // holds what it printed.
    while (!deadline.hasExpired() && FProcess.state() == QProcess::Running) {
        if (Accepts(FPort)) {
            FStarted = true;
            return;
        }
        QThread::msleep(20);
    }
    FErrorText = QString::fromLocal8Bit(FProcess.readAll());
}

TTinyProxy::~TTinyProxy()
{
    if (FProcess.state() != QProcess::NotRunning) {
        // Terminate first; kill only when it has not exited after 3 s.
        FProcess.terminate();
        if (!FProcess.waitForFinished(3000))
            FProcess.kill();
        FProcess.waitForFinished(3000);
    }
}
