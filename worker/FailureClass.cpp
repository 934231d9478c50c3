#include "worker/FailureClass.h"

namespace {
// Only A to Z: the markers are ASCII, and a locale-aware lower-casing could change other letters.
QString AsciiLower(const QString& text)
{
    QString lower = text;
    for (QChar& c : lower) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + ('a' - 'A'));
    }
    return lower;
}
} // namespace

bool IsConnectionFailure(const QString& message, const QString& reasonPhrase)
{
    const QString lower = AsciiLower(message);
    return lower.contains(QLatin1String("socket")) || lower.contains(QLatin1String("#10061")) ||
           lower.contains(QLatin1String("#10060")) ||
           message == QLatin1String("Service Unavailable") ||
           reasonPhrase == QLatin1String("Request aborted on timeout");
}
