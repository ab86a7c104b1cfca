#pragma once
// Where the docking controls ask for the cursor position (global coordinates) and whether some
// window holds the mouse capture. The program uses the real cursor and Qt's mouse grabber; tests
// install their own answers. GUI thread only.

#include <QPoint>

#include <functional>

namespace controls {

struct PointerSeam
{
    std::function<QPoint()> cursorPos;
    std::function<bool()> mouseCaptured;
};

// Installs a seam; an empty member falls back to the real answer.
void SetPointerSeam(PointerSeam seam);
QPoint CursorPos();
bool MouseCaptured();

} // namespace controls
