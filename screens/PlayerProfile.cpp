#include "screens/PlayerProfile.h"

#include <bit>

void CPlayerProfile::MarkChallengeCompleted(int32_t index) {
  if (index < 0 || index > 31) return;
  m_CompletedMask |= 1u << index;
}

bool CPlayerProfile::IsChallengeCompleted(int32_t index) const {
  return index >= 0 && index <= 31 && (m_CompletedMask >> index & 1u) != 0;
}

int32_t CPlayerProfile::GetTierCount(int32_t tier) const {
  if (tier < 1 || tier > 4) return 0;
  return std::popcount((m_CompletedMask >> (8 * (tier - 1))) & 0xFFu);
}

int32_t CPlayerProfile::CheckPromotion() {
  const int32_t needed[5] = {0, 2, 3, 4, 5};
  for (int32_t rank = 4; rank >= 1; --rank) {
    if (m_RankAnnounced[rank] == 0 && GetTierCount(rank) >= needed[rank]) {
      m_RankAnnounced[rank] = 1;
      return rank;
    }
  }
  return 0;
}

CPlayerProfile* GetPlayerProfile() {
  static CPlayerProfile s_Profile;
  return &s_Profile;
}
