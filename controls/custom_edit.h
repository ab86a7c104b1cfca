#pragma once
// The in-place editor of the editable list: it hides itself when it loses the focus.

#include <QLineEdit>

class CCustomEdit : public QLineEdit
{
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

protected:
    void focusOutEvent(QFocusEvent *event) override;
};
