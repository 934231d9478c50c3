#pragma once

#include <QSpinBox>

// Whole-number field with arrows, never below 0 and without a maximum. A
// negative value typed in becomes 0 at once instead of being refused.
class TJvSpinEdit : public QSpinBox
{
    Q_OBJECT
public:
    explicit TJvSpinEdit(QWidget* parent = nullptr);

protected:
    QValidator::State validate(QString& input, int& pos) const override;
};
