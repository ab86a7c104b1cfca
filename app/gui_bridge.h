#pragma once
// The one way worker threads reach widgets. post() queues a function for the GUI thread and
// returns at once; send() runs it on the GUI thread and waits for it, or runs it directly when the
// caller already is the GUI thread, so it can never deadlock on itself. A function posted after
// the application object is gone is dropped.

#include <functional>

namespace gui {

void post(std::function<void()> fn);
void send(const std::function<void()> &fn);
bool onGuiThread();

} // namespace gui
