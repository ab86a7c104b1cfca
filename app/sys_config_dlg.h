#pragma once
// The "System Config" dialog: what minimising and closing the main window do, kept in
// SysConfig.ini [Terminal_Paramerter] (isMinmizeToTray, isNormalExit), which the main frame reads
// at each minimise and close. The dialog shows what the frame would do: "To Tray" only when the
// stored value starts with "1" (an empty or missing value minimises to the taskbar). OK writes
// both keys ("0"/"1"; "1", "0" or "2", or empty with no close choice checked); Cancel writes
// nothing. GUI thread only.

#include <QDialog>

class QRadioButton;

class CSysConfigDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr const char *kSection = "Terminal_Paramerter";

    explicit CSysConfigDlg(QWidget *parent = nullptr);

    // Fills the radios from the stored values (done by the constructor).
    void OnInitDialog();
    // Writes both keys and closes with OK.
    void OnOK();

    QRadioButton *ToTaskbarRadio() const { return m_radTaskbar; }
    QRadioButton *ToTrayRadio() const { return m_radTray; }
    // "Close normal", "Confirmation", "Minimaize to tray".
    QRadioButton *CloseRadio(int index) const { return m_radClose[index]; }

private:
    QRadioButton *m_radTaskbar = nullptr;
    QRadioButton *m_radTray = nullptr;
    QRadioButton *m_radClose[3] = {};
};
