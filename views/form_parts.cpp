/*
 * Builds the recurring parts of card forms on top of the form kit: hex fields with a length label,
 * result boxes, buttons and check boxes that save themselves. A hex field's label has two writers,
 * the text-change connection and ShowByteLength, and the later one decides what is shown.
 */
#include "views/form_parts.h"

#include "app/message_box.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <string>

namespace views {

QString HexField::Text() const
{
    return edit->text();
}

HexField AddHexField(QGridLayout *grid, int row, const QString &caption, int maxLength,
                     bool upperCase, int column)
{
    // The widget the grid is installed on becomes the parent, and so the owner, of the new
    // controls.
    QWidget *parent = grid->parentWidget();
    HexField field;
    field.edit = new QLineEdit(parent);
    field.length = new QLabel(BytesText(0), parent);
    field.length->setMinimumWidth(70);
    if (maxLength > 0)
        LimitInput(field.edit, maxLength, upperCase);
    grid->addWidget(new QLabel(caption, parent), row, column);
    grid->addWidget(field.edit, row, column + 1);
    grid->addWidget(field.length, row, column + 2);
    FollowLength(field.edit, field.length);
    return field;
}

void ShowByteLength(const HexField &field)
{
    // Whole bytes only: 5 characters show "2 bytes", where the text-change connection shows "2.5
    // bytes".
    field.length->setText(BytesText(static_cast<int>(field.edit->text().size() / 2)));
}

void ShowByteLengths(const std::vector<HexField> &fields)
{
    for (const HexField &field : fields)
        ShowByteLength(field);
}

void SetHexField(const HexField &field, const QString &text)
{
    field.edit->setText(text);
    // Must follow setText, whose change signal has just rewritten the label.
    ShowByteLength(field);
}

CardOperationRunner::Done<int> ResultBox(QWidget *owner, OperationTexts texts)
{
    // Becomes null if the owner is destroyed before the operation ends, so the callback holds no
    // dangling pointer.
    QPointer<QWidget> guard(owner);
    return [guard, texts = std::move(texts)](int result, bool noticeShown) {
        if (result == 0)
            msgbox::Show(guard, texts.success, texts.caption);
        else if (!noticeShown)
            msgbox::Show(guard, texts.failure, texts.caption);
    };
}

QPushButton *MakeButton(const char *text, QWidget *parent)
{
    return new QPushButton(QString::fromLatin1(text), parent);
}

QCheckBox *MakeCheckBox(const char *text, QWidget *parent, bool enabled)
{
    auto *box = new QCheckBox(QString::fromLatin1(text), parent);
    box->setEnabled(enabled);
    return box;
}

void BindClickSavedBoxes(FieldBinder &binder, std::initializer_list<BoxKey> boxes)
{
    for (const BoxKey &b : boxes) {
        binder.Check(b.box, b.key, CheckStore::Inverted, CheckRestore::CheckedText);
        const std::string key = b.key;
        // The connection keeps this address, so the binder must stay in place for as long as the
        // boxes can be clicked.
        const FieldBinder *bound = &binder;
        QObject::connect(b.box, &QCheckBox::clicked, b.box, [bound, key] { bound->Save(key); });
    }
}

void SaveKeys(const FieldBinder &binder, std::initializer_list<const char *> keys)
{
    for (const char *key : keys)
        binder.Save(key);
}

} // namespace views
