#include "app/window_workers.h"

#include "app/gui_bridge.h"

void WindowWorkers::Start(std::function<void(const Reply &reply)> work)
{
    m_group.start([open = m_open, work = std::move(work)] {
        work([open](std::function<void()> apply) {
            gui::post([open, apply = std::move(apply)] {
                if (open->load())
                    apply();
            });
        });
    });
}

void WindowWorkers::Close()
{
    m_open->store(false);
    m_group.joinAll();
    // A window shown again starts afresh; results of the earlier workers stay dropped.
    m_open = std::make_shared<std::atomic<bool>>(true);
}
