/*
 * Keeps the entries in an optional list apart from the combo's own items, and copies them to the
 * drop-down or the profile on request. Section and format have to be set before a list can be
 * made. LoadMRU fills only the list, so RefreshCtrl must follow to show it, and it has to run
 * before the first AddToMRU or the next save replaces the stored entries. Mouse events start a
 * short timer that steps the frame state, which paintEvent draws over the standard combo.
 */
#include "controls/mru_combo_box.h"

#include "controls/paint_kit.h"

#include "platform/profile/app_profile.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

CMRUComboBox::CMRUComboBox(QWidget *parent) : QComboBox(parent)
{
    setEditable(true);
    // Return in the edit must not add an item by itself; entries come in through AddToMRU.
    setInsertPolicy(QComboBox::NoInsert);
    setMouseTracking(true);
    m_hoverTimer.setInterval(10);
    connect(&m_hoverTimer, &QTimer::timeout, this, &CMRUComboBox::OnHoverTimer);
}

CMRUComboBox::~CMRUComboBox()
{
    // A combo that never got a list writes nothing here, since SaveMRU stops without one.
    if (m_bSaveOnDestroy)
        SaveMRU();
}

void CMRUComboBox::SetMRURegKey(const QString &section)
{
    m_section = section;
    m_bSettingsChanged = true;
}

bool CMRUComboBox::SetMRUValueFormat(const QString &format)
{
    if (!format.contains(QStringLiteral("%d")))
        return false;
    m_format = format;
    m_bSettingsChanged = true;
    return true;
}

bool CMRUComboBox::SetAutoSave(bool on)
{
    return std::exchange(m_bAutoSave, on);
}

bool CMRUComboBox::SetAutoRefresh(bool on)
{
    return std::exchange(m_bAutoRefresh, on);
}

bool CMRUComboBox::SettingsValid() const
{
    return !m_section.isEmpty() && m_format.contains(QStringLiteral("%d")) && m_nMaxEntries > 0;
}

QString CMRUComboBox::ValueName(int number) const
{
    // Only the first "%d" is a placeholder; the format never reaches a printf-style call.
    QString name = m_format;
    const qsizetype at = name.indexOf(QStringLiteral("%d"));
    // The 2 is the length of "%d". SettingsValid has to hold first, as the position is -1 for a
    // format without the placeholder.
    return name.replace(at, 2, QString::number(number));
}

bool CMRUComboBox::CreateList()
{
    if (!SettingsValid())
        return false;
    // Held entries survive a change of section or format, so the next save writes them under the
    // new names.
    QStringList kept = m_list.value_or(QStringList());
    if (kept.size() > m_nMaxEntries)
        kept.resize(m_nMaxEntries);
    m_list = kept;
    m_bSettingsChanged = false;
    return true;
}

bool CMRUComboBox::LoadMRU()
{
    if (!CreateList())
        return false;
    auto settings = profile::Open();
    settings->beginGroup(m_section);
    QStringList entries;
    for (int number = 1; number <= m_nMaxEntries; ++number) {
        // Gaps close up: if only numbers 1 and 3 hold text, they load as entries 1 and 2.
        const QString text = settings->value(ValueName(number)).toString();
        if (!text.isEmpty())
            entries.append(text);
    }
    m_list = entries;
    return true;
}

bool CMRUComboBox::SaveMRU()
{
    if (!m_list || !SettingsValid())
        return false;
    if (m_bSettingsChanged && !CreateList())
        return false;
    auto settings = profile::Open();
    settings->beginGroup(m_section);
    // Runs to the maximum, not to the list's size: with 3 entries, numbers 4 to 10 are removed, so
    // leftovers of a longer list cannot return at the next load.
    for (int number = 1; number <= m_nMaxEntries; ++number) {
        if (number <= m_list->size())
            settings->setValue(ValueName(number), m_list->at(number - 1));
        else
            settings->remove(ValueName(number));
    }
    return true;
}

bool CMRUComboBox::AddToMRU(const QString &text)
{
    if ((!m_list || m_bSettingsChanged) && !CreateList())
        return false;
    if (text.isEmpty())
        return false;
    // Equal but for case is the same entry; the newest spelling goes on top.
    m_list->removeIf(
        [&](const QString &held) { return held.compare(text, Qt::CaseInsensitive) == 0; });
    m_list->prepend(text);
    if (m_list->size() > m_nMaxEntries)
        m_list->resize(m_nMaxEntries);
    if (m_bAutoRefresh)
        RefreshCtrl();
    if (m_bAutoSave)
        SaveMRU();
    return true;
}

void CMRUComboBox::RefreshCtrl()
{
    // Clearing and refilling an editable combo changes its edit text, so the text is taken first
    // and put back last.
    const QString edit = currentText();
    clear();
    for (const QString &entry : Entries())
        if (!entry.isEmpty())
            addItem(entry);
    setEditText(edit);
}

void CMRUComboBox::showPopup()
{
    if (m_bAutoWidth) {
        const QFontMetrics metrics(font());
        const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        int widest = 0;
        for (int i = 0; i < count(); ++i)
            widest = std::max(widest, metrics.horizontalAdvance(itemText(i)) + scrollBar);
        // The width goes to the popup's view, so the closed box keeps its size; one digit's width
        // is added as a margin.
        view()->setMinimumWidth(widest + metrics.horizontalAdvance(QStringLiteral("0")));
    }
    QComboBox::showPopup();
}

void CMRUComboBox::SetFrame(FrameState state)
{
    // While the mouse rests on the box the timer asks for Hot at every tick; this check spares a
    // repaint each time.
    if (m_frame == state)
        return;
    m_frame = state;
    update();
}

void CMRUComboBox::OnHoverTimer()
{
    // A held button ends the polling after one step from Hot to Pressed. The frame then stays
    // until a move or enter event restarts the timer with the button up.
    if (m_bButtonDown) {
        m_hoverTimer.stop();
        if (m_frame == FrameState::Hot)
            SetFrame(FrameState::Pressed);
        return;
    }
    // No leave event is handled here, so the timer keeps running over the box and stops itself
    // once the cursor is gone.
    if (rect().contains(mapFromGlobal(QCursor::pos())) || underMouse()) {
        SetFrame(FrameState::Hot);
        return;
    }
    m_hoverTimer.stop();
    SetFrame(FrameState::Normal);
}

void CMRUComboBox::mouseMoveEvent(QMouseEvent *event)
{
    QComboBox::mouseMoveEvent(event);
    m_hoverTimer.start();
}

void CMRUComboBox::enterEvent(QEnterEvent *event)
{
    QComboBox::enterEvent(event);
    m_hoverTimer.start();
}

void CMRUComboBox::mousePressEvent(QMouseEvent *event)
{
    m_bButtonDown = true;
    QComboBox::mousePressEvent(event);
}

void CMRUComboBox::mouseReleaseEvent(QMouseEvent *event)
{
    m_bButtonDown = false;
    QComboBox::mouseReleaseEvent(event);
    update();
}

void CMRUComboBox::paintEvent(QPaintEvent *event)
{
    QComboBox::paintEvent(event);
    // The flat frame: button-face in the normal state, sunken when hot or pressed; the drop
    // button flat, raised (hot) or sunken (pressed).
    QPainter p(this);
    const QPalette &pal = palette();
    const QColor face = pal.color(QPalette::Button);
    const QColor shadow = pal.color(QPalette::Dark);
    const QColor light = pal.color(QPalette::Light);
    const QRect r = rect().adjusted(0, 0, -1, -1);
    const bool flat = m_frame == FrameState::Normal;
    controls::Draw3dRect(p, r, flat ? face : shadow, flat ? face : light);
    p.setPen(isEnabled() ? face : light);
    p.drawRect(r.adjusted(1, 1, -1, -1));
    if (!isEnabled())
        return;
    const int thumb = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const QRect button(r.right() - 1 - thumb, r.top() + 1, thumb, r.height() - 2);
    const bool pressed = m_frame == FrameState::Pressed;
    controls::Draw3dRect(p, button, pressed ? shadow : light, flat || pressed ? light : shadow);
}
