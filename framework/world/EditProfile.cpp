/*
 * Keeps one process-wide callback that fills a caller's profile list; without one the list stays
 * unchanged.
 */
#include "framework/world/EditProfile.h"

namespace {
EditProfileSource s_Source = nullptr;
}

void SetWorldEditProfileSource(EditProfileSource source) {
  s_Source = source;
}

EditProfileSource GetWorldEditProfileSource() {
  return s_Source;
}

void AddWorldEditProfiles(EditProfileList& profiles) {
  if (s_Source != nullptr) s_Source(profiles);
}
