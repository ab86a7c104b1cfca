#pragma once
// The busy popup the application owns, as calls a window can be given: shown, retitled and closed
// from a worker thread. Unset calls do nothing.

#include <QString>

#include <functional>

struct BusyPopup
{
    std::function<void(const QString &text)> show;
    std::function<void(const QString &text)> setText;
    std::function<void()> close;
};
