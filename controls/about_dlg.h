#pragma once
// The About box: the product and its version, the script-engine and shell versions, and where to
// find the maker. GUI thread only.

#include <QDialog>
#include <QString>

class QLabel;

class CAboutDlg : public QDialog
{
    Q_OBJECT
public:
    // The maker's web address, shown here and behind the status bar's company strip.
    static constexpr const char *kMakerAddress = "https://quorvane.invalid/";

    CAboutDlg(const QString &productName, const QString &version, QWidget *parent = nullptr);

    QString ProductLine() const;      // line 1001
    QString ScriptEngineLine() const; // line 1002
    QString ShellLine() const;        // line 1004

private:
    QLabel *m_line1001 = nullptr;
    QLabel *m_line1002 = nullptr;
    QLabel *m_line1004 = nullptr;
};
