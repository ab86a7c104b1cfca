#pragma once
// The window messages of the program's own controls. Under Qt each is a signal or a direct call;
// the numbers stay as names so that every path can be traced to the message it stands for.

namespace controls {

constexpr unsigned kUser = 0x400;
// Child to parent: a hyperlink was clicked (wParam its id) or a row of the account combo was
// deleted through its glyph (wParam the text, lParam the row).
constexpr unsigned kChildNotify = kUser + 102; // 0x466
// Caret-position pane: show the text its owner stored.
constexpr unsigned kShowCaretText = kUser + 105; // 0x469
// Editable list to its parent: a left click in the list, wParam the list's id.
constexpr unsigned kListClick = kUser + 108; // 0x46C
// Login-state pane: wParam 0 refresh, 1 reset then refresh.
constexpr unsigned kLoginRefresh = kUser + 109; // 0x46D

// Timer ids, kept for the traces.
constexpr int kSlideTimerId = 100;   // tab strip: slide a page in
constexpr int kLoginDotsTimerId = 1; // login pane: the dot animation
constexpr int kHoverTimerId = 1;     // combo frames: follow the mouse

} // namespace controls
