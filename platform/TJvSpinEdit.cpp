#include "platform/TJvSpinEdit.h"

#include <QRegularExpression>

#include <limits>

TJvSpinEdit::TJvSpinEdit(QWidget* parent) : QSpinBox(parent)
{
    setRange(0, std::numeric_limits<int>::max());
    setSingleStep(1);
    setValue(0);
}

QValidator::State TJvSpinEdit::validate(QString& input, int& pos) const
{
    // A lone minus may still become a number; the spin box would refuse it
    // outright because its minimum is 0.
    if (input == QLatin1String("-"))
        return QValidator::Intermediate;
    static const QRegularExpression negative(QStringLiteral("^-\\d+$"));
    if (negative.match(input).hasMatch()) {
        input = QStringLiteral("0");
        pos = input.size();
        return QValidator::Acceptable;
    }
    return QSpinBox::validate(input, pos);
}
