#pragma once
// The SysConfig.ini of a first start: when the settings live in the user's configuration folder
// (no $QUORVANE_HOME, no file beside the executable) and that folder has no SysConfig.ini yet, it
// is created with the key sets of the built-in virtual card, so that card operations work on the
// virtual reader out of the box. An existing file is never touched; a file in $QUORVANE_HOME or
// beside the executable is the user's own business. GUI-free; call before anything reads the
// settings.

#include "platform/ini/ini_file.h"

#include <QByteArray>

namespace first_start {

// The text a first start writes (the virtual card's DES and AES key sets and its issuer security
// domain).
QByteArray DefaultSysConfig();

// Creates where.folder (owner-only when it is new) and its SysConfig.ini (mode 0600) when
// where.place is the user's configuration folder and no such file exists. true when the file was
// created; false when nothing was to be done or it could not be written (the program then runs
// on the built-in defaults).
bool CreateSysConfig(const ini::ConfigLocation &where);

} // namespace first_start
