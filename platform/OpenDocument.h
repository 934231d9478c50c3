#pragma once

#include <QString>

#include <functional>

// Asks the desktop to open the file with the program it associates with such files.
// Whether that succeeds is not reported.
void OpenDocument(const QString& fullPath);

// Tests record the request instead of starting a program; an empty function brings
// the desktop back.
using TOpenDocumentHandler = std::function<void(const QString& fullPath)>;
void SetOpenDocumentHandler(TOpenDocumentHandler handler);
