#pragma once

#include <QString>

// The folder of the program's executable, where the program reads and
// writes its files. Tests point it at a temporary folder.
QString ProgramFolder();
void SetProgramFolder(const QString& folder);
