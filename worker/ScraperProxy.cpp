/*
 * Loads proxy.txt into the rotation list and moves through it one entry per attempt, writing the
 * chosen entry into the client's proxy fields. ChooseProxy steps the index forward before each
 * attempt and wraps to the start. DropProxy removes the entry that just failed and steps the index
 * back, so the next choice is normally the entry that followed it. With an empty list no proxy is
 * set and the client connects directly.
 */
#include "platform/ProgramFolder.h"
#include "worker/ProxyEntry.h"
#include "worker/uScraper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

void TScraper::LoadProxyList(bool useProxies)
{
    const QString path = ProgramFolder() + QStringLiteral("/proxy.txt");
    // With proxies switched off or no file, the list stays empty as SetUp left it, and every
    // request goes direct.
    if (!useProxies || !QFileInfo(path).isFile())
        return;
    QFile file(path);
    // The thrown error reaches Execute's handler, so the run ends before any line is looked up.
    const auto fail = [&](const char* what) {
        throw std::runtime_error(
            QStringLiteral("Cannot %1 file \"%2\". %3.")
                .arg(QLatin1String(what), QDir::toNativeSeparators(path), file.errorString())
                .toStdString());
    };
    if (!file.open(QIODevice::ReadOnly))
        fail("open");
    const QByteArray bytes = file.readAll();
    // readAll returns whatever it got without failing, so the read is checked through the file's
    // error state.
    if (file.error() != QFileDevice::NoError)
        fail("read");
    FProxyList = DecodeProxyList(bytes);
}

void TScraper::ChooseProxy()
{
    if (FProxyList.isEmpty())
        return;
    localhttp->Timeout = 60;
    // SetUp starts the index at -1, so the first choice is entry 0.
    ++FProxyIndex;
    if (FProxyIndex >= FProxyList.size())
        FProxyIndex = 0;
    const QString& entry = FProxyList.at(FProxyIndex);
    // A blank line in the file changes nothing: before any entry has been set, this means a direct
    // connection.
    if (entry.isEmpty())
        return; // the client keeps the settings of the entry before
    const TProxyEntry proxy = ParseProxyEntry(entry);
    localhttp->Proxy = proxy.Host;
    localhttp->ProxyPort = proxy.Port;
    localhttp->ProxyUsername = proxy.User;
    localhttp->ProxyPassword = proxy.Password;
    // Basic authentication is used only when the entry names a user.
    localhttp->ProxyAuth = proxy.User.isEmpty() ? httpAuthNone : httpAuthBasic;
    QString message =
        QStringLiteral("Используем прокси ") + proxy.Host + QLatin1Char(':') + proxy.Port;
    // The user name shows only its first character, the password nothing.
    if (!proxy.User.isEmpty())
        message +=
            QStringLiteral(", login ") + proxy.User.left(1) + QStringLiteral("***', password ***");
    Log(message);
}

void TScraper::DropProxy()
{
    // For example, if B in [A, B, C] fails, the list becomes [A, C] and the index 0, so C comes
    // next. If A fails, the clamp to 0 makes the next choice C, and B waits for the wrap.
    if (!FProxyList.isEmpty() && FProxyIndex >= 0 && FProxyIndex < FProxyList.size())
        FProxyList.removeAt(FProxyIndex);
    if (--FProxyIndex < 0)
        FProxyIndex = 0;
    // With no proxy left, the next attempt goes direct. The user name and password are not
    // cleared, but authentication is switched off.
    localhttp->Proxy.clear();
    localhttp->ProxyPort.clear();
    localhttp->ProxyAuth = httpAuthNone;
}
