#pragma once
// A combo box that keeps the texts typed into it as a most-recently-used list in the application
// profile: newest first, at most 10, a text that differs from a held one only in case replaces it
// at the top. Each entry is stored in the profile section under the value name made from the
// format with its 1-based number ("File #%d" gives "File #1" ...), holding the text as typed.
// The frame lights up under the mouse. GUI thread only.

#include <QComboBox>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <optional>

class CMRUComboBox : public QComboBox
{
    Q_OBJECT
public:
    static constexpr int kDefaultMaxEntries = 10;

    explicit CMRUComboBox(QWidget *parent = nullptr);
    ~CMRUComboBox() override;

    void SetMRURegKey(const QString &section);
    // Accepted only when it contains "%d"; otherwise the previous format stays. True if accepted.
    bool SetMRUValueFormat(const QString &format);
    // Store the flag; the first two return the previous value.
    bool SetAutoSave(bool on);
    bool SetAutoRefresh(bool on);
    void SetAutoWidth(bool on) { m_bAutoWidth = on; }
    void SetSaveOnDestroy(bool on) { m_bSaveOnDestroy = on; }

    // (Re)creates the list and reads it from the profile; false with invalid settings.
    bool LoadMRU();
    // Writes the list to the profile; false without a list or with invalid settings.
    bool SaveMRU();
    // Puts text at the top of the list (creating it if needed), then refreshes and saves as set;
    // false with invalid settings or an empty text.
    bool AddToMRU(const QString &text);
    // Refills the drop-down list with the entries, newest first, keeping the edit text.
    void RefreshCtrl();

    // The entries, newest first; empty without a list.
    QStringList Entries() const { return m_list.value_or(QStringList()); }
    bool HasList() const { return m_list.has_value(); }
    // Valid: section and format set, the format holds "%d", the maximum above 0.
    bool SettingsValid() const;
    // The profile value name of entry number (1-based).
    QString ValueName(int number) const;

    enum class FrameState { Normal, Hot, Pressed };
    FrameState Frame() const { return m_frame; }
    // One step of the hover timer (timer 1, 10 ms), for the timer and for tests.
    void OnHoverTimer();

    void showPopup() override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool CreateList();
    void SetFrame(FrameState state);

    std::optional<QStringList> m_list;
    QString m_section;
    QString m_format;
    int m_nMaxEntries = kDefaultMaxEntries;
    bool m_bSaveOnDestroy = true;
    bool m_bAutoSave = false;
    bool m_bAutoRefresh = false;
    bool m_bAutoWidth = false;
    bool m_bButtonDown = false;
    bool m_bSettingsChanged = false;
    FrameState m_frame = FrameState::Normal;
    QTimer m_hoverTimer;
};
