#include "controls/pointer_seam.h"

#include <QCursor>
#include <QWidget>

namespace controls {
namespace {
PointerSeam &Seam()
{
    static PointerSeam seam;
    return seam;
}
} // namespace

void SetPointerSeam(PointerSeam seam)
{
    Seam() = std::move(seam);
}

QPoint CursorPos()
{
    return Seam().cursorPos ? Seam().cursorPos() : QCursor::pos();
}

bool MouseCaptured()
{
    // A widget holding an explicit grab or the implicit one of a pressed button.
    return Seam().mouseCaptured ? Seam().mouseCaptured() : QWidget::mouseGrabber() != nullptr;
}

} // namespace controls
