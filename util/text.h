#pragma once
// Text helpers: number parsing as the user types it, BER lengths, the record-list split and join
// rules that the stores in SysConfig.ini and the profile rely on, and the command-shell tokenizer.
// They keep no state and do not log.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// BER definite length, minimal form: 0..127 one byte; else 0x80+k and k big-endian bytes (k 1..4).
// out needs 5 bytes. Always returns 0.
int EncodeBerLength(uint32_t n, uint8_t *out, int *outCount);
// Bytes EncodeBerLength writes for n: 1 to 5.
int BerLengthSize(uint32_t n);

// -1 when longer than 12 characters; else atoi-style (leading digits only, 0 when none).
int CStringToDecimal(std::string_view text);
// -1 when longer than 12 characters; else strtol base 16 (leading hex digits, saturated at
// 0x7FFFFFFF, 0 when none).
int CStringHexToInt(std::string_view text);
// -1 for an empty text, 1 when any character is outside 0-9 A-F a-f, else 0.
int IsHexString(std::string_view text);
int IsHexCString(std::string_view text);
// -1 for an empty text, 1 when any character is outside 0-9, else 0.
int IsDecimalString(std::string_view text);

// a..z to A..Z in place; other bytes stay.
void StrToUpper(char *text);
// Removes every occurrence of pattern (not empty), searching again from the start after each
// removal, so occurrences a removal brings together go too.
void EraseAll(std::string &text, const std::string &pattern);
// EraseAll on a copy of a zero-terminated text, written back over the caller's buffer.
void EraseAllInPlace(char *text, const char *pattern);
// Index of the first element equal to text, else -1.
int FindStringIndex(const std::vector<std::string> &list, const std::string &text);
// sprintf into a 1024-byte buffer: the result holds at most 1023 characters (longer output is cut).
std::string &FormatStdString(std::string &out, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
// "YYYYMMDD" to "YYYY-MM-DD" in place (buffer of 11 bytes); "hhmmss" to "hh:mm:ss" (9 bytes).
void FormatDateText(char *text);
void FormatTimeText(char *text);

// Splitting (one-character delimiters): the pieces between delimiters are appended; an empty text
// gives nothing; a trailing delimiter ends the last piece and adds no empty one. After a found
// delimiter the search goes on one character behind its first character. An empty delimiter
// (or quote) never occurs.
int SplitString(std::string text, std::string delimiter, std::vector<std::string> &out);
// SplitString, plus one empty piece when the text's last character is a hyphen.
int SplitKeepTrailingEmpty(std::string text, std::string delimiter, std::vector<std::string> &out);
// Cut at the first delimiter while it occurs, else at the second (the editor passes "\r\n", "\r").
// As above the next piece starts one character behind the found position, so with "\r\n" the
// "\n" leads the next piece ("a\r\nb" gives "a" and "\nb").
int SplitStringTwoDelims(std::string text, std::string first, std::string second,
                         std::vector<std::string> &out);
// Pieces that a delimiter ends go in under 0, 1, 2...; returns their number, or 0 as soon as a rest
// without a final delimiter remains (the pieces before it stay in the map).
int SplitToIndexMap(std::string text, std::string delimiter, std::map<int, std::string> &out);
// left/right of the first delimiter; 0, or -1 when it does not occur (outputs untouched).
int SplitAtFirst(std::string text, std::string delimiter, std::string &left, std::string &right);
// Command-shell tokens with quoting; the number appended, 0 on a quoting error (tokens appended
// before the error stay).
int TokenizeCommandLine(std::string text, std::string delimiter, std::string quote,
                        std::vector<std::string> &out);

// Appends key, sep1, value, sep2 for every entry in ascending key order; returns 0.
int JoinMap(const std::map<std::string, std::string> &map, std::string sep1, std::string sep2,
            std::string &out);
// Key of the first entry (key order) whose value equals value: 0, or 1 when none.
int FindMapKeyByValue(const std::map<std::string, std::string> &map, std::string value,
                      std::string &key);
// 0 when the key exists, 1 when not.
int MapHasKey(const std::map<std::string, std::string> &map, std::string key);
