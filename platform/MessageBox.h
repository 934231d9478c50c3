#pragma once

#include <QString>

#include <functional>

class QWidget;

// The platform's error display: a modal box with an error icon.
void ShowErrorBox(QWidget* parent, const QString& caption, const QString& text);

// Tests take the box's caption and text instead of showing it; an empty function
// brings the real box back.
using TErrorBoxHandler = std::function<void(const QString& caption, const QString& text)>;
void SetErrorBoxHandler(TErrorBoxHandler handler);
