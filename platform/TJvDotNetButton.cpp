/*
 * A QPushButton built from caption and parent, adding nothing else.
 */
#include "platform/TJvDotNetButton.h"

TJvDotNetButton::TJvDotNetButton(const QString& caption, QWidget* parent)
    : QPushButton(caption, parent)
{
}
