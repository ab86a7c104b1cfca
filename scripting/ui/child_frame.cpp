/*
 * Ties a document, which knows the path and writes the file, to an editor that holds the text and
 * the modified flag. Saving passes the text from the editor to the document, and closing goes
 * through the same save.
 */
#include "scripting/ui/child_frame.h"

#include "app/message_box.h"
#include "scripting/ui/quorvane_doc.h"
#include "scripting/ui/quorvane_view.h"

#include <QCloseEvent>
#include <QFileInfo>

CChildFrame::CChildFrame(QWidget *parent)
    : QMdiSubWindow(parent), m_doc(new CQuorvaneDoc(this)), m_view(new CQuorvaneView)
{
    setWidget(m_view);
    setAttribute(Qt::WA_DeleteOnClose);
}

void CChildFrame::SetFile(const QString &path)
{
    m_doc->SetPath(path);
    const QString name = QFileInfo(path).fileName();
    setWindowTitle(name);
    m_view->SetFileName(name);
}

bool CChildFrame::SaveTo(const QString &path)
{
    QString error;
    if (!m_doc->Save(path, m_view->toPlainText(), error)) {
        msgbox::Show(this, error, windowTitle());
        return false;
    }
    // Reached only after a successful write, so a failed save still prompts on the next close.
    m_view->SetModified(false);
    return true;
}

void CChildFrame::closeEvent(QCloseEvent *event)
{
    if (m_view->IsModified()) {
        const auto answer = msgbox::Show(
            this, QStringLiteral("This script file has been modified, do you want to save it?"),
            windowTitle(), QMessageBox::Yes | QMessageBox::No);
        if (answer == QMessageBox::Yes && !SaveTo(m_doc->Path())) {
            event->ignore();
            return;
        }
    }
    // Emitted before the base class handles the event, while the frame is still whole; the flag
    // stops a repeated close event from announcing it again.
    if (!m_announced) {
        m_announced = true;
        emit closing(this);
    }
    QMdiSubWindow::closeEvent(event);
}
