#pragma once
// Limits what the user types into a line edit (or an editable combo's line edit) to a number of
// characters, optionally turned to upper case, without cutting values the program sets, so an
// over-long stored value still reaches validation. GUI thread only. Every form of the program
// uses it: the card views through their form kit, the account dialogs directly.

#include <QValidator>

class QComboBox;
class QLineEdit;

namespace controls {

class LengthValidator : public QValidator
{
    Q_OBJECT
public:
    LengthValidator(int maxLength, bool upperCase, QObject *parent = nullptr);
    State validate(QString &input, int &pos) const override;
    int MaxLength() const { return m_maxLength; }

private:
    int m_maxLength;
    bool m_upperCase;
};

// Installs a LengthValidator on edit (or on an editable combo's line edit).
void LimitInput(QLineEdit *edit, int maxLength, bool upperCase = false);
void LimitInput(QComboBox *combo, int maxLength, bool upperCase = false);

} // namespace controls
