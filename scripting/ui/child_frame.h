#pragma once
// The MDI child of a script or shell file: a maximised QMdiSubWindow titled with the file name,
// holding the document and its editor. Closing a modified window asks "This script file has been
// modified, do you want to save it?" whatever its kind; Yes saves to the window's own file, and a
// failed save shows the error and keeps the window open. Just before it goes the window
// announces itself with closing(), once. GUI thread only.

#include <QMdiSubWindow>

class CQuorvaneDoc;
class CQuorvaneView;

class CChildFrame : public QMdiSubWindow
{
    Q_OBJECT
public:
    explicit CChildFrame(QWidget *parent = nullptr);

    CQuorvaneDoc *Document() const { return m_doc; }
    CQuorvaneView *View() const { return m_view; }
    // The file name as the title, and the document's path.
    void SetFile(const QString &path);
    // Writes the editor's text to path (the document's path from then on) and clears the modified
    // flag; false after showing the error, the flag and the file unchanged.
    bool SaveTo(const QString &path);

signals:
    void closing(CChildFrame *frame);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    CQuorvaneDoc *m_doc;
    CQuorvaneView *m_view;
    bool m_announced = false;
};
