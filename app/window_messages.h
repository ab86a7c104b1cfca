#pragma once
// The program's private window-message numbers. Under Qt they are signals and queued calls; the
// numbers stay as names so every path can be traced to the message it stands for.

namespace wm {

constexpr unsigned kUser = 0x400;
constexpr unsigned kServerNotify = 0x7E9;         // to the main frame, codes below
constexpr unsigned kShowProcedure = 0x467;        // open the busy popup
constexpr unsigned kTrayNotify = 0x40A;           // tray icon callback
constexpr unsigned kProcedureUpdate = 0x46D;      // busy popup: lParam 0 new text, 2 close
constexpr unsigned kAppendConsole = kUser + 101;  // Output pane: append the pending text
constexpr unsigned kApduLog = kUser + 100;        // APDU Controller pane: append
constexpr unsigned kOutputCommand = kUser + 1999; // Output pane: wParam 2 lays out the tabs
constexpr unsigned kCaretStatus = kUser + 105;    // caret-position pane

// WM_SERVER_NOTIFY codes.
enum ServerNotifyCode {
    kNotifyConnectDone = 0,
    kNotifyDataExchange = 1,
    kNotifyRemoteConnectRequest = 2,
    kNotifyRemoteResetRequest = 3,
    kNotifySessionStatusPopup = 4,
    kNotifySessionEnded = 5,
    kNotifyForcedLogout = 6,
};

// WM_PROCEDURE_UPDATE lParam values of the busy popup.
constexpr int kProcedureShowText = 0;
constexpr int kProcedureNothing = 1;
constexpr int kProcedureClose = 2;

} // namespace wm
