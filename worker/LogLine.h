#pragma once

#include <QDateTime>
#include <QString>

// A line of the log view: local date and time in the system's short-date
// and long-time format, ": ", the message. At exactly midnight the date
// stands alone.
QString LogLine(const QString& message, const QDateTime& at = QDateTime::currentDateTime());
