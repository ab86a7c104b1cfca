#include "controls/length_validator.h"

#include <QComboBox>
#include <QLineEdit>

namespace controls {

LengthValidator::LengthValidator(int maxLength, bool upperCase, QObject *parent)
    : QValidator(parent), m_maxLength(maxLength), m_upperCase(upperCase)
{
}

QValidator::State LengthValidator::validate(QString &input, int &) const
{
    if (m_upperCase)
        input = input.toUpper();
    return input.size() <= m_maxLength ? Acceptable : Invalid;
}

void LimitInput(QLineEdit *edit, int maxLength, bool upperCase)
{
    edit->setValidator(new LengthValidator(maxLength, upperCase, edit));
}

void LimitInput(QComboBox *combo, int maxLength, bool upperCase)
{
    if (QLineEdit *edit = combo->lineEdit())
        LimitInput(edit, maxLength, upperCase);
}

} // namespace controls
