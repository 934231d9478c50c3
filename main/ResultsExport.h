#pragma once

#include <QDateTime>
#include <QStringList>

#include <functional>

class QPlainTextEdit;
class QWidget;

// The lists the worker filled, in the window's order: Data_OrigPhone,
// Data_RegionA1 (region), Data_RegionA2 (time-zone region), Data_RegionB1
// (operator), Data_RegionB2 (UTC offset).
using TResultLists = const QStringList* const[5];

// Writes the results beside the program as results-YYYYMMDDhhmmss.csv,
// logging to logsMemo, then opens the file with its program. A file that
// cannot be created or written is reported in an error box over parent.
void ExportResults(QWidget* parent, QPlainTextEdit* logsMemo, TResultLists resultLists);

// Tests fix the clock that names the file; an empty function restores the
// system clock.
void SetExportClock(std::function<QDateTime()> clock);
