#pragma once
// The message boxes that card operations show (for instance "Executing Get Data APDU failed!").
// Engine code never touches a window: it hands the text to the notice handler that the GUI
// installs, which shows a modal box on the GUI thread (marshalled there when the operation runs on
// a worker) and returns once it is closed. Without a handler the text is only written to the
// Console log, as "<text>\r\n".
//
// A caller that shows its own failure box after an operation asks OperationNoticeShown() first,
// so that one failure never gets two boxes.
//
// Thread-safe: the handler may be replaced from any thread; it is called on the thread that runs
// the operation, never with a lock of the log held, but with the card-operation lock held: a
// handler that waits for the GUI thread needs a GUI thread that never blocks on that lock while a
// worker runs (take it there with std::try_to_lock and refuse the second operation instead).

#include <functional>
#include <string>

using OperationNoticeHandler = std::function<void(const std::string &text)>;

// Installs the handler (an empty function restores the log-only default).
void SetOperationNoticeHandler(OperationNoticeHandler handler);

// Shows the text through the handler and marks the calling thread's current operation as having
// shown a notice.
void ShowOperationNotice(const std::string &text);

// true when a notice was shown on this thread since the last card operation started on it.
bool OperationNoticeShown();
// Clears that mark (each card operation does so when it starts).
void ClearOperationNoticeShown();
