#include "worker/LogLine.h"

#include <QLocale>

namespace {
// The long time format without its time-zone name ("t" to "tttt", bracketed or not) and
// the blank that separates it, so a line reads "23:10:37" rather than "23:10:37 MSK".
// Quoted literal text is copied as it stands.
QString WithoutTimeZone(const QString& format)
{
    QString result;
    bool inQuotes = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == u'\'')
            inQuotes = !inQuotes;
        if (inQuotes || c != u't') {
            result += c;
            continue;
        }
        while (i + 1 < format.size() && format[i + 1] == u't')
            ++i;
        if (result.endsWith(u'(') && i + 1 < format.size() && format[i + 1] == u')') {
            result.chop(1);
            ++i;
        }
        if (result.endsWith(u' '))
            result.chop(1);
        else if (i + 1 < format.size() && format[i + 1] == u' ')
            ++i;
    }
    return result.trimmed();
}
} // namespace

QString LogLine(const QString& message, const QDateTime& at)
{
    const QLocale locale = QLocale::system();
    QString stamp = locale.toString(at.date(), QLocale::ShortFormat);
    const QTime time = at.time();
    if (time.hour() != 0 || time.minute() != 0 || time.second() != 0)
        stamp +=
            u' ' + locale.toString(time, WithoutTimeZone(locale.timeFormat(QLocale::LongFormat)));
    return stamp + QStringLiteral(": ") + message;
}
