#pragma once
// The program's language choice, shared by every window: 1 when the Language setting does not
// begin with '0' (set once at start-up by the application object).

extern int g_bChineseLanguage;
