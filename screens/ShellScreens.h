#pragma once
// The front end's scenario lists, as far as the end-of-scenario screens
// return to them: the challenge list opened on a challenge, and the
// instant-action list. Their widgets come with the front end.

#include <cstdint>

#include "framework/world/UIActionLayer.h"

class CChallengeScreen : public CUIActionLayer {
 public:
  const char* GetName() override { return "ChallengeScreen"; }
  // Selects the challenge's tier and row; nothing for an index outside 0
  // to 31.
  void Open(int32_t index) {
    if (index < 0 || index > 31) return;
    m_Tier = index / 8;
    m_Row = index % 8;
  }
  int32_t m_Tier = -1;
  int32_t m_Row = -1;
};

class CInstantActionScreen : public CUIActionLayer {
 public:
  const char* GetName() override { return "InstantActionScreen"; }
};
