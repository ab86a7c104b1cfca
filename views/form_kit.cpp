/*
 * Binds form controls to keys of one INI section, and runs a form's validation steps. A form
 * registers each control with a FieldBinder first; loading then goes from IniSection::Read through
 * LoadField into the widget, and saving goes from FieldValue to IniSection::Write. CheckText
 * serves both directions, so a box is read back by the same text it was written with. Checks does
 * not depend on the binder: it keeps the given functions in a list and calls them one by one until
 * a step refuses.
 */
#include "views/form_kit.h"

#include "app/message_box.h"
#include "platform/ini/ini_file.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

namespace views {

namespace {

// Leaves room for one character, since a read returns at most size - 1. A stored "12" therefore
// comes back as "1".
constexpr size_t kSmallNumberSize = 2;

std::string ToStd(const QString &text)
{
    return text.toStdString();
}

} // namespace

IniSection::IniSection(std::string section, Mode mode) : m_section(std::move(section)), m_mode(mode)
{
}

std::string IniSection::Section() const
{
    return m_mode == Mode::Configuration ? std::string(kConfigurationSection) : m_section;
}

std::string IniSection::Key(std::string_view key) const
{
    // Forms share one section in this mode, so the prefix keeps equal key names of different forms
    // apart.
    if (m_mode == Mode::Configuration)
        return m_section + std::string(key);
    return std::string(key);
}

QString IniSection::Read(std::string_view key, const QString &def, size_t size) const
{
    return QString::fromStdString(
        ini::GetString(ini::SysConfigPath(), Section(), Key(key), ToStd(def), size));
}

bool IniSection::Write(std::string_view key, const QString &value) const
{
    return ini::WriteString(ini::SysConfigPath(), Section(), Key(key), ToStd(value));
}

QString CheckText(bool checked, CheckStore store)
{
    // True when exactly the Normal/checked pair agrees: Normal and checked gives "1", Inverted and
    // checked gives "0", Inverted and unchecked gives "1" again.
    const bool one = (store == CheckStore::Normal) == checked;
    return one ? QStringLiteral("1") : QStringLiteral("0");
}

bool RestoredCheck(const QString &stored, CheckStore store, CheckRestore restore)
{
    const QChar first = stored.isEmpty() ? QChar() : stored.at(0);
    // Empty or unexpected text leaves the box unchecked here: with Normal storage only a leading
    // "1" checks it.
    if (restore == CheckRestore::CheckedText)
        return !stored.isEmpty() && QString(first) == CheckText(true, store);
    // The opposite leaning: with Normal storage "0" alone unchecks, so an empty value or "x"
    // checks the box.
    return stored.isEmpty() || QString(first) != CheckText(false, store);
}

int RestoredRadio(const QString &stored, int count)
{
    if (stored.isEmpty() || !stored.at(0).isDigit())
        return 0;
    const int index = stored.at(0).digitValue();
    // With three buttons "2" gives 2 and "5" falls back to 0. A count of 0 also gives 0, which is
    // no valid index, so the caller must test for an empty group.
    return index < count ? index : 0;
}

FieldBinder::FieldBinder(IniSection section) : m_section(std::move(section))
{
}

// The returned reference holds only until the next field is added, because the vector may move its
// elements; callers fill in the widget at once.
FieldBinder::Field &FieldBinder::AddField(Field::Kind kind, std::string key, QString def,
                                          size_t size)
{
    Field &f = m_fields.emplace_back();
    f.kind = kind;
    f.key = std::move(key);
    f.def = std::move(def);
    f.size = size;
    return f;
}

void FieldBinder::Text(QLineEdit *edit, std::string key, QString def, size_t size)
{
    AddField(Field::Kind::Text, std::move(key), std::move(def), size).edit = edit;
}

void FieldBinder::ComboText(QComboBox *combo, std::string key, QString def, size_t size)
{
    AddField(Field::Kind::Combo, std::move(key), std::move(def), size).combo = combo;
}

void FieldBinder::Check(QAbstractButton *box, std::string key, CheckStore store,
                        CheckRestore restore, QString def)
{
    Field &f = AddField(Field::Kind::Check, std::move(key), std::move(def), kSmallNumberSize);
    // LoadField and FieldValue use buttons[0] for this kind without a test, so the list must hold
    // exactly this box.
    f.buttons = {box};
    f.store = store;
    f.restore = restore;
}

void FieldBinder::Radios(std::vector<QAbstractButton *> radios, std::string key, QString def)
{
    AddField(Field::Kind::Radios, std::move(key), std::move(def), kSmallNumberSize).buttons =
        std::move(radios);
}

// The first match wins, so keys have to be unique within a binder. The pointer goes stale when
// another field is added.
const FieldBinder::Field *FieldBinder::Find(std::string_view key) const
{
    for (const Field &f : m_fields)
        if (f.key == key)
            return &f;
    return nullptr;
}

void FieldBinder::LoadField(const Field &f) const
{
    const QString stored = m_section.Read(f.key, f.def, f.size);
    switch (f.kind) {
    case Field::Kind::Text:
        // Raises textChanged, so a label tied by FollowLength is updated by the load as well;
        // textEdited is not raised.
        f.edit->setText(stored);
        break;
    case Field::Kind::Combo: {
        // Keeps handlers of the combo box from running while the stored value is put back; the
        // block ends with this case's scope.
        const QSignalBlocker block(f.combo);
        if (f.combo->isEditable()) {
            f.combo->setEditText(stored);
        } else {
            // Gives -1 when no entry has the stored text, and the current selection then stays.
            const int index = f.combo->findText(stored);
            if (index >= 0)
                f.combo->setCurrentIndex(index);
        }
        break;
    }
    case Field::Kind::Check:
        // Raises toggled but not clicked, so a handler that saves on clicked does not write the
        // value back during a load.
        f.buttons[0]->setChecked(RestoredCheck(stored, f.store, f.restore));
        break;
    case Field::Kind::Radios: {
        // The result is 0 even for an empty group, hence the test before indexing. Unchecking the
        // other buttons is left to their own exclusivity.
        const int index = RestoredRadio(stored, static_cast<int>(f.buttons.size()));
        if (!f.buttons.empty())
            f.buttons[static_cast<size_t>(index)]->setChecked(true);
        break;
    }
    }
}

QString FieldBinder::FieldValue(const Field &f) const
{
    switch (f.kind) {
    case Field::Kind::Text:
        return f.edit->text();
    case Field::Kind::Combo:
        return f.combo->currentText();
    case Field::Kind::Check:
        return CheckText(f.buttons[0]->isChecked(), f.store);
    case Field::Kind::Radios:
        for (size_t i = 0; i < f.buttons.size(); ++i)
            if (f.buttons[i]->isChecked())
                return QString::number(i);
        // Empty means that no button is checked; Save relies on this to tell it from index "0".
        return {};
    }
    return {};
}

void FieldBinder::Load() const
{
    for (const Field &f : m_fields)
        LoadField(f);
}

void FieldBinder::Load(std::string_view key) const
{
    if (const Field *f = Find(key))
        LoadField(*f);
}

void FieldBinder::Save() const
{
    // Goes through the key rather than the field, so the rule for unchecked radio groups applies
    // here too.
    for (const Field &f : m_fields)
        Save(f.key);
}

void FieldBinder::Save(std::string_view key) const
{
    const Field *f = Find(key);
    if (!f)
        return;
    const QString value = FieldValue(*f);
    // A radio group with nothing checked keeps its stored choice.
    if (f->kind == Field::Kind::Radios && value.isEmpty())
        return;
    m_section.Write(f->key, value);
}

QString FieldBinder::Value(std::string_view key) const
{
    const Field *f = Find(key);
    return f ? FieldValue(*f) : QString();
}

Checks::Checks(QWidget *owner) : m_owner(owner)
{
}

Checks &Checks::Require(std::function<bool()> ok, QString message, QString caption)
{
    // The braces follow the member order of Step: kind, test, action, text, caption. The action
    // stays empty because Run does not call it for this kind.
    m_steps.push_back(
        {Step::Kind::Require, std::move(ok), {}, std::move(message), std::move(caption)});
    return *this;
}

Checks &Checks::Confirm(std::function<bool()> ask, QString question, QString caption)
{
    m_steps.push_back(
        {Step::Kind::Confirm, std::move(ask), {}, std::move(question), std::move(caption)});
    return *this;
}

Checks &Checks::Then(std::function<void()> action)
{
    m_steps.push_back({Step::Kind::Action, {}, std::move(action), {}, {}});
    return *this;
}

bool Checks::Run() const
{
    // A test is evaluated only when its turn comes, so it sees what earlier actions have changed.
    // An empty list passes.
    for (const Step &s : m_steps) {
        switch (s.kind) {
        case Step::Kind::Require:
            if (!s.test()) {
                msgbox::Show(m_owner, s.text, s.caption);
                return false;
            }
            break;
        case Step::Kind::Confirm:
            // When the test is false no box appears and the step counts as passed.
            if (s.test() && msgbox::Show(m_owner, s.text, s.caption,
                                         QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
                return false;
            break;
        case Step::Kind::Action:
            s.action();
            break;
        }
    }
    return true;
}

QString LengthText(int digits)
{
    // Two digits make a byte: 5 digits give "2.5 bytes", 6 give "3 bytes".
    if (digits % 2 != 0)
        return QStringLiteral("%1.5 bytes").arg(digits / 2);
    return QStringLiteral("%1 bytes").arg(digits / 2);
}

QString BytesText(int bytes)
{
    return QStringLiteral("%1 bytes").arg(bytes);
}

void FollowLength(QLineEdit *edit, QLabel *label)
{
    // The signal reports later changes only, so the present text has to be shown once by hand.
    label->setText(LengthText(static_cast<int>(edit->text().size())));
    // The label follows the text whoever changed it, as the length of what is shown.
    QObject::connect(edit, &QLineEdit::textChanged, label, [label](const QString &text) {
        label->setText(LengthText(static_cast<int>(text.size())));
    });
}

void FollowLength(QComboBox *combo, QLabel *label)
{
    label->setText(LengthText(static_cast<int>(combo->currentText().size())));
    // Covers both typing and picking an entry. With the label as context object the connection
    // ends when the label is destroyed.
    QObject::connect(combo, &QComboBox::currentTextChanged, label, [label](const QString &text) {
        label->setText(LengthText(static_cast<int>(text.size())));
    });
}

} // namespace views
