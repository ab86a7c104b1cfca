/*
 * Converts a privileges text to three bytes and back, and shows the bytes as 20 switches or 20
 * lamps. In a bound switch panel the edit's text is the master copy: a text change sets the
 * switches, and a click flips one switch, collects the bytes of the whole panel and rewrites the
 * text, which sets the switches again. The lamp panel goes one way, from the bytes it keeps to the
 * colours. Both panels build a widget per bit in their constructor, and the later loops rely on
 * those pointers being filled.
 */
#include "views/privilege_panels.h"

#include "controls/switch_button.h"
#include "util/hex.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>

namespace views {

// The index is the bit number, so the order must not change: entry 8, for example, is mask 0x80 of
// the second byte.
const PrivilegeCaptions kSwitchCaptions = {"Security Domain",       "DAP Verification",
                                           "Delegated Management",  "Card Lock",
                                           "Card Terminate",        "Card Reset(Default Select)",
                                           "CVM Management",        "Mandated DAP Verification",
                                           "Trusted Path",          "Authorized Management",
                                           "Token Management",      "Clobal Delete",
                                           "Global Lock",           "Global Registry",
                                           "Final Application",     "Global Service",
                                           "Receipt Generation",    "Ciphered Load File Data Block",
                                           "Contacless Activation", "Contactless Self Activation"};

const PrivilegeCaptions kLampCaptions = {"Security Domain",
                                         "DAP Verification",
                                         "Delegated Management",
                                         "Card Lock",
                                         "Card Terminate",
                                         "Card Reset(Default Select)",
                                         "CVM Management",
                                         "Mandated DAP Verification",
                                         "Trusted Path",
                                         "Authorized Managenment",
                                         "Token Management",
                                         "Global Delete",
                                         "Global Lock",
                                         "Global Registry",
                                         "Final Application",
                                         "Global Service",
                                         "Receipt Generation",
                                         "Ciphered Load File Data Block",
                                         "Contactless Activation",
                                         "Contactless Self-Activation"};

namespace privileges {

// Reads at most six characters. "A" becomes "A0", which gives bits 0 and 2, and "80C01" becomes
// "80C010", whose last byte is bit 19.
PrivilegeBytes FromText(const QString &text)
{
    std::string hex = text.left(6).toStdString();
    if (hex.size() % 2 != 0)
        hex += '0';
    const std::vector<uint8_t> bytes = FromHex(hex);
    PrivilegeBytes out{};
    // A short text yields fewer than three bytes. The copy stops at the shorter length and the
    // zeroed rest of the array stands for the missing bytes.
    std::copy_n(bytes.begin(), std::min<size_t>(bytes.size(), out.size()), out.begin());
    return out;
}

// Bits count from the most significant end: bit 10 is mask 0x20 of byte 1, because 10 / 8 is 1 and
// 0x80 >> 2 is 0x20.
bool BitSet(const PrivilegeBytes &bytes, int bit)
{
    if (bit < 0 || bit >= kPrivilegeCount)
        return false;
    return (bytes[static_cast<size_t>(bit / 8)] & (0x80u >> (bit % 8))) != 0;
}

// A bit outside 0 to 19 leaves the bytes unchanged, which also keeps the array index within the
// three bytes.
void SetBit(PrivilegeBytes &bytes, int bit, bool on)
{
    if (bit < 0 || bit >= kPrivilegeCount)
        return;
    const auto mask = static_cast<uint8_t>(0x80u >> (bit % 8));
    uint8_t &byte = bytes[static_cast<size_t>(bit / 8)];
    // The operators promote both operands to int, so the result is cast back to one byte.
    byte = on ? static_cast<uint8_t>(byte | mask) : static_cast<uint8_t>(byte & ~mask);
}

// With "80" as the current text, turning on bit 8 gives "808000". Turning it off again gives
// "800000" and not "80", because the current text is then longer than two characters.
QString TextAfterChange(const PrivilegeBytes &bytes, const QString &current)
{
    const bool threeBytes = bytes[1] != 0 || bytes[2] != 0 || current.size() > 2;
    return QString::fromStdString(ToHex({bytes.data(), threeBytes ? size_t{3} : size_t{1}}));
}

} // namespace privileges

namespace {

// Bit n's place in the three columns of 8, 8 and 4.
void Place(QGridLayout *grid, QWidget *widget, int bit)
{
    // The grid takes the row before the column: bit 10 lands in row 2 of column 1, so the
    // numbering runs down each column.
    grid->addWidget(widget, bit % 8, bit / 8);
}

// The lit style names no text colour, so a lit lamp falls back to the default one instead of
// keeping the white of the grey state.
void SetLampColours(QLabel *lamp, bool lit)
{
    lamp->setStyleSheet(lit ? QStringLiteral("background-color: #00FF00;")
                            : QStringLiteral("color: #FFFFFF; background-color: #999999;"));
}

} // namespace

CPrivilegeSwitchPanel::CPrivilegeSwitchPanel(const PrivilegeCaptions &captions, QWidget *parent)
    : QWidget(parent)
{
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(3);
    for (int bit = 0; bit < kPrivilegeCount; ++bit) {
        auto *button =
            new CSwitchButton(QString::fromLatin1(captions[static_cast<size_t>(bit)]), this);
        button->setMinimumWidth(170);
        m_switches[static_cast<size_t>(bit)] = button;
        Place(grid, button, bit);
        // The bit is captured by value, since the loop variable no longer exists when a click
        // arrives.
        connect(button, &CSwitchButton::clicked, this, [this, bit] { OnSwitchClicked(bit); });
    }
}

// The panel does not own the edit, which must stay alive as long as switches can be clicked. Call
// this once per panel: an earlier edit's connection is not removed here.
void CPrivilegeSwitchPanel::Bind(QLineEdit *edit)
{
    m_edit = edit;
    connect(edit, &QLineEdit::textChanged, this,
            [this](const QString &text) { SetFromText(text); });
    // textChanged reports later changes only, so the text already in the edit is applied by hand.
    SetFromText(edit->text());
}

void CPrivilegeSwitchPanel::SetFromText(const QString &text)
{
    const PrivilegeBytes bytes = privileges::FromText(text);
    for (int bit = 0; bit < kPrivilegeCount; ++bit)
        m_switches[static_cast<size_t>(bit)]->SetState(privileges::BitSet(bytes, bit) ? 1 : 0);
}

// Starts from zero and adds the switches whose state is 1. The low four bits of the third byte
// have no switch and come out as 0.
PrivilegeBytes CPrivilegeSwitchPanel::Bytes() const
{
    PrivilegeBytes bytes{};
    for (int bit = 0; bit < kPrivilegeCount; ++bit)
        privileges::SetBit(bytes, bit, m_switches[static_cast<size_t>(bit)]->GetState() == 1);
    return bytes;
}

// Null for a bit outside 0 to 19.
CSwitchButton *CPrivilegeSwitchPanel::Switch(int bit) const
{
    return bit >= 0 && bit < kPrivilegeCount ? m_switches[static_cast<size_t>(bit)] : nullptr;
}

void CPrivilegeSwitchPanel::OnSwitchClicked(int bit)
{
    CSwitchButton *button = m_switches[static_cast<size_t>(bit)];
    // The new state must be set before Bytes() is called below, because Bytes() reads the switches
    // themselves.
    button->SetState(button->GetState() == 0 ? 1 : 0);
    // setText emits textChanged at once, which runs SetFromText while this handler is still
    // active. The round ends there, as SetFromText writes only to the switches. Without a bound
    // edit the click just toggles the switch.
    if (m_edit)
        m_edit->setText(privileges::TextAfterChange(Bytes(), m_edit->text()));
}

CPrivilegeLampPanel::CPrivilegeLampPanel(const PrivilegeCaptions &captions, QWidget *parent)
    : QWidget(parent)
{
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(3);
    for (int bit = 0; bit < kPrivilegeCount; ++bit) {
        auto *lamp = new QLabel(QString::fromLatin1(captions[static_cast<size_t>(bit)]), this);
        lamp->setAlignment(Qt::AlignCenter);
        m_lamps[static_cast<size_t>(bit)] = lamp;
        Place(grid, lamp, bit);
    }
    // Gives the lamps their grey start colours; it has to follow the loop, as it touches every
    // lamp.
    SetPrivileges({});
}

void CPrivilegeLampPanel::SetPrivileges(const PrivilegeBytes &bytes)
{
    // Stored before the loop because IsLit reads m_bytes and not the argument.
    m_bytes = bytes;
    for (int bit = 0; bit < kPrivilegeCount; ++bit)
        SetLampColours(m_lamps[static_cast<size_t>(bit)], IsLit(bit));
}

QLabel *CPrivilegeLampPanel::Lamp(int bit) const
{
    return bit >= 0 && bit < kPrivilegeCount ? m_lamps[static_cast<size_t>(bit)] : nullptr;
}

} // namespace views
