#pragma once

#include <QStringList>

class QPlainTextEdit;

// The lines of a multi-line view: a line break at the very end of its text
// opens no further line, and an empty view has none. Unlike toPlainText,
// no-break spaces stay as they are.
QStringList MemoLines(const QPlainTextEdit& memo);

// Removes every line after the first count from the view.
void KeepFirstMemoLines(QPlainTextEdit& memo, int count);
