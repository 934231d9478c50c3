#include "worker/TextFunctions.h"

#include <QByteArray>
#include <QIODevice>

QString StreamToText(QIODevice* stream, qint64 count)
{
    if (stream == nullptr)
        return {};
    const qint64 size = stream->size();
    if (count <= 0 || count > size)
        count = size;
    stream->seek(0);
    // fromUtf8 puts U+FFFD in place of every malformed sequence, so decoding never fails.
    return QString::fromUtf8(stream->read(count));
}

QString ExtractBetween(const QString& text, const QString& startMarker, const QString& endMarker)
{
    // An empty marker is never "found", as a plain position search would report it.
    if (startMarker.isEmpty() || endMarker.isEmpty())
        return {};
    const qsizetype start = text.indexOf(startMarker);
    if (start < 0)
        return {};
    const qsizetype from = start + startMarker.size();
    const qsizetype end = text.indexOf(endMarker, from);
    if (end < 0)
        return {};
    return text.mid(from, end - from);
}

QString PercentEncodeNumber(const QString& number)
{
    // The service expects the unreserved marks escaped too: only letters and digits go as they are.
    return QString::fromLatin1(number.toUtf8().toPercentEncoding(QByteArray(), "-._~"));
}
