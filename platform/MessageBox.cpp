/*
 * Shows an error box, unless a handler is stored in the function-local static; then the handler
 * gets the caption and text instead of QMessageBox.
 */
#include "platform/MessageBox.h"

#include <QMessageBox>

namespace {
TErrorBoxHandler& ErrorBoxHandler()
{
    static TErrorBoxHandler handler;
    return handler;
}
} // namespace

void ShowErrorBox(QWidget* parent, const QString& caption, const QString& text)
{
    if (ErrorBoxHandler()) {
        ErrorBoxHandler()(caption, text);
        return;
    }
    QMessageBox::critical(parent, caption, text);
}

void SetErrorBoxHandler(TErrorBoxHandler handler)
{
    ErrorBoxHandler() = std::move(handler);
}
