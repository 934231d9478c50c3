/*
 * Reads the lines of a QPlainTextEdit by walking its document's text blocks, and trims it to its
 * first lines.
 */
#include "platform/MemoLines.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

QStringList MemoLines(const QPlainTextEdit& memo)
{
    QStringList lines;
    const QTextDocument* document = memo.document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        lines << block.text();
    // A trailing break leaves an empty last block, so "a\n" gives one line and an empty view none.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void KeepFirstMemoLines(QPlainTextEdit& memo, int count)
{
    QTextDocument* document = memo.document();
    if (document->blockCount() <= count)
        return;
    // Selecting from the end of line count to the document's end also removes that line's break.
    QTextCursor cursor(document->findBlockByNumber(count - 1));
    cursor.movePosition(QTextCursor::EndOfBlock);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}
