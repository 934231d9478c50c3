#include "worker/ProxyEntry.h"

#include "platform/CodePage.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace {
// Splits at the first separator; the second part is empty when there is none.
std::pair<QString, QString> SplitAtFirst(const QString& text, QChar separator)
{
    const qsizetype at = text.indexOf(separator);
    if (at < 0)
        return {text, QString()};
    return {text.left(at), text.mid(at + 1)};
}

QString Decode(QStringConverter::Encoding encoding, QByteArrayView bytes)
{
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    return decoder.decode(bytes);
}

QString DecodeText(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return Decode(QStringConverter::Utf8, QByteArrayView(bytes).sliced(3));
    if (bytes.startsWith("\xFF\xFE"))
        return Decode(QStringConverter::Utf16LE, QByteArrayView(bytes).sliced(2));
    if (bytes.startsWith("\xFE\xFF"))
        return Decode(QStringConverter::Utf16BE, QByteArrayView(bytes).sliced(2));
    // Without a mark the file was saved by a Unicode editor or by one in the Cyrillic
    // code page; only the first gives valid UTF-8 for text with letters beyond ASCII.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? FromCp1251(bytes) : text;
}
} // namespace

TProxyEntry ParseProxyEntry(const QString& entry)
{
    QString userPart;
    QString hostPart = entry;
    if (entry.contains(u'@'))
        std::tie(userPart, hostPart) = SplitAtFirst(entry, u'@');

    TProxyEntry parsed;
    std::tie(parsed.Host, parsed.Port) = SplitAtFirst(hostPart, u':');
    std::tie(parsed.User, parsed.Password) = SplitAtFirst(userPart, u':');
    return parsed;
}

QStringList DecodeProxyList(const QByteArray& bytes)
{
    QString text = DecodeText(bytes);
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0)
        text.truncate(nul);
    if (text.isEmpty())
        return {};

    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = text.split(lineBreak);
    // The break that ends the last line opens no further entry.
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}
