#pragma once

#include <QPushButton>

// The window's push buttons: caption, font, click, enabled state.
class TJvDotNetButton : public QPushButton
{
    Q_OBJECT
public:
    explicit TJvDotNetButton(const QString& caption, QWidget* parent = nullptr);
};
