/*
 * Turns the mail files of a test server into records and picks check codes and passwords out of
 * their text. LatestMailTo reads the whole folder again at each call, so it sees mail written
 * since the last one. Files that don't have the expected layout are skipped without an error.
 */
#include "outbox_reader.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

std::vector<OutboxMail> ReadOutbox(const std::string &dataDir)
{
    std::vector<OutboxMail> mails;
    // With the error code a missing folder gives an empty list instead of an exception.
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(dataDir + "/outbox", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name[0] == '.' || entry.path().extension() != ".mail")
            continue;
        std::ifstream in(entry.path());
        std::stringstream all;
        all << in.rdbuf();
        const std::string text = all.str();
        OutboxMail mail;
        mail.file = name;
        const size_t toEnd = text.find('\n');
        const size_t subjectEnd = text.find('\n', toEnd + 1);
        // The npos checks come first, so the positions used after them are real.
        if (toEnd == std::string::npos || subjectEnd == std::string::npos ||
            text.rfind("To: ", 0) != 0 || text.compare(toEnd + 1, 9, "Subject: ") != 0 ||
            text.compare(subjectEnd + 1, 1, "\n") != 0)
            continue;
        mail.to = text.substr(4, toEnd - 4);
        // Skips the line break and the nine characters of "Subject: ". For "To: a@b\nSubject:
        // Hi\n\nText\n" toEnd is 7 and subjectEnd 19, so the subject is two characters from 17 and
        // the text starts at 21.
        mail.subject = text.substr(toEnd + 10, subjectEnd - toEnd - 10);
        mail.text = text.substr(subjectEnd + 2);
        if (!mail.text.empty() && mail.text.back() == '\n')
            mail.text.pop_back();
        mails.push_back(std::move(mail));
    }
    // Directory order is unspecified; the newest mail is taken to have the greatest file name.
    std::sort(mails.begin(), mails.end(),
              [](const OutboxMail &a, const OutboxMail &b) { return a.file < b.file; });
    return mails;
}

std::optional<OutboxMail> LatestMailTo(const std::string &dataDir, const std::string &to)
{
    const std::vector<OutboxMail> mails = ReadOutbox(dataDir);
    for (auto it = mails.rbegin(); it != mails.rend(); ++it)
        if (it->to == to)
            return *it;
    return std::nullopt;
}

std::string CheckCodeIn(const std::string &text)
{
    for (size_t i = 0; i < text.size();) {
        size_t j = i;
        while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j])))
            ++j;
        if (j - i == 6)
            return text.substr(i, 6);
        // Jumps over a whole run of digits, so "1234567" doesn't yield "234567".
        i = j == i ? i + 1 : j;
    }
    return {};
}

std::string TemporaryPasswordIn(const std::string &text)
{
    const size_t start = text.find(": ");
    if (start == std::string::npos)
        return {};
    const size_t end = text.find_first_of(" \n", start + 2);
    return text.substr(start + 2, end == std::string::npos ? std::string::npos : end - start - 2);
}
