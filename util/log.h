#pragma once
// The program's trace. Every subsystem logs through OutputLog (the Console text of the Output
// pane); the reader driver's APDU traffic goes through ApduLogCallback (the APDU Controller pane),
// stamped with the local time. Callers put "\r\n" at the end of their own lines.
//
// All functions may be called from any thread. Each call hands one whole text to the installed
// sink under a per-channel lock, so texts of different threads never interleave and each thread's
// texts keep their order. Until a sink is installed the text is dropped.

#include <cstdint>
#include <memory>
#include <string>

enum class LogChannel { Console, Apdu };

class LogSink
{
public:
    virtual ~LogSink() = default;
    // Called with the channel's lock held: must not block on the GUI and must not log.
    virtual void Write(LogChannel channel, const std::string &text) = 0;
};

// Installs the sink (nullptr drops all text again). Thread-safe.
void SetLogSink(std::shared_ptr<LogSink> sink);

// Keeps a copy of the Console texts that the constructing thread writes while the capture lives
// (with or without a sink; an inner capture and its outer one both get them). For code that
// reports in a box the text of a failure that was only logged. Lives on one thread's stack.
class ConsoleCapture
{
public:
    ConsoleCapture();
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture &) = delete;
    ConsoleCapture &operator=(const ConsoleCapture &) = delete;

    const std::string &Text() const { return m_text; }
    // The last line that holds more than blanks; empty when there is none.
    std::string LastLine() const;

private:
    friend void CaptureConsoleText(const std::string &text);
    std::string m_text;
    ConsoleCapture *m_outer;
};

// printf-style; a text is cut at 102,399 characters.
void OutputLog(const char *format, ...) __attribute__((format(printf, 1, 2)));
// "<stamp> " then the printf-style text, cut at 10,239 characters in all. The stamp is
// "%02u-%02u-%02u %02u:%02u:%02u:%02u" of the local time.
void ApduLogCallback(const char *format, ...) __attribute__((format(printf, 1, 2)));
// The label followed by the bytes as upper-case hex; a length of 0 logs the label alone.
void OutputHexLog(const char *label, const uint8_t *bytes, int length);
// The hex text alone; nothing for a length of 0 or less.
void OutputHex(const uint8_t *bytes, int length);
