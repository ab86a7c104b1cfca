/*
 * Builds a fixed column of three text lines, a link and an OK button, all in the constructor. The
 * three getters read the labels back, so they return exactly what is on screen and no second copy
 * of the text is kept. Qt's parent ownership deletes the widgets with the dialog.
 */
#include "controls/about_dlg.h"

#include "controls/hyper_link_static.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

CAboutDlg::CAboutDlg(const QString &productName, const QString &version, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("About ") + productName);
    auto *layout = new QVBoxLayout(this);
    m_line1001 = new QLabel(productName + QLatin1Char(' ') + version +
                                QStringLiteral(" (Release Date:2017-09-08)"),
                            this);
    m_line1002 = new QLabel(QStringLiteral("Velquin DLL Version : %1 (Compile Date : 2013-12-11) ")
                                .arg(QStringLiteral("1.2")),
                            this);
    m_line1004 = new QLabel(
        QStringLiteral("QUOR Version : %1 (Compile Date : 2017-02-28) ").arg(QStringLiteral("1.0")),
        this);
    auto *link = new CHyperLinkStatic(this);
    link->setText(QString::fromLatin1(kMakerAddress));
    link->SetTarget(QString::fromLatin1(kMakerAddress));
    link->SetClickMode(CHyperLinkStatic::kOpen);
    // The casts give the list one element type, which the loop needs to deduce it. The order here
    // is the order from top to bottom.
    for (QWidget *w : {static_cast<QWidget *>(m_line1001), static_cast<QWidget *>(m_line1002),
                       static_cast<QWidget *>(m_line1004), static_cast<QWidget *>(link)})
        layout->addWidget(w);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    // OK closes the dialog through accept().
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

QString CAboutDlg::ProductLine() const
{
    return m_line1001->text();
}

QString CAboutDlg::ScriptEngineLine() const
{
    return m_line1002->text();
}

QString CAboutDlg::ShellLine() const
{
    return m_line1004->text();
}
