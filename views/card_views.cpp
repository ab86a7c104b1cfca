/*
 * Connects the main frame's commands to the card views and keeps one MDI child per title.
 * AttachCardViews records the frame in a shared Attachment, which Runner reads and OpenCardView
 * checks, so views can be opened only between attach and detach. A command goes through its opener
 * to OpenTypedView and on to OpenCardView, which either activates the child with that title or
 * builds a new one around a scroll area. CardViewOf then unwraps the scroll area to get back to
 * the view itself.
 */
#include "views/card_views.h"

#include "app/card_operation_runner.h"
#include "app/frame_commands.h"
#include "app/main_frame.h"
#include "app/reader_view_link.h"
#include "engine/operations/card_operations_notice.h"
#include "views/app_instance_install_view.h"
#include "views/applet_management_view.h"
#include "views/gp_card_info_view.h"
#include "views/icc_reader_res_setting_view.h"
#include "views/key_management/card_key_management_view.h"
#include "views/security_channel_view.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScrollArea>

#include <vector>

namespace views {

namespace {

// What one attach has to remember so that a detach can undo it. The guarded pointer turns null by
// itself if the frame is destroyed first.
struct Attachment
{
    QPointer<CMainFrame> frame;
    std::vector<QMetaObject::Connection> connections;
};

Attachment &State()
{
    static Attachment state;
    return state;
}

// Enables a command's action and ties it to open; a frame without that action is skipped. The
// frame is the context object, so Qt also drops the connection when the frame is destroyed.
void Connect(CMainFrame *frame, CMainFrame::Command command, std::function<void()> open)
{
    QAction *action = frame->Action(command);
    if (!action)
        return;
    action->setEnabled(true);
    State().connections.push_back(
        QObject::connect(action, &QAction::triggered, frame, [open = std::move(open)] { open(); }));
}

} // namespace

void AttachCardViews(CMainFrame *frame)
{
    // Undoes any earlier attach first; otherwise attaching twice would leave two connections on
    // each action and run its opener twice per click.
    DetachCardViews();
    Attachment &state = State();
    state.frame = frame;
    // Boxes the engine asks for mid-operation are shown on the GUI thread, owned by the view whose
    // operation runs (the frame for operations of other callers). The runner outlives the
    // handler: the frame stops it only after DetachCardViews.
    CardOperationRunner *runner = &frame->Runner();
    // The owner is asked for when a notice arrives, not now, so the box belongs to whichever
    // operation is running at that moment.
    SetOperationNoticeHandler([runner](const std::string &text) {
        ShowBox(runner->CurrentOwner(), QString::fromStdString(text));
    });
    QPointer<CMainFrame> guard(frame);
    Connect(frame, CMainFrame::Command::ReaderSetting, [guard] {
        if (guard)
            OpenReaderSettingView(guard);
    });
    Connect(frame, CMainFrame::Command::CardInformation, [guard] {
        if (guard)
            OpenCardInfoView(guard);
    });
    Connect(frame, CMainFrame::Command::InstallManagement, [guard] {
        if (guard)
            OpenInstallView(guard);
    });
    Connect(frame, CMainFrame::Command::CardContentManagement, [guard] {
        if (guard)
            OpenCardContentView(guard);
    });
    Connect(frame, CMainFrame::Command::CardKeyManagement, [guard] {
        if (guard)
            OpenCardKeyManagementView(guard);
    });
    Connect(frame, CMainFrame::Command::SecurityDomain, [guard] {
        if (guard)
            OpenSecurityDomainView(guard);
    });
}

// Child windows that are already open stay open. With the frame pointer cleared, Runner gives null
// and OpenCardView refuses to open or activate anything.
void DetachCardViews()
{
    Attachment &state = State();
    for (const QMetaObject::Connection &c : state.connections)
        QObject::disconnect(c);
    state.connections.clear();
    SetOperationNoticeHandler({});
    state.frame = nullptr;
}

CardOperationRunner *Runner()
{
    CMainFrame *frame = State().frame;
    return frame ? &frame->Runner() : nullptr;
}

// The window title is the only key to an open view. Code that changed a child's title would make
// the next call miss it and open a second one.
QMdiSubWindow *OpenCardView(CMainFrame *frame, const QString &title,
                            const std::function<QWidget *()> &create)
{
    // The runner is tested before create is called, because the create function from OpenTypedView
    // dereferences Runner() without a test of its own.
    if (!frame || !Runner())
        return nullptr;
    QMdiArea *mdi = frame->MdiArea();
    for (QMdiSubWindow *child : mdi->subWindowList()) {
        if (child->windowTitle() == title) {
            mdi->setActiveSubWindow(child);
            child->showMaximized();
            return child;
        }
    }
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("CardViewScroll"));
    // The form fills a larger window and keeps its own minimum size in a smaller one.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // create runs only when no child has the title, so reopening an open view keeps its fields.
    // The scroll area takes ownership of the view, and the child window takes ownership of the
    // scroll area.
    scroll->setWidget(create());
    QMdiSubWindow *child = mdi->addSubWindow(scroll);
    // Closing the child deletes it together with the view inside. The next call then finds no such
    // title and starts with a new view.
    child->setAttribute(Qt::WA_DeleteOnClose);
    // Set before returning, since the next lookup depends on it.
    child->setWindowTitle(title);
    child->setWindowIcon(CardViewIcon(title));
    child->showMaximized();
    mdi->setActiveSubWindow(child);
    return child;
}

// Null passes through each step: no child, a child whose widget is not a scroll area and an empty
// scroll area all give null.
QWidget *CardViewOf(const QMdiSubWindow *child)
{
    auto *scroll = child ? qobject_cast<QScrollArea *>(child->widget()) : nullptr;
    return scroll ? scroll->widget() : nullptr;
}

namespace {

// The card view of this type under title, made with the card operation runner when not open yet.
template <typename View> View *OpenTypedView(CMainFrame *frame, const char *title)
{
    QMdiSubWindow *child =
        OpenCardView(frame, QString::fromLatin1(title), [] { return new View(*Runner()); });
    // Gives null when nothing was opened, and also when the child with this title holds a view of
    // another type, so two view types must not share a title.
    return qobject_cast<View *>(CardViewOf(child));
}

} // namespace

// This opener and those below return a pointer owned by the child window. It dangles once the user
// closes that window, so a caller that keeps it needs a QPointer.
CIccReaderResSettingView *OpenReaderSettingView(CMainFrame *frame)
{
    return OpenTypedView<CIccReaderResSettingView>(frame, kReaderSettingTitle);
}

CGPCardInfoView *OpenCardInfoView(CMainFrame *frame)
{
    return OpenTypedView<CGPCardInfoView>(frame, kCardInfoTitle);
}

CAppInstanceInstallView *OpenInstallView(CMainFrame *frame)
{
    return OpenTypedView<CAppInstanceInstallView>(frame, kInstallTitle);
}

CAppletManagementView *OpenCardContentView(CMainFrame *frame)
{
    return OpenTypedView<CAppletManagementView>(frame, kCardContentTitle);
}

CCardKeyManagementView *OpenCardKeyManagementView(CMainFrame *frame)
{
    return OpenTypedView<CCardKeyManagementView>(frame, kCardKeyManagementTitle);
}

CSecurityChannelView *OpenSecurityDomainView(CMainFrame *frame)
{
    return OpenTypedView<CSecurityChannelView>(frame, kSecurityDomainTitle);
}

} // namespace views
