/*
 * Hides the line edit once the base class has handled the focus loss.
 */
#include "controls/custom_edit.h"

void CCustomEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    hide();
}
