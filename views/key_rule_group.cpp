/*
 * Builds the rule and key widgets and keeps the enabled block in step with the checked rule radio.
 * The radios themselves are the only store of rule and mode; the getters read them and the setters
 * check them. Toggled signals update the blocks for changes by code and by the user alike, while
 * clicked signals only pass the user's choice on. Build has to run before any getter or setter,
 * because these use the widgets without a null test.
 */
#include "views/key_rule_group.h"

#include "views/form_kit.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace views {

namespace {

// The position of a name is its mode number. A further mode also needs a larger kModeCount and
// m_modes array and a new entry in ModeRadios.
constexpr const char *kModeNames[] = {"Not Disperse", "CPG202", "CPG212"};
constexpr int kModeCount = 3;

} // namespace

KeyRuleGroup::KeyRuleGroup(QWidget *parent) : KeyRuleGroup(Options{}, parent)
{
}

KeyRuleGroup::KeyRuleGroup(const Options &options, QWidget *parent)
    : QWidget(parent), m_options(options)
{
    Build();
    // Starts with Disperse and mode 0, so both radio groups have a checked button from the
    // beginning.
    SetRule(kDisperse);
    SetDisperseMode(0);
}

QLineEdit *KeyRuleGroup::AddKeyRow(QWidget *block, QGridLayout *grid, int row,
                                   const QString &caption)
{
    auto *edit = new QLineEdit(block);
    edit->setReadOnly(m_options.readOnly);
    // A limit of 0 leaves the edit as it is. The default of 32 hex digits corresponds to a 16-byte
    // key.
    if (m_options.keyDigits > 0)
        LimitInput(edit, m_options.keyDigits);
    grid->addWidget(new QLabel(caption, block), row, 0);
    grid->addWidget(edit, row, 1);
    if (m_options.lengthLabels) {
        auto *length = new QLabel(block);
        length->setMinimumWidth(70);
        FollowLength(edit, length);
        grid->addWidget(length, row, 2);
        // The labels are stored in call order, so the order of the AddKeyRow calls in Build (main,
        // ENC, MAC, DEK) fixes the order that LengthLabels returns.
        m_lengths.push_back(length);
    }
    return edit;
}

void KeyRuleGroup::Build()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_disperse = new QRadioButton(QStringLiteral("Disperse"), this);
    m_specify = new QRadioButton(QStringLiteral("Specify"), this);
    auto *rules = new QButtonGroup(this);
    rules->addButton(m_disperse, kDisperse);
    rules->addButton(m_specify, kSpecify);
    if (m_options.ruleRadios) {
        auto *row = new QHBoxLayout;
        row->addWidget(new QLabel(QStringLiteral("Deriv Rule:"), this));
        row->addWidget(m_disperse);
        row->addWidget(m_specify);
        row->addStretch(1);
        layout->addLayout(row);
    } else {
        // The hidden radios still hold the rule, so Rule, SetRule and ShowRule work the same
        // without the row.
        m_disperse->hide();
        m_specify->hide();
    }

    m_disperseBlock = new QGroupBox(QStringLiteral("Disperse Rule"), this);
    auto *disperseGrid = new QGridLayout(m_disperseBlock);
    m_mainKey = AddKeyRow(m_disperseBlock, disperseGrid, 0, QStringLiteral("Main Key:"));
    disperseGrid->addWidget(new QLabel(m_options.modeCaption, m_disperseBlock), 1, 0);
    auto *modeRow = new QHBoxLayout;
    auto *modes = new QButtonGroup(this);
    for (int i = 0; i < kModeCount; ++i) {
        m_modes[i] = new QRadioButton(QString::fromLatin1(kModeNames[i]), m_disperseBlock);
        // A radio button has no read-only state as a line edit has, so it is disabled instead.
        m_modes[i]->setEnabled(!m_options.readOnly);
        modes->addButton(m_modes[i], i);
        modeRow->addWidget(m_modes[i]);
    }
    modeRow->addStretch(1);
    disperseGrid->addLayout(modeRow, 1, 1, 1, -1);
    layout->addWidget(m_disperseBlock);

    m_specifyBlock = new QGroupBox(QStringLiteral("Specify Rule"), this);
    auto *specifyGrid = new QGridLayout(m_specifyBlock);
    m_encKey = AddKeyRow(m_specifyBlock, specifyGrid, 0, QStringLiteral("Enc Key:"));
    m_macKey = AddKeyRow(m_specifyBlock, specifyGrid, 1, QStringLiteral("Mac Key:"));
    m_dekKey = AddKeyRow(m_specifyBlock, specifyGrid, 2, QStringLiteral("Dek Key:"));
    layout->addWidget(m_specifyBlock);

    // A checked rule, however it was checked, shows its block; only a click is reported.
    connect(m_disperse, &QRadioButton::toggled, this, [this] { ShowRule(); });
    // Qt emits clicked after toggled, so the blocks are already updated when the owner hears of
    // the choice. Clicking the radio that is already checked emits clicked again, without a
    // toggle.
    connect(m_disperse, &QRadioButton::clicked, this, [this] { emit RuleClicked(kDisperse); });
    connect(m_specify, &QRadioButton::clicked, this, [this] { emit RuleClicked(kSpecify); });
    for (int i = 0; i < kModeCount; ++i)
        connect(m_modes[i], &QRadioButton::clicked, this,
                [this, i] { emit DisperseModeClicked(i); });
}

int KeyRuleGroup::Rule() const
{
    return m_specify->isChecked() ? kSpecify : kDisperse;
}

// Any value other than kSpecify selects Disperse, so SetRule(7) acts like SetRule(0).
void KeyRuleGroup::SetRule(int rule)
{
    (rule == kSpecify ? m_specify : m_disperse)->setChecked(true);
    // Checking a radio that is already checked emits no toggled signal; this call brings the
    // blocks in line in that case too.
    ShowRule();
}

int KeyRuleGroup::DisperseMode() const
{
    for (int i = 0; i < kModeCount; ++i)
        if (m_modes[i]->isChecked())
            return i;
    return 0;
}

void KeyRuleGroup::SetDisperseMode(int mode)
{
    // Mode 2 checks "CPG212", while -1 or 3 falls back to "Not Disperse" instead of indexing
    // outside the array.
    m_modes[mode >= 0 && mode < kModeCount ? mode : 0]->setChecked(true);
}

std::vector<QAbstractButton *> KeyRuleGroup::RuleRadios() const
{
    return {m_disperse, m_specify};
}

std::vector<QAbstractButton *> KeyRuleGroup::ModeRadios() const
{
    return {m_modes[0], m_modes[1], m_modes[2]};
}

// Listening to the Disperse radio alone is enough: the two radios exclude each other, so checking
// Specify also toggles Disperse, and Specify already reads as checked by then.
void KeyRuleGroup::ShowRule()
{
    const bool specify = m_specify->isChecked();
    m_disperseBlock->setEnabled(!specify);
    m_specifyBlock->setEnabled(specify);
}

} // namespace views
