#pragma once

#include <QByteArray>
#include <QString>

// Code page 1251 through iconv: a character the code page lacks becomes its
// closest equivalent, or "?" where there is none.
QByteArray ToCp1251(const QString& text);
QString FromCp1251(const QByteArray& bytes);
