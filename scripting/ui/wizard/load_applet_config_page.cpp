/*
 * Collects the settings of a load script on one wizard page and turns them into a script fragment.
 * OnInitDialog fills the widgets from WizardSettings(), and Generate checks their text and passes
 * it to GenScriptLoad. The settings are saved at two moments: load mode, delete choice and an
 * analysed file at the click, but security domain AID, parameters and token after Generate's
 * checks have passed. A cancelled wizard therefore keeps the first group and drops edits to the
 * second.
 */
#include "scripting/ui/wizard/load_applet_config_page.h"

#include "app/file_chooser.h"
#include "app/message_box.h"
#include "engine/cap/cap_file.h"
#include "scripting/wizard/script_generators.h"
#include "util/hex.h"
#include "views/field_rules.h"
#include "views/form_kit.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <span>

namespace {

// "%d bytes" of half the characters, the form the page starts with.
QString HalfBytes(const QString &text)
{
    // Two hex digits make one byte, and the integer division drops an odd last digit: 5 characters
    // count as 2 bytes.
    return views::BytesText(static_cast<int>(text.size() / 2));
}

} // namespace

// Builds the widgets without stored values, which OnInitDialog brings in later. The page is the
// parent of the widgets, so Qt deletes them with it.
CLoadAppletConfigPage::CLoadAppletConfigPage(QWidget *parent) : CAutomationPage(parent)
{
    setTitle(QStringLiteral("Generate Load Applet Script Config"));
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    layout->addLayout(grid);

    auto *modes = new QHBoxLayout;
    modes->addWidget(new QLabel(QStringLiteral("Load Mode:"), this));
    m_mode[0] = new QRadioButton(QStringLiteral("Applet Data"), this);
    m_mode[1] = new QRadioButton(QStringLiteral("Applet File Path"), this);
    for (int i = 0; i < 2; ++i) {
        modes->addWidget(m_mode[i]);
        // clicked fires for the user but not for setChecked, so restoring the mode in OnInitDialog
        // writes nothing back. The index itself is stored: "0" for data, "1" for file path.
        connect(m_mode[i], &QRadioButton::clicked, this,
                [i] { WizardSettings().Write("LoadMode", QString::number(i)); });
    }
    modes->addStretch();
    grid->addLayout(modes, 0, 0, 1, 3);

    grid->addWidget(new QLabel(QStringLiteral("ELF Path:"), this), 1, 0);
    m_elfPath = new QLineEdit(this);
    grid->addWidget(m_elfPath, 1, 1);
    auto *browse = new QPushButton(QStringLiteral("Browser"), this);
    grid->addWidget(browse, 1, 2);
    connect(browse, &QPushButton::clicked, this, [this] { OnBnClickedBrowser(); });

    grid->addWidget(new QLabel(QStringLiteral("ELF AID:"), this), 2, 0);
    m_elfAid = new QLineEdit(this);
    // 32 hex digits are 16 bytes, the longest an AID can be.
    views::LimitInput(m_elfAid, 32);
    m_elfAidLength = new QLabel(views::BytesText(0), this);
    grid->addWidget(m_elfAid, 2, 1);
    grid->addWidget(m_elfAidLength, 2, 2);

    m_sdAid = views::AddHexField(grid, 3, QStringLiteral("SD AID:"), 32);
    grid->addWidget(new QLabel(QStringLiteral("Current SD when No Specific"), this), 4, 1);
    m_params = views::AddHexField(grid, 5, QStringLiteral("Load Param:"),
                                  2 * views::rules::kMaxFieldBytes);
    m_token = views::AddHexField(grid, 6, QStringLiteral("Load Token:"),
                                 2 * views::rules::kMaxFieldBytes);

    m_delete = new QCheckBox(QStringLiteral("Delete the same ELF Aid"), this);
    connect(m_delete, &QCheckBox::clicked, this, [](bool checked) {
        WizardSettings().Write("IsDeleteSameElfAid",
                         views::CheckText(checked, views::CheckStore::Inverted));
    });
    layout->addWidget(m_delete);
    auto *note = new QLabel(QString::fromLatin1(kDapNote), this);
    note->setWordWrap(true);
    layout->addWidget(note);
    layout->addStretch();
}

void CLoadAppletConfigPage::OnInitDialog()
{
    const views::IniSection &s = WizardSettings();
    // A missing key reads as "0" and selects Applet Data; any stored text other than "0" selects
    // Applet File Path.
    const bool byPath = s.Read("LoadMode", QStringLiteral("0"), 3) != QStringLiteral("0");
    m_mode[byPath ? 1 : 0]->setChecked(true);
    // The stored flag is inverted: "0" means ticked. A missing key reads as empty text, which is
    // not "0", so the box starts unticked.
    m_delete->setChecked(s.Read("IsDeleteSameElfAid", {}, 3) == QStringLiteral("0"));
    m_elfPath->setText(s.Read("LoadElfPath", {}, 2048));
    m_elfAid->setText(s.Read("LoadElfAid", {}, 100));
    m_elfAidLength->setText(HalfBytes(m_elfAid->text()));
    // The entries hold references to the page's own fields, so the loop below changes the real
    // widgets and not copies.
    const struct
    {
        const views::HexField &field;
        const char *key;
    } fields[] = {{m_sdAid, "LoadSDAid"}, {m_params, "LoadParam"}, {m_token, "LoadToken"}};
    for (const auto &f : fields) {
        // Comparing the edit pointers picks out the security domain AID, read with size 100; the
        // other two use 513.
        f.field.edit->setText(s.Read(f.key, {}, f.field.edit == m_sdAid.edit ? 100 : 513));
        f.field.length->setText(HalfBytes(f.field.edit->text()));
    }
}

void CLoadAppletConfigPage::OnBnClickedBrowser()
{
    const QString current = m_elfPath->text();
    // Either separator may occur, so the later one ends the folder. In C:\caps/a.cap they are at 2
    // and 7, and left(7) gives C:\caps. With neither, both searches return -1 and the folder stays
    // empty.
    const qsizetype cut = std::max(current.lastIndexOf(QLatin1Char('\\')),
                                   current.lastIndexOf(QLatin1Char('/')));
    const QString folder = cut < 0 ? QString() : current.left(cut);
    const QString path = filechooser::OpenFile(this, QStringLiteral("Open"), folder,
                                               QStringLiteral("*.cap (*.cap)"));
    if (path.isEmpty())
        return;
    // The file is parsed before a widget or setting changes, so a failed load leaves the former
    // path and AID in place as a matching pair.
    CapFile cap;
    if (cap.Load(path.toStdString()) != 0) {
        msgbox::Show(this, QStringLiteral("Analyze ELF failed"));
        return;
    }
    // The span only views bytes owned by cap, so cap has to stay alive until ToHex has made its
    // string.
    const std::string aid = ToHex(std::span<const uint8_t>(cap.GetPackageAid(), cap.GetPackageAidLength()));
    m_elfPath->setText(path);
    m_elfAid->setText(QString::fromStdString(aid));
    m_elfAidLength->setText(views::BytesText(static_cast<int>(cap.GetPackageAidLength())));
    WizardSettings().Write("LoadElfPath", path);
    WizardSettings().Write("LoadElfAid", m_elfAid->text());
}

// Returns 1 when a check fails, otherwise the result of GenScriptLoad. Each field is read once, so
// the checks, the stored settings and the script all work on the same text.
int CLoadAppletConfigPage::Generate(std::string &out, bool & /*produced*/)
{
    namespace rules = views::rules;
    const QString path = m_elfPath->text();
    const QString elfAid = m_elfAid->text();
    const QString sdAid = m_sdAid.Text();
    const QString params = m_params.Text();
    const QString token = m_token.Text();
    views::Checks checks(this);
    // The path is required in both load modes, while the ELF AID may be empty. The security domain
    // AID has two checks with separate messages: odd or non-hex text such as "A00" fails the
    // first, and the second applies the AID rule.
    checks.Require([&] { return !path.isEmpty(); }, QStringLiteral("Not Applet file path"))
        .Require([&] { return rules::IsEmptyOrAid(elfAid); }, QStringLiteral("ELF Aid invalid"))
        .Require([&] { return sdAid.size() % 2 == 0 && rules::IsHexDigits(sdAid); },
                 QStringLiteral("Load SD Aid Length incorrect!!"))
        .Require([&] { return rules::IsEmptyOrAid(sdAid); },
                 QStringLiteral("Load SD Aid Length invalid"))
        .Require([&] { return rules::IsEmptyOrEvenHex(params); },
                 QStringLiteral("Load Param Length incorrect!!"))
        .Require([&] { return rules::IsEmptyOrEvenHex(token); },
                 QStringLiteral("Load Token Length incorrect!!"));
    if (!checks.Run())
        return 1;
    // Saving comes after the checks, so text that failed them is not remembered. Path and AID are
    // left out here because OnBnClickedBrowser stores them.
    WizardSettings().Write("LoadSDAid", sdAid);
    WizardSettings().Write("LoadParam", params);
    WizardSettings().Write("LoadToken", token);
    const int mode = m_mode[1]->isChecked() ? 1 : 0;
    QString scriptPath = path;
    // A backslash starts an escape in a JavaScript string, where C:\new.cap would hold a line
    // break. Forward slashes avoid that and work as separators on Windows too; the edit field
    // keeps its own spelling.
    scriptPath.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return GenScriptLoad(mode, m_delete->isChecked() ? 1 : 0, scriptPath.toStdString(),
                         elfAid.toStdString(), sdAid.toStdString(), params.toStdString(),
                         token.toStdString(), out);
}
