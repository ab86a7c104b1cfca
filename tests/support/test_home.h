#pragma once
// Every test process gets folders of its own: CTest runs the tests of one group in parallel, each
// in its own process, and tests that write SysConfig.ini, the profile or the virtual card's state
// file must never see each other's files (nor the user's own).

namespace testing_support {

// Points QUORVANE_HOME and XDG_DATA_HOME at a new folder below the group's QUORVANE_HOME (or the
// system's temporary folder) for the rest of the process, removed again when the process ends
// (kept when QUORVANE_KEEP_TEST_HOME is set). Call it first thing in main().
void IsolateTestHome();

} // namespace testing_support
