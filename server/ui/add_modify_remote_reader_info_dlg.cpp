/*
 * Asks for the name and connect ID of a remote reader and accepts them only if they can be stored
 * and do not clash with a known reader. While the ID is typed, its first digit selects which of
 * the five type labels is lit. OK cleans both texts and runs the checks in turn; the first one to
 * fail shows its message and leaves the dialog open.
 */
#include "server/ui/add_modify_remote_reader_info_dlg.h"

#include "app/message_box.h"
#include "server/remote/local_reader_connect_list.h"
#include "server/remote/remote_reader_info_list.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

constexpr int kMaxNameChars = 199;
constexpr int kMaxConnectIdChars = 99;

// The type a connect ID's first character gives, or 0.
int TypeOfFirst(const QString &id)
{
    if (id.isEmpty())
        return 0;
    const QChar c = id.front();
    // Only the plain digits 1 to 5 name a type, so "3abc" gives 3, while "7abc" and "abc" give 0.
    return c >= QLatin1Char('1') && c <= QLatin1Char('5') ? c.digitValue() : 0;
}

// Tabs are removed from both texts, blanks only from the connect ID: " 2 3" becomes "23", but a
// name keeps its blanks.
QString Cleaned(QString text, bool blanksToo)
{
    text.remove(QLatin1Char('\t'));
    if (blanksToo)
        text.remove(QLatin1Char(' '));
    return text;
}

bool HoldsSeparator(const QString &text)
{
    return text.contains(QLatin1Char('-')) || text.contains(QLatin1Char('|'));
}

} // namespace

CAddModifyRemoteReaderInfoDlg::CAddModifyRemoteReaderInfoDlg(
    std::function<bool(const QString &)> isLocalReader, QWidget *parent)
    : QDialog(parent), m_isLocalReader(std::move(isLocalReader))
{
    setWindowTitle(QStringLiteral("Add Remote Reader Infomation"));
    auto *grid = new QGridLayout(this);
    m_editName = new QLineEdit(this);
    m_editName->setMaxLength(kMaxNameChars);
    m_editConnectId = new QLineEdit(this);
    m_editConnectId->setMaxLength(kMaxConnectIdChars);
    grid->addWidget(new QLabel(QStringLiteral("Name:"), this), 0, 0);
    grid->addWidget(m_editName, 0, 1, 1, 5);
    grid->addWidget(new QLabel(QStringLiteral("ID:"), this), 1, 0);
    grid->addWidget(m_editConnectId, 1, 1, 1, 5);
    grid->addWidget(new QLabel(QStringLiteral("Type:"), this), 2, 0);
    // The order is the type numbering: the label at index i stands for type i + 1, so "Remote
    // PCSC" is lit for type 1.
    const char *const names[] = {"Remote PCSC", "Android NFC", "Android OMA", "Android SDK",
                                 "iPhone SDK"};
    for (size_t i = 0; i < m_typeLabels.size(); ++i) {
        m_typeLabels[i] = new QLabel(QString::fromLatin1(names[i]), this);
        m_typeLabels[i]->setAlignment(Qt::AlignCenter);
        m_typeLabels[i]->setAutoFillBackground(true);
        grid->addWidget(m_typeLabels[i], 2, 1 + int(i));
    }
    auto *buttons = new QHBoxLayout;
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    auto *cancel = new QPushButton(QStringLiteral("Cancle"), this);
    ok->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, 3, 0, 1, 6);
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_editConnectId, &QLineEdit::textChanged, this, [this] { OnEnChangeConnectId(); });
    // No text change has happened yet, so the labels need this first painting.
    RepaintTypeLabels();
}

bool CAddModifyRemoteReaderInfoDlg::TypeLit(int type) const
{
    return type >= 1 && type <= 5 && m_type == type;
}

void CAddModifyRemoteReaderInfoDlg::RepaintTypeLabels()
{
    for (size_t i = 0; i < m_typeLabels.size(); ++i)
        m_typeLabels[i]->setStyleSheet(
            TypeLit(int(i) + 1) ? QStringLiteral("color: #000000; background-color: #00FF00;")
                                : QStringLiteral("color: #FFFFFF; background-color: #999999;"));
}

void CAddModifyRemoteReaderInfoDlg::OnEnChangeConnectId()
{
    const QString id = Cleaned(m_editConnectId->text(), true);
    // An empty ID clears the type, but a first character outside 1 to 5 leaves the last one lit:
    // changing "23" to "x23" keeps type 2.
    if (id.isEmpty())
        m_type = 0;
    else if (const int type = TypeOfFirst(id); type != 0)
        m_type = type;
    RepaintTypeLabels();
}

void CAddModifyRemoteReaderInfoDlg::OnOK()
{
    const QString name = Cleaned(m_editName->text(), false);
    const QString id = Cleaned(m_editConnectId->text(), true);
    const auto refuse = [this](const char *text) { msgbox::Show(this, QString::fromLatin1(text)); };
    if (name.isEmpty())
        return refuse("Remote Reader Name is Empty");
    if (id.isEmpty())
        return refuse("Remote Reader Connect ID is Empty");
    // The list keeps its records between "-" and "|"; a text holding them would not read back.
    if (HoldsSeparator(name))
        return refuse("The Remote Reader Name must not contain \"-\" or \"|\"");
    if (HoldsSeparator(id))
        return refuse("The Remote Reader Connect ID must not contain \"-\" or \"|\"");
    // Stored before the remaining checks, so the members can hold a refused pair; they count only
    // once the dialog is accepted.
    m_strName = name;
    m_strConnectId = id;
    const std::string nameText = name.toStdString(), idText = id.toStdString();
    // Exists returns 0 when it finds a match, so 0 is the refusal here.
    if (GetRemoteReaderInfoList().Exists(nameText, idText) == 0)
        return refuse("The Name or Connect ID for the remote reader has existed");
    // The check is skipped when the caller gave no function for it.
    if (m_isLocalReader && m_isLocalReader(name))
        return refuse("The Name or Connect ID for the remote reader has existed for local reader "
                      "name");
    if (GetLocalReaderConnectList().FindById(idText))
        return refuse("This Connect ID is local PCSC Reader");
    // The type is read again from the final ID because m_type may still hold an earlier digit;
    // "x23" is refused here even with type 2 lit.
    const int type = TypeOfFirst(id);
    if (type == 0)
        return refuse("The Remote Reader ID Format invalid");
    m_type = type;
    accept();
}
