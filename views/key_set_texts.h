#pragma once
// The key texts of a stored DES or AES key set as the key-set dialogs and calculator pages show
// them. GUI thread only.

#include <QString>

#include <array>
#include <string>

namespace views {

// The set's ENC, MAC and DEK keys as hex, in that order.
template <typename Record> std::array<QString, 3> KeyTripleTexts(const Record &record)
{
    std::array<QString, 3> texts;
    std::string text;
    record.GetEncHex(text);
    texts[0] = QString::fromStdString(text);
    record.GetMacHex(text);
    texts[1] = QString::fromStdString(text);
    record.GetDekHex(text);
    texts[2] = QString::fromStdString(text);
    return texts;
}

} // namespace views
