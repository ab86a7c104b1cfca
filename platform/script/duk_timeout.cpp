// The execution-timeout hook compiled into Duktape: every few hundred thousand bytecode
// instructions the interpreter asks whether to stop. The heap's user data is the run's stop flag.

#include <atomic>

extern "C" int quorvane_duk_exec_timeout_check(void *udata)
{
    const auto *stop = static_cast<const std::atomic<bool> *>(udata);
    return stop != nullptr && stop->load(std::memory_order_relaxed) ? 1 : 0;
}
