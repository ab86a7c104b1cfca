// The length-limiting validator counting UTF-8 bytes: what a record field of a fixed byte width
// can hold is what can be typed.
#include "controls/length_validator.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

// Types text a character at a time, as a keyboard with those letters would.
void Type(QLineEdit &edit, const QString &text)
{
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(&edit, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(&edit, &release);
    }
}

TEST(LengthValidatorBytes, TypingStopsAtTheByteWidthNotTheCharacterCount)
{
    struct Case
    {
        const char *typed; // UTF-8
        int maxBytes;
        const char *kept; // UTF-8
    };
    for (const Case &c : {Case{"abcdef", 4, "abcd"},
                          // Two-byte letters: the third would make 6 bytes.
                          Case{"\xc3\xa9\xc3\xa9\xc3\xa9", 5, "\xc3\xa9\xc3\xa9"},
                          // A one-byte letter still fits after two two-byte ones.
                          Case{"\xc3\xa9\xc3\xa9\xc3\xa9x", 5, "\xc3\xa9\xc3\xa9x"},
                          // A three-byte letter does not fit into the last two bytes.
                          Case{"abc\xe4\xb8\xad", 5, "abc"}}) {
        SCOPED_TRACE(c.typed);
        QLineEdit edit;
        controls::LimitInputBytes(&edit, c.maxBytes);
        Type(edit, QString::fromUtf8(c.typed));
        EXPECT_EQ(edit.text(), QString::fromUtf8(c.kept));
        EXPECT_LE(edit.text().toUtf8().size(), c.maxBytes);
    }
}

TEST(LengthValidatorBytes, AValueSetByTheProgramIsNotCut)
{
    QLineEdit edit;
    controls::LimitInputBytes(&edit, 3);
    edit.setText(QStringLiteral("0123456789"));
    EXPECT_EQ(edit.text(), QStringLiteral("0123456789"));
    EXPECT_FALSE(edit.hasAcceptableInput());
}

} // namespace
