/*
 * Carries a put-key request from a page to the engine as one runner operation. RunPut passes the
 * page's collector to RunCheckedOperation, which calls it either before the runner starts or from
 * inside the running operation, as StepOrder says. The collector returns a closure that runs on
 * the worker, and its result comes back in a CheckedOutcome, which decides whether the page's done
 * callback is called. PutKeyCalls::Engine supplies the default functions such a closure can call
 * to reach the card.
 */
#include "views/key_management/put_key_page.h"

#include "app/gui_bridge.h"
#include "engine/operations/card_operations.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>

namespace views {

// "73" gives 0x73. Text that is not hex gives 0 and a longer value keeps only its low eight bits
// ("1FF" gives 0xFF), neither of which is reported, so the text must be checked before it gets
// here.
uint8_t HexByte(const QString &text)
{
    return static_cast<uint8_t>(text.toUInt(nullptr, 16));
}

// Each lambda forwards its arguments unchanged and in order, so a replacement set sees exactly
// what the engine would get.
PutKeyCalls PutKeyCalls::Engine()
{
    PutKeyCalls calls;
    calls.keySetDes = [](uint8_t oldVersion, uint8_t keyId, uint8_t newVersion,
                         const std::string &keys, int rule, int diversification) {
        return GpPutKeySetDesHex(oldVersion, keyId, newVersion, keys, rule, diversification);
    };
    calls.keySetAes = [](uint8_t oldVersion, uint8_t keyId, uint8_t newVersion,
                         const std::string &keys, int keyLength) {
        return GpPutKeySetAesHex(oldVersion, keyId, newVersion, keys, keyLength);
    };
    calls.des = [](uint8_t current, uint8_t newVersion, uint8_t index, const std::string &key) {
        return GpPutKeyDesHex(current, newVersion, index, key);
    };
    calls.aes = [](uint8_t current, uint8_t newVersion, uint8_t index, const std::string &key) {
        return GpPutKeyAesHex(current, newVersion, index, key);
    };
    calls.rsaPublic = [](uint8_t current, uint8_t newVersion, uint8_t index,
                         const std::string &modulus, const std::string &exponent) {
        return GpPutKeyRsaPublicHex(current, newVersion, index, modulus, exponent);
    };
    calls.rsaPrivate = [](uint8_t current, uint8_t newVersion, uint8_t index,
                          const std::string &modulus, const std::string &exponent,
                          int modulusInClear) {
        return GpPutKeyRsaPrivateHex(current, newVersion, index, modulus, exponent, modulusInClear);
    };
    calls.rsaCrt = [](uint8_t current, uint8_t newVersion, uint8_t index, const std::string &p,
                      const std::string &q, const std::string &dp, const std::string &dq,
                      const std::string &pq) {
        return GpPutKeyRsaPrivateCrtHex(current, newVersion, index, p, q, dp, dq, pq);
    };
    return calls;
}

CPutKeyPage::CPutKeyPage(CardOperationRunner *runner, std::string section, IniSection::Mode mode,
                         QWidget *parent)
    : QWidget(parent), m_runner(runner), m_section(std::move(section), mode)
{
}

void AddSetClearRow(QGridLayout *grid, int row,
                    const std::function<QPushButton *(const QString &)> &makeAction,
                    QPushButton *&set, QPushButton *&clear)
{
    auto *buttons = new QHBoxLayout;
    set = makeAction(QStringLiteral("Set"));
    clear = makeAction(QStringLiteral("Clear"));
    buttons->addStretch(1);
    buttons->addWidget(set);
    buttons->addWidget(clear);
    grid->addLayout(buttons, row, 0, 1, -1);
}

QPushButton *CPutKeyPage::AddAction(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    // An explicitly hidden child stays hidden when its page is shown, so configuration mode needs
    // no later step. In direct mode a null parent would make the button appear at once as its own
    // window.
    button->setVisible(!IsConfiguration());
    return button;
}

void CPutKeyPage::AddSetClearRow(QGridLayout *grid, int row, QWidget *parent, QPushButton *&set,
                                 QPushButton *&clear)
{
    // The qualifier is required: inside the class the member of the same name hides the free
    // function.
    views::AddSetClearRow(
        grid, row, [this, parent](const QString &text) { return AddAction(text, parent); }, set,
        clear);
}

QString CPutKeyPage::Read(std::string_view key, const QString &def, size_t size) const
{
    return m_section.Read(key, def, size);
}

void CPutKeyPage::Write(std::string_view key, const QString &value) const
{
    m_section.Write(key, value);
}

namespace {

// The outcome of a checked operation: whether the checks passed, and the work's result.
struct CheckedOutcome
{
    // The default stands for a stopped operation, so an outcome that nobody filled in never
    // reaches done.
    bool checked = false;
    int result = 1;
};

} // namespace

// The work that collect returns runs on the worker, so it has to carry copies of the field texts
// and must not read widgets itself.
void RunCheckedOperation(CardOperationRunner &runner, QWidget *owner, StepOrder order,
                         std::function<CollectedWork()> collect,
                         std::function<void(int result, bool noticeShown)> done)
{
    auto finish = [done = std::move(done)](const CheckedOutcome &outcome, bool noticeShown) {
        if (outcome.checked && done)
            done(outcome.result, noticeShown);
    };
    if (order == StepOrder::ChecksFirst) {
        // A collector that returns nothing ends the call here, before the runner is involved, so
        // the card is not touched and done is not called.
        CollectedWork work = collect();
        if (!work)
            return;
        runner.Run<CheckedOutcome>(
            owner, kFullOperation,
            [work = std::move(*work)] {
                // An optional that holds an empty function still counts as checked, but there is
                // nothing to run, so it reports 1, a failure.
                return CheckedOutcome{true, work ? work() : 1};
            },
            std::move(finish));
        return;
    }
    // The checks run on the GUI thread once the card is reset; the worker waits for them.
    QPointer<QWidget> guard(owner);
    // The guard becomes null if the page is destroyed while the card is being reset. The collector
    // is then skipped, since it may use the page, and work stays empty.
    runner.Run<CheckedOutcome>(
        owner, kFullOperation,
        [guard, collect = std::move(collect)] {
            CollectedWork work;
            // Capturing the local work by reference is sound only because this call blocks until
            // the GUI thread has run the lambda.
            gui::send([&] {
                if (guard)
                    work = collect();
            });
            // Two levels are told apart: no optional value means that the checks stopped the
            // operation, an empty function inside it means a failed put.
            if (!work)
                return CheckedOutcome{false, 1};
            return CheckedOutcome{true, *work ? (*work)() : 1};
        },
        std::move(finish));
}

void CPutKeyPage::RunPut(StepOrder order, std::function<CollectedWork()> collect,
                         std::function<void(int result, bool noticeShown)> done)
{
    // Returns without calling collect or done, so no check runs and no box appears.
    if (!m_runner || IsConfiguration())
        return;
    RunCheckedOperation(*m_runner, this, order, std::move(collect), std::move(done));
}

} // namespace views
