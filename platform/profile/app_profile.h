#pragma once
// The per-user application profile (the program's "registry"): an INI-format QSettings under the
// organisation "VELMOR", application "Quorvane", in the user's configuration folder. When
// QUORVANE_HOME is set the profile lives in "$QUORVANE_HOME/profile/" instead, so tests never
// touch the user's real settings.

#include <QSettings>

#include <memory>

namespace profile {

inline constexpr const char *kOrganisation = "VELMOR";
inline constexpr const char *kApplication = "Quorvane";

// A settings object on the profile; cheap to create, use one per call site and thread.
std::unique_ptr<QSettings> Open();

} // namespace profile
