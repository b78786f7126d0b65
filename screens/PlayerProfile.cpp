#include "screens/PlayerProfile.h"

#include <cstring>

#include "core/diag/DebugLog.h"
#include "core/files/FileUtils.h"
#include "platform/fs/FileSystem.h"
#include "rules/GameLogic.h"

namespace {

constexpr size_t kVersion2Size = 32;
constexpr size_t kVersion1Size = 24;
constexpr size_t kVersion0Size = 8;

// Promotion k is due at kPromotionThreshold[k - 1] completed challenges of
// tier k - 1; the same thresholds name the ranks.
constexpr int32_t kPromotionThreshold[4] = {2, 3, 4, 5};

uint32_t GetU32(const uint8_t* bytes) {
  return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

void PutU32(uint8_t* bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[i] = uint8_t(value >> (8 * i));
}

std::string ProfileFilePath(const std::string& name) {
  return GetProfileFolder(name) + name + ".prf";
}

}  // namespace

void CutAtNewline(std::string& text) {
  const size_t end = text.find('\n');
  if (end != std::string::npos) text.resize(end);
}

bool IsUsableProfileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of("/\\") == std::string::npos && name.find('\0') == std::string::npos;
}

std::string GetProfilesRoot() {
  return plat::fs::GetCurrentDirectory() + "/profiles";
}

std::string GetProfileFolder(const std::string& name) {
  return GetProfilesRoot() + "/" + name + "/";
}

CPlayerProfile::CPlayerProfile(const char* name) {
  if (name != nullptr) m_Name = name;
  CutAtNewline(m_Name);
}

bool CPlayerProfile::Load(const char* name, EProfileLoad* result) {
  EProfileLoad ignored;
  EProfileLoad& why = result != nullptr ? *result : ignored;
  why = EProfileLoad::kMissing;
  std::string wanted = name != nullptr ? name : "";
  CutAtNewline(wanted);
  if (!IsUsableProfileName(wanted)) {
    DebugPrintf("CPlayerProfile::Load - '%s' cannot name a profile\n", wanted.c_str());
    return false;
  }
  const std::string path = ProfileFilePath(wanted);
  plat::fs::File file;
  if (!file.Open(path, plat::fs::Access::Read, plat::fs::Disposition::OpenExisting)) {
    if (plat::fs::Exists(path)) why = EProfileLoad::kUnreadable;
    ReportLoadError(path.c_str());
    return false;
  }
  // Nothing beyond the version-2 layout is ever read, so a larger file costs
  // no more than a small one.
  uint8_t bytes[kVersion2Size] = {};
  const size_t got = file.Read(bytes, sizeof(bytes));
  file.Close();
  // A damaged file is moved aside, as the settings are, so the player's old
  // progress can still be looked at; only then may a fresh file take its place.
  auto keepDamaged = [&](const std::string& what) {
    const std::string bad = path + ".bad";
    plat::fs::DeleteFile(bad);
    const bool kept = plat::fs::RenameFile(path, bad);
    why = kept ? EProfileLoad::kDamagedKept : EProfileLoad::kDamagedStays;
    DebugPrintf("CPlayerProfile::Load - '%s' %s; %s\n", path.c_str(), what.c_str(),
                kept ? ("kept as '" + bad + "'").c_str() : "it could not be moved aside and is left as it is");
    return false;
  };
  if (got < 4) return keepDamaged("holds no version (" + std::to_string(got) + " bytes)");
  const uint32_t version = GetU32(bytes);
  if (version > 2) {
    why = EProfileLoad::kNewer;
    DebugPrintf("CPlayerProfile::Load - '%s' is of version %u, newer than this program reads; it is left "
                "as it is\n",
                path.c_str(), version);
    return false;
  }
  const size_t needed = version == 2 ? kVersion2Size : version == 1 ? kVersion1Size : kVersion0Size;
  if (got < needed) {
    return keepDamaged("is " + std::to_string(got) + " bytes, version " + std::to_string(version) + " needs " +
                       std::to_string(needed));
  }

  // Fields that an older version does not hold start from zero, so nothing of
  // the previous player's progress survives the load.
  CPlayerProfile loaded(wanted.c_str());
  const uint8_t* at = bytes + 4;
  if (version == 2) {
    std::memcpy(loaded.m_Promoted, at, 4);
    at += 4;
  }
  if (version == 2 || version == 1) {
    loaded.m_CompletedMask = GetU32(at);
    at += 4;
    for (int32_t& count : loaded.m_TierCompleted) {
      count = int32_t(GetU32(at));
      at += 4;
    }
  }
  loaded.m_TotalCompleted = int32_t(GetU32(at));
  // The stored counts only inform: the mask decides.
  loaded.Recount();
  *this = loaded;
  why = EProfileLoad::kLoaded;
  return true;
}

bool CPlayerProfile::Save() {
  uint8_t bytes[kVersion2Size];
  PutU32(bytes, 2);
  std::memcpy(bytes + 4, m_Promoted, 4);
  PutU32(bytes + 8, m_CompletedMask);
  for (int i = 0; i < 4; ++i) PutU32(bytes + 12 + 4 * i, uint32_t(m_TierCompleted[i]));
  PutU32(bytes + 28, uint32_t(m_TotalCompleted));
  Recount();

  if (!IsUsableProfileName(m_Name)) {
    DebugPrintf("CPlayerProfile::Save - '%s' cannot name a profile\n", m_Name.c_str());
    return false;
  }
  // Both folders may be missing; an existing one is no error.
  if (!plat::fs::IsDirectory(GetProfilesRoot())) plat::fs::CreateDirectory(GetProfilesRoot());
  const std::string folder = GetProfileFolder(m_Name);
  const bool madeFolder = !plat::fs::IsDirectory(folder) && plat::fs::CreateDirectory(folder);
  const std::string path = ProfileFilePath(m_Name);
  if (!plat::fs::WriteFileAtomically(path, bytes, sizeof(bytes))) {
    ReportCreateError(path.c_str());
    // A profile is listed by its folder: one made for a file that was never
    // written would show a profile that holds nothing.
    // (Removing it leaves the write's error for the caller to tell.)
    if (madeFolder) plat::fs::RemoveDirectory(folder);
    return false;
  }
  return true;
}

void CPlayerProfile::MarkChallengeDone(int32_t number) {
  if (number < 0 || number > 31) return;
  m_CompletedMask |= 1u << number;
  Recount();
  Save();
}

void CPlayerProfile::MarkCurrentChallengeDone() {
  CGameLogic* logic = GetGameLogic();
  if (logic != nullptr) MarkChallengeDone(logic->m_ChallengeNumber);
}

bool CPlayerProfile::IsChallengeDone(int32_t number) const {
  return number >= 0 && number <= 31 && (m_CompletedMask >> number & 1u) != 0;
}

void CPlayerProfile::Recount() {
  m_TotalCompleted = 0;
  for (int32_t& count : m_TierCompleted) count = 0;
  for (int32_t bit = 0; bit < 32; ++bit) {
    if ((m_CompletedMask >> bit & 1u) == 0) continue;
    ++m_TotalCompleted;
    ++m_TierCompleted[bit / 8];
  }
}

int32_t CPlayerProfile::CheckPromotion() {
  for (int32_t promotion = 4; promotion >= 1; --promotion) {
    const int32_t tier = promotion - 1;
    if (m_TierCompleted[tier] >= kPromotionThreshold[tier] && m_Promoted[tier] == 0) {
      m_Promoted[tier] = 1;
      Save();
      return promotion;
    }
  }
  return 0;
}

const char* CPlayerProfile::GetRankKey() const {
  static const char* const kRanks[4] = {"Crew", "Firefighter", "Crew Boss", "Incident Commander"};
  for (int32_t tier = 3; tier >= 0; --tier) {
    if (m_TierCompleted[tier] >= kPromotionThreshold[tier]) return kRanks[tier];
  }
  return "Rookie";
}

bool DeleteProfile(const char* name) {
  std::string wanted = name != nullptr ? name : "";
  CutAtNewline(wanted);
  if (!IsUsableProfileName(wanted)) return false;
  const std::string folder = GetProfileFolder(wanted);
  // Only the profile's own files go; the listing holds no "." or "..".
  for (const plat::fs::FindData& found : plat::fs::FindFiles(folder + "*.prf")) {
    if (found.isDirectory) continue;
    if (!plat::fs::DeleteFile(folder + found.name)) {
      DebugPrintf("DeleteProfile - cannot delete '%s%s'\n", folder.c_str(), found.name.c_str());
      return false;
    }
  }
  const std::string bad = folder + wanted + ".prf.bad";
  if (plat::fs::Exists(bad) && !plat::fs::DeleteFile(bad)) {
    DebugPrintf("DeleteProfile - cannot delete '%s'\n", bad.c_str());
    return false;
  }
  return plat::fs::RemoveDirectory(folder);
}

CPlayerProfile* GetPlayerProfile() {
  static CPlayerProfile s_Profile;
  return &s_Profile;
}
