#pragma once

#include <QStringList>

class QIODevice;

// The results file's content: the header line, then one line per entry in the order
// phone, operator, region, time-zone region, UTC; every field quoted, ";" between
// fields, CR LF after every line, code page 1251. The five lists hold equally many
// entries; phone gives their number. A double quote inside a value is doubled, and a
// value a spreadsheet would run as a formula is kept as text by a leading apostrophe.
// False when out refuses a write (its errorString says why).
bool WriteResultsCsv(QIODevice& out, const QStringList& phone, const QStringList& op,
                     const QStringList& region, const QStringList& tzRegion,
                     const QStringList& utc);
