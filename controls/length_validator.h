#pragma once
// Limits what the user types into a line edit (or an editable combo's line edit) without cutting
// values the program sets, so an over-long stored value still reaches validation. The limit
// counts characters, or the bytes of the text's UTF-8 form for boxes whose text goes into a record
// field of a fixed byte width; typed text may be turned to upper case. GUI thread only. Every form
// of the program uses it: the card views through their form kit, the account dialogs directly.

#include <QValidator>

class QComboBox;
class QLineEdit;

namespace controls {

class LengthValidator : public QValidator
{
    Q_OBJECT
public:
    enum class Unit { Characters, Utf8Bytes };

    LengthValidator(int maxLength, bool upperCase, QObject *parent = nullptr,
                    Unit unit = Unit::Characters);
    State validate(QString &input, int &pos) const override;
    int MaxLength() const { return m_maxLength; }
    Unit CountUnit() const { return m_unit; }

private:
    int m_maxLength;
    bool m_upperCase;
    Unit m_unit;
};

// Installs a LengthValidator on edit (or on an editable combo's line edit).
void LimitInput(QLineEdit *edit, int maxLength, bool upperCase = false);
void LimitInput(QComboBox *combo, int maxLength, bool upperCase = false);
// Installs a LengthValidator counting UTF-8 bytes on edit.
void LimitInputBytes(QLineEdit *edit, int maxBytes);

} // namespace controls
