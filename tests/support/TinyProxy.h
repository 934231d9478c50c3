#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A real HTTP proxy for tests: tinyproxy on a free 127.0.0.1 port, asking
// for Basic authentication. Its configuration cannot hold a password with ":".
class TTinyProxy
{
public:
    TTinyProxy(const QString& user, const QString& password);
    ~TTinyProxy();

    // False when tinyproxy did not start listening; ErrorText says why.
    bool Started() const { return FStarted; }
    QString ErrorText() const { return FErrorText; }
    quint16 Port() const { return FPort; }

private:
    QTemporaryDir FFolder;
    QProcess FProcess;
    quint16 FPort = 0;
    bool FStarted = false;
    QString FErrorText;
};
