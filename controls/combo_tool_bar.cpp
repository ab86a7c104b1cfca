#include "controls/combo_tool_bar.h"

CComboToolBar::CComboToolBar(const QString &title, QWidget *parent) : QToolBar(title, parent)
{
    // The combos belong to the bar; whoever places one adds it with addWidget.
    m_combo1 = new CMRUComboBox(this);
    m_combo2 = new CMRUComboBox(this);
    m_combo1->hide();
    m_combo2->hide();
}
