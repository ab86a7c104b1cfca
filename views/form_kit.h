#pragma once
// The pieces every card-management form is made of, so that a form is a table of fields and checks
// rather than a copy of the next one:
//  - IniSection: a form's section of SysConfig.ini, with the key names of the direct mode and of
//    the configuration mode (section "NewGPSConfig", the direct-mode section name in front of the
//    key);
//  - FieldBinder: line edits, combo texts, check boxes (normal or inverted storage) and radio
//    groups bound to keys of that section, loaded and saved by key;
//  - Checks: ordered validation steps; the first failing one shows its message and stops;
//  - length labels ("%d bytes", "%d.5 bytes") that follow an edit's text;
//  - LengthValidator: limits what the user types without cutting values set by the program, so an
//    over-long stored value still reaches validation.
// Everything here runs on the GUI thread; the INI file is opened by path on every read and write.

#include "controls/length_validator.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QWidget;

namespace views {

class IniSection
{
public:
    enum class Mode { Direct, Configuration };
    static constexpr const char *kConfigurationSection = "NewGPSConfig";

    explicit IniSection(std::string section, Mode mode = Mode::Direct);

    Mode GetMode() const { return m_mode; }
    const std::string &DirectSection() const { return m_section; }
    // The section written to: the form's own in direct mode, "NewGPSConfig" in configuration mode.
    std::string Section() const;
    // The key as stored: key itself in direct mode, the direct section name followed by key in
    // configuration mode ("NewAuthKey" + "MainKey" gives "NewAuthKeyMainKey").
    std::string Key(std::string_view key) const;

    // The stored value of key, or def when missing; at most size - 1 characters.
    QString Read(std::string_view key, const QString &def, size_t size) const;
    // false when the value could not be written.
    bool Write(std::string_view key, const QString &value) const;

private:
    std::string m_section;
    Mode m_mode;
};

// How a check box is stored: Normal writes "1" checked and "0" unchecked; Inverted writes "0"
// checked and "1" unchecked.
enum class CheckStore { Normal, Inverted };
// How a stored check box is read back (by its first character): CheckedText checks the box only
// when that character is the checked text; UnlessUncheckedText checks it unless the character is
// the unchecked text (so a missing key checks the box).
enum class CheckRestore { CheckedText, UnlessUncheckedText };

QString CheckText(bool checked, CheckStore store);
bool RestoredCheck(const QString &stored, CheckStore store, CheckRestore restore);
// The index a stored radio choice selects: its first character as a digit below count, else 0.
int RestoredRadio(const QString &stored, int count);

class FieldBinder
{
public:
    explicit FieldBinder(IniSection section);

    const IniSection &Section() const { return m_section; }

    // A line edit's text under key, read into a buffer of size characters (size - 1 restored).
    void Text(QLineEdit *edit, std::string key, QString def, size_t size);
    // The edit text of an editable combo box, or the selected entry's text of a drop-down list
    // (restored by selecting the entry with that text when there is one).
    void ComboText(QComboBox *combo, std::string key, QString def, size_t size);
    void Check(QAbstractButton *box, std::string key, CheckStore store, CheckRestore restore,
               QString def = {});
    // Radio buttons stored as the index text of the checked one ("0", "1", ...); read with room
    // for 2 characters.
    void Radios(std::vector<QAbstractButton *> radios, std::string key, QString def);

    // Sets every bound control from the stored values (no user handlers run).
    void Load() const;
    void Load(std::string_view key) const;
    // Writes every bound control, or the one bound to key.
    void Save() const;
    void Save(std::string_view key) const;

    // The text that Save would write for key (empty for an unknown key).
    QString Value(std::string_view key) const;

private:
    struct Field
    {
        enum class Kind { Text, Combo, Check, Radios } kind = Kind::Text;
        std::string key;
        QString def;
        size_t size = 0;
        QLineEdit *edit = nullptr;
        QComboBox *combo = nullptr;
        std::vector<QAbstractButton *> buttons;
        CheckStore store = CheckStore::Normal;
        CheckRestore restore = CheckRestore::CheckedText;
    };
    // Appends a field of this kind, key, default and size; the caller sets the widget.
    Field &AddField(Field::Kind kind, std::string key, QString def, size_t size);
    const Field *Find(std::string_view key) const;
    void LoadField(const Field &field) const;
    QString FieldValue(const Field &field) const;

    IniSection m_section;
    std::vector<Field> m_fields;
};

// Ordered validation of a form. Steps run in the order they were added; a failing requirement
// shows its message box (owned by the form) and stops, a question answered with anything but OK
// stops, an action step just runs (so values saved by earlier steps stay saved when a later check
// fails).
class Checks
{
public:
    explicit Checks(QWidget *owner);

    // Passes when ok() is true; else shows message (caption empty: the application's name).
    Checks &Require(std::function<bool()> ok, QString message, QString caption = {});
    // When ask() is true, asks question with OK and Cancel; anything but OK stops.
    Checks &Confirm(std::function<bool()> ask, QString question, QString caption);
    Checks &Then(std::function<void()> action);

    // true when every step passed.
    bool Run() const;

private:
    struct Step
    {
        enum class Kind { Require, Confirm, Action } kind = Kind::Require;
        std::function<bool()> test;
        std::function<void()> action;
        QString text;
        QString caption;
    };
    QWidget *m_owner;
    std::vector<Step> m_steps;
};

// "%d bytes" of digits / 2, or "%d.5 bytes" when digits is odd.
QString LengthText(int digits);
// "%d bytes" of a byte count.
QString BytesText(int bytes);
// Keeps label showing LengthText of edit's text, now and after every change of it.
void FollowLength(QLineEdit *edit, QLabel *label);
void FollowLength(QComboBox *combo, QLabel *label);

// The input limit every form uses (controls/length_validator.h).
using controls::LengthValidator;
using controls::LimitInput;

} // namespace views
