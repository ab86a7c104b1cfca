/*
 * Judges the whole text an edit would hold after each change the user makes, so input past the
 * limit is refused.
 */
#include "controls/length_validator.h"

#include <QComboBox>
#include <QLineEdit>

namespace controls {

LengthValidator::LengthValidator(int maxLength, bool upperCase, QObject *parent, Unit unit)
    : QValidator(parent), m_maxLength(maxLength), m_upperCase(upperCase), m_unit(unit)
{
}

QValidator::State LengthValidator::validate(QString &input, int &) const
{
    // Upper-casing comes before counting because it can lengthen the text: "ß" is one character
    // and becomes "SS", two.
    if (m_upperCase)
        input = input.toUpper();
    const qsizetype length = m_unit == Unit::Utf8Bytes ? input.toUtf8().size() : input.size();
    return length <= m_maxLength ? Acceptable : Invalid;
}

void LimitInput(QLineEdit *edit, int maxLength, bool upperCase)
{
    edit->setValidator(new LengthValidator(maxLength, upperCase, edit));
}

void LimitInput(QComboBox *combo, int maxLength, bool upperCase)
{
    // A combo that is not editable has no line edit and gets no limit.
    if (QLineEdit *edit = combo->lineEdit())
        LimitInput(edit, maxLength, upperCase);
}

void LimitInputBytes(QLineEdit *edit, int maxBytes)
{
    edit->setValidator(
        new LengthValidator(maxBytes, false, edit, LengthValidator::Unit::Utf8Bytes));
}

} // namespace controls
