#pragma once
// A toolbar that carries two most-recently-used combos; the main frame places one of them (its
// find box) on its find toolbar. GUI thread only.

#include "controls/mru_combo_box.h"

#include <QToolBar>

class CComboToolBar : public QToolBar
{
    Q_OBJECT
public:
    explicit CComboToolBar(const QString &title, QWidget *parent = nullptr);

    CMRUComboBox *FirstCombo() const { return m_combo1; }
    CMRUComboBox *SecondCombo() const { return m_combo2; }

private:
    CMRUComboBox *m_combo1 = nullptr;
    CMRUComboBox *m_combo2 = nullptr;
};
