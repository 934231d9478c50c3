/*
 * Gives the executable's folder unless a non-empty override was stored; storing an empty string
 * restores the default.
 */
#include "platform/ProgramFolder.h"

#include <QCoreApplication>

namespace {
QString& ProgramFolderOverride()
{
    static QString folder;
    return folder;
}
} // namespace

QString ProgramFolder()
{
    const QString& folder = ProgramFolderOverride();
    return folder.isEmpty() ? QCoreApplication::applicationDirPath() : folder;
}

void SetProgramFolder(const QString& folder)
{
    ProgramFolderOverride() = folder;
}
