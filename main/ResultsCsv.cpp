#include "main/ResultsCsv.h"

#include "platform/CodePage.h"

#include <QIODevice>

namespace {
// Spreadsheets read a cell that starts with one of these as a formula. Numbers and UTC
// offsets ("+79119240107", "-05:00") start with them too and hold nothing that could
// call a function, so they are left as they are.
bool LooksLikeFormula(const QString& value)
{
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    static const QString harmless = QStringLiteral(" +-().,:");
    if (value.isEmpty() || !formulaStarts.contains(value.front()))
        return false;
    for (const QChar c : value) {
        if (!(c >= u'0' && c <= u'9') && !harmless.contains(c))
            return true;
    }
    return false;
}

QString CsvField(const QString& value)
{
    QString text = value;
    text.replace(u'"', QStringLiteral("\"\""));
    if (LooksLikeFormula(value))
        text.prepend(u'\'');
    return u'"' + text + u'"';
}

bool WriteLine(QIODevice& out, const QStringList& values)
{
    QStringList fields;
    for (const QString& value : values)
        fields << CsvField(value);
    const QByteArray line = ToCp1251(fields.join(u';') + QStringLiteral("\r\n"));
    return out.write(line) == line.size();
}
} // namespace

bool WriteResultsCsv(QIODevice& out, const QStringList& phone, const QStringList& op,
                     const QStringList& region, const QStringList& tzRegion, const QStringList& utc)
{
    if (!WriteLine(out,
                   {QStringLiteral("Телефон"), QStringLiteral("Оператор"),
                    QStringLiteral("Регион1"), QStringLiteral("Регион2"), QStringLiteral("UTC")}))
        return false;
    for (qsizetype i = 0; i < phone.size(); ++i) {
        if (!WriteLine(out,
                       {phone[i], op.value(i), region.value(i), tzRegion.value(i), utc.value(i)}))
            return false;
    }
    return true;
}
