#pragma once
// The player's career as the end-of-scenario screens need it: which
// challenges are completed and which ranks have been announced. The profile
// screens and the profile file come later; until then the profile lives for
// the run only.

#include <cstdint>

class CPlayerProfile {
 public:
  // Sets the challenge's bit (0 to 31); a negative or larger index does
  // nothing.
  void MarkChallengeCompleted(int32_t index);
  bool IsChallengeCompleted(int32_t index) const;
  // Completed challenges of a tier (1 to 4, eight challenges each).
  int32_t GetTierCount(int32_t tier) const;
  // The new rank, 0 when none is due: 4 for five challenges of tier 4, 3 for
  // four of tier 3, 2 for three of tier 2, 1 for two of tier 1, each once.
  int32_t CheckPromotion();

  uint32_t m_CompletedMask = 0;
  uint8_t m_RankAnnounced[5] = {0, 0, 0, 0, 0};
};

// The profile of the player of this run.
CPlayerProfile* GetPlayerProfile();
