#include "worker/PhoneLine.h"

namespace {
QString TrimControlsAndBlanks(const QString& line)
{
    qsizetype first = 0;
    qsizetype last = line.size();
    while (first < last && line[first].unicode() <= 32)
        ++first;
    while (last > first && line[last - 1].unicode() <= 32)
        --last;
    return line.mid(first, last - first);
}

QString CutAtFirstComma(const QString& text)
{
    const qsizetype comma = text.indexOf(u',');
    return comma < 0 ? text : text.left(comma);
}
} // namespace

QString NormalisePhoneLine(const QString& line)
{
    const QString trimmed = TrimControlsAndBlanks(line);
    const qsizetype comma = trimmed.indexOf(u',');
    if (comma < 0)
        return trimmed;
    // A line such as "Name, +7 911 ..." holds its international number after the comma;
    // without a plus sign after it, the number is what stands before the comma.
    const qsizetype plus = trimmed.indexOf(u'+');
    if (plus < 0 || plus < comma)
        return trimmed.left(comma);
    return CutAtFirstComma(trimmed.mid(plus));
}
