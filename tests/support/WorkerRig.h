#pragma once

#include "platform/TJvGradientProgressBar.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

class TScraper;

// The controls a run reports to, as plain widgets in a window of their own,
// with a temporary program folder; starts workers on them as the main
// window does and waits for their end notice.
class TWorkerRig
{
public:
    TWorkerRig();
    // A rig whose runs look up phones at lookupEndpoint.
    TWorkerRig(const QString& lookupEndpoint, const QStringList& phones);
    ~TWorkerRig();

    void WriteSettings(const QString& lookupEndpoint, const QString& keyPassPhrase = {});
    void SetPhones(const QStringList& lines);
    QString FolderPath() const { return Folder.path(); }

    TScraper* Start();
    // Waits (bounded) for the end notice and the worker's release.
    bool WaitForEnd(int timeoutMs = 20000);
    bool Running() const { return Scraper != nullptr; }

    // The messages of the log view with their date and time removed.
    QStringList LogMessages() const;
    QStringList ResultRows() const;
    // The run log files written into the program folder.
    QStringList RunLogFiles() const;

    QTemporaryDir Folder;
    QWidget Window;
    QPlainTextEdit LogsMemo;
    QPlainTextEdit PhonesMemo;
    QPlainTextEdit ResultsMemo;
    QSpinBox IntervalSpinEdit;
    TJvGradientProgressBar ProgressBar;
    QPushButton StartButton;
    QPushButton ExcelButton;
    QRadioButton UseNoProxyRadioButton;
    QRadioButton UseProxyRadioButton;
    QStringList ResultLists[5];
    TScraper* Scraper = nullptr;
    int EndNotices = 0;
};

// The message of a Log line: what follows the first ": " after the time.
QString LogMessage(const QString& logLine);
