#pragma once
// The caret-position pane of the status bar: the owner stores the text ("Ln:%d,Col:%d,Sel:%d" or
// empty) in m_strText and then asks the pane to show it (WM_USER+105). GUI thread only.

#include <QString>
#include <QWidget>

class QLabel;

class CBottomRowColShowDlg : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kTextId = 1265;

    explicit CBottomRowColShowDlg(QWidget *parent = nullptr);

    // WM_USER+105: copies m_strText into the pane's text.
    void OnShowText();
    QString ShownText() const;

    QString m_strText;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QLabel *m_text = nullptr;
};
