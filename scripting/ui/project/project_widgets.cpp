/*
 * Builds the small controls the wizard's pages and dialogs are put together from. Hex edits are
 * cleaned after the fact: the typed text is already in the edit when FilterEdit rewrites it and
 * puts caret and selection back. The list helpers address rows by top-level index. Modal dialogs
 * go through one shared runner, which is empty until one is set.
 */
#include "scripting/ui/project/project_widgets.h"

#include "app/file_chooser.h"
#include "controls/hyper_link_static.h"
#include "scripting/project/new_project.h"
#include "views/record_picker.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QObject>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace project_ui {

namespace {

void FilterEdit(QLineEdit *edit)
{
    const QString text = edit->text();
    int start = edit->selectionStart();
    // Without a selection selectionStart() is -1 and the caret serves as an empty range: a caret
    // at 3 gives start and end 3.
    int end = start < 0 ? edit->cursorPosition() : start + edit->selectionLength();
    if (start < 0)
        start = end;
    const project::HexFilterResult r = project::FilterHexInput(text.toStdU16String(), start, end);
    const QString filtered = QString::fromStdU16String(r.text);
    // A selection made leftwards has its caret at the left end; the negative length passed to
    // setSelection below restores that direction.
    const bool caretAtStart = start < end && edit->cursorPosition() == start;
    // setText raises textChanged, never textEdited, so the hook does not run again.
    if (filtered != text)
        edit->setText(filtered);
    if (r.start == r.end)
        edit->setCursorPosition(r.end);
    else if (caretAtStart)
        edit->setSelection(r.end, r.start - r.end);
    else
        edit->setSelection(r.start, r.end - r.start);
}

class HexInputHook : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The hook is installed on line edits alone, which the cast relies on.
        if (event->type() == QEvent::KeyRelease || event->type() == QEvent::MouseButtonRelease)
            FilterEdit(static_cast<QLineEdit *>(watched));
        // False lets the edit still handle the release itself.
        return false;
    }
};

DialogRunner &Runner()
{
    static DialogRunner runner;
    return runner;
}

} // namespace

void InstallHexInputFilter(QLineEdit *edit)
{
    // The edit is the hook's parent, so the hook is deleted with it.
    edit->installEventFilter(new HexInputHook(edit));
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit] { FilterEdit(edit); });
}

QLineEdit *MakeEdit(QWidget *parent, int maxLength, bool readOnly)
{
    auto *edit = new QLineEdit(parent);
    // Zero or less leaves Qt's own limit in place.
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
    edit->setReadOnly(readOnly);
    return edit;
}

QTreeWidget *MakeList(QWidget *parent, const std::vector<std::pair<const char *, int>> &columns)
{
    QTreeWidget *list = views::MakeRecordList(parent, columns);
    list->header()->setSectionsMovable(true);
    return list;
}

void AddListButtons(QVBoxLayout *layout, QWidget *parent, std::function<void()> add,
                    std::function<void()> remove)
{
    auto *row = new QHBoxLayout;
    row->addStretch();
    auto *plus = new QPushButton(QStringLiteral("+"), parent);
    auto *minus = new QPushButton(QStringLiteral("--"), parent);
    row->addWidget(plus);
    row->addWidget(minus);
    layout->addLayout(row);
    // An empty std::function is not connected, since calling it would throw. With parent as the
    // context, the connection ends when parent is destroyed.
    if (add)
        QObject::connect(plus, &QPushButton::clicked, parent, std::move(add));
    if (remove)
        QObject::connect(minus, &QPushButton::clicked, parent, std::move(remove));
}

void OnRowClicks(QTreeWidget *list, std::function<void(int)> click,
                 std::function<void(int)> doubleClick)
{
    // click is optional, but doubleClick is called unchecked and must not be empty. A double click
    // also runs click for its first press and release.
    if (click)
        QObject::connect(list, &QTreeWidget::itemClicked, list,
                         [list, click = std::move(click)](QTreeWidgetItem *item) {
                             click(list->indexOfTopLevelItem(item));
                         });
    QObject::connect(list, &QTreeWidget::itemDoubleClicked, list,
                     [list, doubleClick = std::move(doubleClick)](QTreeWidgetItem *item) {
                         doubleClick(list->indexOfTopLevelItem(item));
                     });
}

void AppendRow(QTreeWidget *list, const QStringList &cells)
{
    // Constructing the item with the list as its parent already appends it, so its index is the
    // last row.
    auto *item = new QTreeWidgetItem(list);
    SetRowTexts(list, list->indexOfTopLevelItem(item), cells);
}

void SetRowTexts(QTreeWidget *list, int row, const QStringList &cells)
{
    // A row outside the list is ignored. Columns beyond the given cells keep their text.
    QTreeWidgetItem *item = list->topLevelItem(row);
    if (!item)
        return;
    for (int i = 0; i < cells.size(); ++i) {
        item->setText(i, cells[i]);
        item->setTextAlignment(i, Qt::AlignCenter);
    }
}

QStringList RowTexts(const QTreeWidget *list, int row)
{
    // A missing row gives an empty list, an existing one a text per column, empty where none was
    // set.
    QStringList cells;
    if (const QTreeWidgetItem *item = list->topLevelItem(row)) {
        for (int i = 0; i < list->columnCount(); ++i)
            cells << item->text(i);
    }
    return cells;
}

int SelectionMark(const QTreeWidget *list)
{
    // An item can be current without being selected, for instance after the selection was cleared,
    // so both are checked.
    QTreeWidgetItem *item = list->currentItem();
    return item && item->isSelected() ? list->indexOfTopLevelItem(item) : -1;
}

CHyperLinkStatic *MakeLink(const QString &text, QWidget *parent, std::function<void()> clicked)
{
    auto *link = new CHyperLinkStatic(parent);
    link->setText(text);
    // The whole text stays readable however the row is squeezed.
    link->setMinimumWidth(link->fontMetrics().horizontalAdvance(text) + 8);
    link->SetClickMode(CHyperLinkStatic::kNotify);
    QObject::connect(link, &CHyperLinkStatic::linkNotify, link,
                     [clicked = std::move(clicked)](int) { clicked(); });
    return link;
}

void SetDialogRunner(DialogRunner runner)
{
    // Installing an empty runner brings exec() back.
    Runner() = std::move(runner);
}

int RunDialog(QDialog &dialog)
{
    return Runner() ? Runner()(dialog) : dialog.exec();
}

QString ChooseFolder(QWidget *owner, const QString &start)
{
    return filechooser::Folder(owner, QStringLiteral("Choose Directory"), start);
}

QString ChooseCapFile(QWidget *owner, const QString &folder)
{
    return filechooser::OpenFile(owner, QString(), folder, QStringLiteral("*.cap"));
}

} // namespace project_ui
