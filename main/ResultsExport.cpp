/*
 * Writes the five result lists to a CSV file beside the program and then opens it. The file is
 * named from a clock held in a function-local static: a clock set by SetExportClock, or the system
 * time when none is set. If the file cannot be created or written, an error box shows the file's
 * own error text and the file is not opened.
 */
#include "main/ResultsExport.h"

#include "main/ResultsCsv.h"
#include "platform/MessageBox.h"
#include "platform/OpenDocument.h"
#include "platform/ProgramFolder.h"
#include "worker/LogLine.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPlainTextEdit>

namespace {
// A static inside a function exists from its first use. SetExportClock and Now share it.
std::function<QDateTime()>& ExportClock()
{
    static std::function<QDateTime()> clock;
    return clock;
}

QDateTime Now()
{
    return ExportClock() ? ExportClock()() : QDateTime::currentDateTime();
}

QString ResultsFileName(const QDateTime& at)
{
    const QDate date = at.date();
    const QTime time = at.time();
    // Each part is zero-padded, so month 3 gives 03 and the name always carries fourteen digits.
    return QString::asprintf("results-%.4d%.2d%.2d%.2d%.2d%.2d.csv", date.year(), date.month(),
                             date.day(), time.hour(), time.minute(), time.second());
}

void ReportFileError(QWidget* parent, const QString& failure, const QFile& file)
{
    QString description = file.errorString();
    // The message adds its own closing period, so a description that already ends in one loses it.
    if (description.endsWith(u'.'))
        description.chop(1);
    ShowErrorBox(parent, QGuiApplication::applicationDisplayName(),
                 QStringLiteral("%1 \"%2\". %3.")
                     .arg(failure, QDir::toNativeSeparators(file.fileName()), description));
}
} // namespace

// The lists go to WriteResultsCsv in the file's column order, not the window's: index 0 phone, 3
// operator, 1 region, 2 time-zone region, 4 UTC.
void ExportResults(QWidget* parent, QPlainTextEdit* logsMemo, TResultLists resultLists)
{
    const QString fileName = ResultsFileName(Now());
    logsMemo->appendPlainText(
        LogLine(QStringLiteral("Сохраняем данные в файл Excel: ") + fileName));

    // Created anew at its own name, not through a temporary one: a file of that name is
    // replaced and nothing else of the folder is touched.
    QFile file(QDir(ProgramFolder()).filePath(fileName));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        ReportFileError(parent, QStringLiteral("Cannot create file"), file);
        return;
    }
    // Flushing here, not in close, is what reveals a full disk.
    if (!WriteResultsCsv(file, *resultLists[0], *resultLists[3], *resultLists[1], *resultLists[2],
                         *resultLists[4]) ||
        !file.flush()) {
        ReportFileError(parent, QStringLiteral("Cannot write file"), file);
        return;
    }
    file.close();

    logsMemo->appendPlainText(LogLine(QStringLiteral("Открываем файл с результатами")));
    OpenDocument(file.fileName());
}

void SetExportClock(std::function<QDateTime()> clock)
{
    ExportClock() = std::move(clock);
}
