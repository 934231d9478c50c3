#pragma once

#include <QString>

class QIODevice;

// The first count bytes of stream (all of them when count is 0 or larger
// than the stream) decoded as UTF-8, bad bytes becoming U+FFFD; empty
// without a stream.
QString StreamToText(QIODevice* stream, qint64 count);

// The text between the first startMarker and the first endMarker after it;
// empty when either is missing.
QString ExtractBetween(const QString& text, const QString& startMarker, const QString& endMarker);

// The number as it goes into the lookup URL: its UTF-8 bytes, every byte
// but ASCII letters and digits written as %XX with capital hex digits.
QString PercentEncodeNumber(const QString& number);
