#include "worker/LookupReply.h"

#include "worker/TextFunctions.h"

namespace {
QString RestOfLine(const QString& body, const QString& marker)
{
    return ExtractBetween(body, marker, QStringLiteral("\n"));
}
} // namespace

TReplyValues ExtractReplyValues(const QString& body)
{
    TReplyValues values;
    // Double quotes in the operator would break the quoting of the results file's fields.
    values.Operator = RestOfLine(body, QStringLiteral("operator: ")).replace(u'"', u'\'');
    values.TimezoneUtc = RestOfLine(body, QStringLiteral("timezoneUtc: "));
    values.Region = RestOfLine(body, QStringLiteral("region: "));
    values.TimezoneRegion = RestOfLine(body, QStringLiteral("timezoneRegion: "));
    return values;
}
