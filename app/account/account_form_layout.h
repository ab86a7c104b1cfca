#pragma once
// Layout helpers of the account dialogs: a labelled row of a grid, the edit-box font and the tab
// order.

#include <QFont>
#include <QGridLayout>
#include <QLabel>

#include <initializer_list>

namespace account_ui {

// The font of the dialogs' main edit boxes: the default GUI font, 14 pixels high, normal weight.
inline QFont EditFont()
{
    QFont font;
    font.setPixelSize(14);
    font.setWeight(QFont::Normal);
    return font;
}

// label in column 0 of row, field in column 1 over span columns.
inline void AddRow(QGridLayout *grid, int row, const QString &label, QWidget *field, int span = 1)
{
    auto *text = new QLabel(label, grid->parentWidget());
    text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(text, row, 0);
    grid->addWidget(field, row, 1, 1, span);
}

// Tab moves through widgets in the order given.
inline void ChainTabOrder(std::initializer_list<QWidget *> widgets)
{
    QWidget *previous = nullptr;
    for (QWidget *next : widgets) {
        if (previous != nullptr)
            QWidget::setTabOrder(previous, next);
        previous = next;
    }
}

} // namespace account_ui
