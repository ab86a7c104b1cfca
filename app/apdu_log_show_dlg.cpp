#include "app/apdu_log_show_dlg.h"

#include "app/gui_bridge.h"
#include "app/output_information_dlg.h"
#include "app/pane_log_sink.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QVBoxLayout>

CApduLogShowDlg::CApduLogShowDlg(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ApduController"));
    m_editLog = new QPlainTextEdit(this);
    m_editLog->setObjectName(QStringLiteral("ApduLog"));
    m_editLog->setReadOnly(true);
    m_editLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_editLog->setContextMenuPolicy(Qt::NoContextMenu);
    QFont logFont(QStringLiteral("Courier New"));
    logFont.setStyleHint(QFont::Monospace);
    logFont.setPointSizeF(11.25); // 225 twips
    m_editLog->setFont(logFont);
    QPalette pal = m_editLog->palette();
    pal.setColor(QPalette::Text, QColor(0x00, 0x00, 0xFF));
    m_editLog->setPalette(pal);

    m_editCommand = new QLineEdit(this);
    m_editCommand->setObjectName(QStringLiteral("CommandLine"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_editLog, 1);
    layout->addWidget(m_editCommand);

    m_editLog->installEventFilter(this);
    m_editLog->viewport()->installEventFilter(this);
    m_editCommand->installEventFilter(this);
    connect(m_editLog, &QPlainTextEdit::cursorPositionChanged, this,
            [this] { emit caretStatusChanged(pane_text::CaretStatus(m_editLog)); });

    m_szHistory.reserve(kHistoryCapacity);
    m_chooseSavePath = &pane_text::ChooseSavePath;
    m_worker = std::thread([this] { WorkerLoop(); });
}

CApduLogShowDlg::~CApduLogShowDlg()
{
    {
        std::lock_guard lock(m_queueMutex);
        m_stop = true;
        m_queue.clear();
    }
    m_queueCv.notify_all();
    m_worker.join();
}

void CApduLogShowDlg::AppendLog(const QString &text)
{
    pane_text::AppendAtEnd(m_editLog, text);
}

void CApduLogShowDlg::RunOnGui(std::function<void()> fn)
{
    if (auto sink = m_sink.lock()) {
        sink->Enqueue(std::move(fn));
        return;
    }
    gui::post(std::move(fn));
}

void CApduLogShowDlg::AppendText(const std::string &text)
{
    QPointer<CApduLogShowDlg> self(this);
    RunOnGui([self, t = QString::fromUtf8(text.c_str())] {
        if (self)
            self->AppendLog(t);
    });
}

void CApduLogShowDlg::ClearLogQueued()
{
    QPointer<CApduLogShowDlg> self(this);
    RunOnGui([self] {
        if (self)
            self->m_editLog->clear();
    });
}

void CApduLogShowDlg::SetCommandExecutor(CommandExecutor executor)
{
    std::lock_guard lock(m_executeMutex);
    m_executor = std::move(executor);
}

void CApduLogShowDlg::ExecuteCommandLine(const std::string &input)
{
    std::lock_guard exec(m_executeMutex);
    const std::string line = input.substr(0, kMaxLineLength);
    {
        std::lock_guard lock(m_historyMutex);
        if (m_nHistoryCount == kHistoryCapacity) {
            m_szHistory.erase(m_szHistory.begin());
            --m_nHistoryCount;
            --m_nHistoryPos;
        }
        m_szHistory.push_back(line);
        m_nHistoryPos = m_nHistoryCount;
        ++m_nHistoryCount;
    }
    AppendText("-- " + line + "\r\n");
    if (m_executor)
        m_executor(*this, line);
}

void CApduLogShowDlg::SubmitCommandLine()
{
    const std::string line = m_editCommand->text().toStdString();
    m_editCommand->clear();
    {
        std::lock_guard lock(m_queueMutex);
        m_queue.push_back(line);
    }
    m_queueCv.notify_all();
}

void CApduLogShowDlg::WorkerLoop()
{
    std::unique_lock lock(m_queueMutex);
    for (;;) {
        m_queueCv.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        if (m_stop)
            return;
        std::string line = std::move(m_queue.front());
        m_queue.pop_front();
        m_busy = true;
        lock.unlock();
        ExecuteCommandLine(line);
        lock.lock();
        m_busy = false;
        m_queueCv.notify_all();
    }
}

void CApduLogShowDlg::WaitIdle()
{
    std::unique_lock lock(m_queueMutex);
    m_queueCv.wait(lock, [this] { return m_stop || (m_queue.empty() && !m_busy); });
}

QString CApduLogShowDlg::RecallHistory(bool backward)
{
    QString text;
    bool set = false;
    {
        std::lock_guard lock(m_historyMutex);
        if (backward) {
            if (m_nHistoryPos >= 0) {
                text = m_nHistoryPos < m_nHistoryCount
                           ? QString::fromStdString(m_szHistory[m_nHistoryPos])
                           : QString();
                set = true;
                if (m_nHistoryPos != 0)
                    --m_nHistoryPos;
            }
        } else if (m_nHistoryPos >= m_nHistoryCount - 1) {
            set = true;
        } else {
            ++m_nHistoryPos;
            text = QString::fromStdString(m_szHistory[m_nHistoryPos]);
            set = true;
        }
    }
    if (set) {
        m_editCommand->setText(text);
        m_editCommand->end(false);
    }
    return m_editCommand->text();
}

void CApduLogShowDlg::OnClear(bool logHasFocus)
{
    if (logHasFocus)
        m_editLog->clear();
}

bool CApduLogShowDlg::OnSave()
{
    if (m_editLog->toPlainText().isEmpty())
        return false;
    const QString path = m_chooseSavePath(this, QStringLiteral("ApduLog.txt"));
    if (path.isEmpty())
        return false;
    return pane_text::WriteBoxText(m_editLog, path);
}

QString CApduLogShowDlg::LogText() const
{
    return m_editLog->toPlainText();
}

int CApduLogShowDlg::HistoryCount() const
{
    std::lock_guard lock(m_historyMutex);
    return m_nHistoryCount;
}

std::vector<std::string> CApduLogShowDlg::History() const
{
    std::lock_guard lock(m_historyMutex);
    return m_szHistory;
}

bool CApduLogShowDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_editCommand && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            SubmitCommandLine();
            return true;
        case Qt::Key_Up:
            RecallHistory(true);
            return true;
        case Qt::Key_Down:
            RecallHistory(false);
            return true;
        default:
            return false;
        }
    }
    if (watched == m_editLog || watched == m_editLog->viewport()) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape)
                return true;
        }
        if (event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent *>(event)->button() == Qt::RightButton) {
            m_editLog->setFocus();
            QMenu menu(this);
            QAction *clear = menu.addAction(QStringLiteral("clear"));
            QAction *save = menu.addAction(QStringLiteral("save"));
            QAction *chosen =
                menu.exec(static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
            if (chosen == clear)
                OnClear(true);
            else if (chosen == save)
                OnSave();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
