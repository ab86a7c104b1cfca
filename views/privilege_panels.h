#pragma once
// GlobalPlatform privileges as the card-management forms show and edit them. One model for
// every form: the privileges text stands for three bytes (an odd text is read with a "0"
// appended, missing bytes are 0), the three bytes for 20 bits (bit n: byte n / 8, mask
// 0x80 >> (n % 8), from 0 "Security Domain" to 19 "Contactless Self-Activation"), and a change of
// the bits is written back as one byte, or as three once byte 2 or 3 is used or the text already
// is longer than one byte (a three-byte text stays three bytes long).
//
// Two panels sit on the model: the switch panel (20 CSwitchButton that edit a privileges field)
// and the lamp panel (20 labels, green when their bit is set). The captions differ between the
// forms, so each panel takes its caption table. GUI thread only.

#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>

class CSwitchButton;
class QLabel;
class QLineEdit;

namespace views {

inline constexpr int kPrivilegeCount = 20;
using PrivilegeBytes = std::array<uint8_t, 3>;
using PrivilegeCaptions = std::array<const char *, kPrivilegeCount>;

// The captions of the switches (install view, privileges map) and of the lamps (content and card
// information views), in bit order.
extern const PrivilegeCaptions kSwitchCaptions;
extern const PrivilegeCaptions kLampCaptions;

namespace privileges {

// The three bytes a privileges text stands for.
PrivilegeBytes FromText(const QString &text);
// Whether bit (0 to 19) is set; false for any other bit.
bool BitSet(const PrivilegeBytes &bytes, int bit);
void SetBit(PrivilegeBytes &bytes, int bit, bool on);
// The text for bytes after a change of the bits, current being the text before it.
QString TextAfterChange(const PrivilegeBytes &bytes, const QString &current);

} // namespace privileges

// Three columns of 8, 8 and 4 switches. Bound to an edit, the switches follow its text and a
// click on a switch toggles it and rewrites the text.
class CPrivilegeSwitchPanel : public QWidget
{
    Q_OBJECT
public:
    explicit CPrivilegeSwitchPanel(const PrivilegeCaptions &captions, QWidget *parent = nullptr);

    void Bind(QLineEdit *edit);
    // Sets every switch from text.
    void SetFromText(const QString &text);
    // The bytes of the switches that are on.
    PrivilegeBytes Bytes() const;
    CSwitchButton *Switch(int bit) const;

private:
    void OnSwitchClicked(int bit);

    std::array<CSwitchButton *, kPrivilegeCount> m_switches{};
    QLineEdit *m_edit = nullptr;
};

// Three columns of 8, 8 and 4 labels: green when their bit is set, else grey with white text.
class CPrivilegeLampPanel : public QWidget
{
    Q_OBJECT
public:
    explicit CPrivilegeLampPanel(const PrivilegeCaptions &captions, QWidget *parent = nullptr);

    void SetPrivileges(const PrivilegeBytes &bytes);
    void Clear() { SetPrivileges({}); }
    const PrivilegeBytes &Privileges() const { return m_bytes; }
    bool IsLit(int bit) const { return privileges::BitSet(m_bytes, bit); }
    // Null for a bit outside 0 to 19.
    QLabel *Lamp(int bit) const;

private:
    std::array<QLabel *, kPrivilegeCount> m_lamps{};
    PrivilegeBytes m_bytes{};
};

} // namespace views
