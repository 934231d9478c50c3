#pragma once

#include <QString>

// Reduces one line of the phone list to the number that is looked up:
// trims characters up to code 32 at both ends, then applies the comma and
// plus-sign rules. May give an empty number.
QString NormalisePhoneLine(const QString& line);
