#pragma once
// Small pieces the card forms are put together from, beside the form kit: a hex field (caption,
// edit, length label) placed in a grid, the table of a form's length labels, the result box of an
// operation and the saving of one operation's keys. GUI thread only.

#include "app/card_operation_runner.h"
#include "views/form_kit.h"

#include <QString>

#include <initializer_list>
#include <vector>

class QCheckBox;
class QGridLayout;
class QPushButton;
class QLabel;
class QLineEdit;
class QWidget;

namespace views {

// An edit with its "0 bytes" length label.
struct HexField
{
    QLineEdit *edit = nullptr;
    QLabel *length = nullptr;
    QString Text() const;
};

// Caption, edit and length label in row of grid from column column; the label follows every
// change of the text ("%d bytes", "%d.5 bytes"). maxLength 0: no limit of the form's own.
HexField AddHexField(QGridLayout *grid, int row, const QString &caption, int maxLength = 0,
                     bool upperCase = false, int column = 0);
// Settings loads and row picks show "%d bytes" of half the characters: set after the text.
void ShowByteLength(const HexField &field);
void ShowByteLengths(const std::vector<HexField> &fields);
// Sets text and then the "%d bytes" label.
void SetHexField(const HexField &field, const QString &text);

// The caption and the two texts of an operation's result box.
struct OperationTexts
{
    QString caption;
    QString success;
    QString failure;
};
// The result box of an int operation (0 success); no failure box when the engine showed one.
CardOperationRunner::Done<int> ResultBox(QWidget *owner, OperationTexts texts);

// A button or check box with a fixed caption.
QPushButton *MakeButton(const char *text, QWidget *parent);
QCheckBox *MakeCheckBox(const char *text, QWidget *parent, bool enabled = true);

// A check box of the install and content views under its key.
struct BoxKey
{
    QCheckBox *box;
    const char *key;
};
// Binds each box inverted ("0" checked, "1" unchecked, restored as checked only from "0") and
// writes it on every click.
void BindClickSavedBoxes(FieldBinder &binder, std::initializer_list<BoxKey> boxes);

// Writes the keys of one operation from the binder.
void SaveKeys(const FieldBinder &binder, std::initializer_list<const char *> keys);

} // namespace views
