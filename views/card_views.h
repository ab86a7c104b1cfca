#pragma once
// Attaches the card-management views to the main frame: enables the frame's view commands and
// opens each view as the MDI child of its fixed title, at most one of each. Also routes the boxes
// the engine asks for to the GUI thread, owned by the view whose operation runs. The views share
// the frame's card-operation runner. GUI thread only.

#include <QString>

#include <functional>

class CardOperationRunner;
class CMainFrame;
class QMdiSubWindow;
class QWidget;

namespace views {

class CIccReaderResSettingView;
class CGPCardInfoView;
class CAppInstanceInstallView;
class CAppletManagementView;
class CCardKeyManagementView;
class CSecurityChannelView;

inline constexpr const char *kCardInfoTitle = "GP Card Information";
inline constexpr const char *kInstallTitle = "Install Management";
inline constexpr const char *kCardContentTitle = "Card Content Management";
inline constexpr const char *kCardKeyManagementTitle = "Card Key Management";

// Called once the frame and the engine's objects exist.
void AttachCardViews(CMainFrame *frame);
// Detaches the commands and the notice handler. Called before the frame and the engine's objects
// are destroyed; harmless when not attached.
void DetachCardViews();
// The frame's runner, which the attached views use; null when not attached.
CardOperationRunner *Runner();

// Activates the child titled title (maximised) when there is one, else creates the view with
// create() and shows it as a new maximised child of that title, inside a scroll area so that a
// form larger than its window can be scrolled, with the icon of the command that opens it. Null
// when not attached.
QMdiSubWindow *OpenCardView(CMainFrame *frame, const QString &title,
                            const std::function<QWidget *()> &create);
// The view a child window created by OpenCardView holds (null for another child).
QWidget *CardViewOf(const QMdiSubWindow *child);
CIccReaderResSettingView *OpenReaderSettingView(CMainFrame *frame);
CGPCardInfoView *OpenCardInfoView(CMainFrame *frame);
CAppInstanceInstallView *OpenInstallView(CMainFrame *frame);
CAppletManagementView *OpenCardContentView(CMainFrame *frame);
CCardKeyManagementView *OpenCardKeyManagementView(CMainFrame *frame);
CSecurityChannelView *OpenSecurityDomainView(CMainFrame *frame);

} // namespace views
