#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// One entry of proxy.txt, [user[:password]@]host[:port], nothing trimmed.
struct TProxyEntry
{
    QString Host;
    QString Port;
    QString User;
    QString Password;
};

TProxyEntry ParseProxyEntry(const QString& entry);

// The entries of proxy.txt's bytes: encoding by byte-order mark (UTF-8,
// UTF-16 LE/BE), else UTF-8 when valid, else CP1251; lines split at CR LF,
// LF and CR; a break at the very end adds no entry; a NUL ends the text.
QStringList DecodeProxyList(const QByteArray& bytes);
