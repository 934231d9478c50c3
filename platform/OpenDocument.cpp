/*
 * Hands a path to the desktop's associated program, unless a stored handler is set; then only the
 * handler receives the path.
 */
#include "platform/OpenDocument.h"

#include <QDesktopServices>
#include <QUrl>

namespace {
TOpenDocumentHandler& OpenDocumentHandler()
{
    static TOpenDocumentHandler handler;
    return handler;
}
} // namespace

void OpenDocument(const QString& fullPath)
{
    if (OpenDocumentHandler()) {
        OpenDocumentHandler()(fullPath);
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(fullPath));
}

void SetOpenDocumentHandler(TOpenDocumentHandler handler)
{
    OpenDocumentHandler() = std::move(handler);
}
