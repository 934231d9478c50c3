#pragma once

#include <QFont>

// The window's typeface: Tahoma where it is installed, else a sans-serif
// with Cyrillic letters of similar width, at a height in pixels.
QFont WindowFont(int pixelSize);
