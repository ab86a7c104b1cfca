#pragma once
// CPutKeyPage: the base of every put-key page (key sets, single keys, RSA keys, management keys).
// A page works in one of two modes, fixed when it is constructed:
//  - direct: a tab page of the card key management view. Its action buttons validate, save the
//    inputs in the page's own section of SysConfig.ini and put the key through the runner;
//  - configuration: a page of the script wizard's put-key step. The action buttons are hidden and
//    the wizard calls the page's collectors, which run the direct mode's checks, save the inputs
//    in "NewGPSConfig" under the prefixed key names, set every output and touch no card.
//
// Where the page checks its fields relative to the card steps is a property of the page
// (StepOrder): the key-set pages check first and then reset the card; the single-key and
// management pages test the reader and reset the card before any field is checked, so without a
// reader only the reader box shows. Either way the card exchange is one runner operation.
//
// The put calls go through PutKeyCalls (the engine's hex text forms by default); a test replaces
// them to capture what a page hands to the engine. GUI thread only.

#include "app/card_operation_runner.h"
#include "views/form_kit.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QGridLayout;
class QPushButton;

namespace views {

// The engine's put-key operations in their hex text forms (versions, then key identifier or
// index, then the key texts); each returns 0 on success.
struct PutKeyCalls
{
    std::function<int(uint8_t oldVersion, uint8_t keyId, uint8_t newVersion,
                      const std::string &keys, int rule, int diversification)>
        keySetDes;
    std::function<int(uint8_t oldVersion, uint8_t keyId, uint8_t newVersion,
                      const std::string &keys, int keyLength)>
        keySetAes;
    std::function<int(uint8_t current, uint8_t newVersion, uint8_t index, const std::string &key)>
        des;
    std::function<int(uint8_t current, uint8_t newVersion, uint8_t index, const std::string &key)>
        aes;
    std::function<int(uint8_t current, uint8_t newVersion, uint8_t index,
                      const std::string &modulus, const std::string &exponent)>
        rsaPublic;
    std::function<int(uint8_t current, uint8_t newVersion, uint8_t index,
                      const std::string &modulus, const std::string &exponent, int modulusInClear)>
        rsaPrivate;
    std::function<int(uint8_t current, uint8_t newVersion, uint8_t index, const std::string &p,
                      const std::string &q, const std::string &dp, const std::string &dq,
                      const std::string &pq)>
        rsaCrt;

    // The engine's GpPutKey...Hex operations.
    static PutKeyCalls Engine();
};

// The value of a text of hex digits that passed its check, as one byte.
uint8_t HexByte(const QString &text);

// A collector's frame: addSteps adds the checks (and the saves) that fill a fresh Config; when
// they all pass out becomes that Config (so every output is set) and the result is 0, else 1
// after the failing check's box, out untouched.
template <typename Config, typename AddSteps>
int CollectChecked(QWidget *owner, AddSteps addSteps, Config &out)
{
    Config collected;
    Checks checks(owner);
    if (!addSteps(checks, collected) || !checks.Run())
        return 1;
    out = collected;
    return 0;
}

// Where the field checks stand among the card steps.
enum class StepOrder {
    ChecksFirst, // checks and saves, then the reader test, the reset and the put
    ResetFirst,  // the reader test and the reset, then checks and saves, then the put
};

// A put (or delete) as one card operation: collect() runs on the GUI thread (ChecksFirst: before
// the operation is handed to the runner; ResetFirst: after the reader test and the reset, the
// worker waiting for it), shows its own box for a failed check or a refused question and returns
// the work to do, or nothing. The work runs on the runner's worker; done() gets its result on the
// GUI thread unless collect() stopped it.
using CollectedWork = std::optional<std::function<int()>>;
void RunCheckedOperation(CardOperationRunner &runner, QWidget *owner, StepOrder order,
                         std::function<CollectedWork()> collect,
                         std::function<void(int result, bool noticeShown)> done);

// The "Set" and "Clear" actions made by makeAction, right-aligned in row row of grid across all
// its columns.
void AddSetClearRow(QGridLayout *grid, int row,
                    const std::function<QPushButton *(const QString &)> &makeAction,
                    QPushButton *&set, QPushButton *&clear);

class CPutKeyPage : public QWidget
{
    Q_OBJECT
public:
    // runner: null only in configuration mode.
    CPutKeyPage(CardOperationRunner *runner, std::string section, IniSection::Mode mode,
                QWidget *parent);

    bool IsConfiguration() const { return m_section.GetMode() == IniSection::Mode::Configuration; }
    const IniSection &Section() const { return m_section; }
    void SetCalls(PutKeyCalls calls) { m_calls = std::move(calls); }

protected:
    // A button of the direct mode (hidden in configuration mode).
    QPushButton *AddAction(const QString &text, QWidget *parent);
    // AddSetClearRow with the buttons of AddAction.
    void AddSetClearRow(QGridLayout *grid, int row, QWidget *parent, QPushButton *&set,
                        QPushButton *&clear);
    // Reads one key of the page's section (configuration mode: the prefixed key).
    QString Read(std::string_view key, const QString &def, size_t size) const;
    void Write(std::string_view key, const QString &value) const;

    // RunCheckedOperation on the page's runner (direct mode only).
    void RunPut(StepOrder order, std::function<CollectedWork()> collect,
                std::function<void(int result, bool noticeShown)> done);

    PutKeyCalls m_calls = PutKeyCalls::Engine();

private:
    CardOperationRunner *m_runner;
    IniSection m_section;
};

} // namespace views
