#pragma once

#include <QString>

// The four texts a lookup yields for one number, empty until found.
struct TReplyValues
{
    QString Operator;
    QString Region;
    QString TimezoneRegion;
    QString TimezoneUtc;
};

// Takes the four values out of a reply body: each is the rest of the line
// after its marker, the first occurrence winning; double quotes in the
// operator become single quotes.
TReplyValues ExtractReplyValues(const QString& body);
