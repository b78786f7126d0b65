#pragma once
// One player's progress through the challenges: which are completed, how
// many per tier, and which of the four promotions have been announced. Each
// profile lives in "profiles/<name>/<name>.prf" below the current directory
// (the program's folder), a small binary file; every change of progress saves
// it at once.

#include <cstdint>
#include <string>

// Why a profile did not load; the profile page starts a player afresh only
// where no file of theirs would be written over.
enum class EProfileLoad {
  kLoaded,
  kMissing,       // no file: a fresh one may take its place
  kUnreadable,    // a file that cannot be opened: left alone
  kDamagedKept,   // too short: moved aside to "<name>.prf.bad"
  kDamagedStays,  // too short, and it could not be moved aside
  kNewer,         // a version this program does not read: left alone
};

class CPlayerProfile {
 public:
  // The name is cut at its first line feed; a null name is the empty name.
  explicit CPlayerProfile(const char* name = nullptr);

  // Reads the named profile into this record. False, with the record
  // unchanged, when the file is missing, unreadable, shorter than its version
  // promises (it is then kept beside as "<name>.prf.bad") or of a version
  // above 2; a valid file replaces every field. The reason goes to `result`.
  bool Load(const char* name, EProfileLoad* result = nullptr);
  // True when a fresh record may be saved under the name after this failure.
  static bool MayStartAfresh(EProfileLoad result) {
    return result == EProfileLoad::kMissing || result == EProfileLoad::kDamagedKept;
  }
  // Writes the record (version 2, 32 bytes) to its file, creating the
  // folders; the previous file stays whole when the write fails.
  bool Save();

  // Sets the challenge's bit (0 to 31) and saves; anything else does nothing.
  void MarkChallengeDone(int32_t number);
  // The same for the running challenge; nothing when none runs.
  void MarkCurrentChallengeDone();
  bool IsChallengeDone(int32_t number) const;
  // The total and the tier counters from the mask.
  void Recount();
  // Grants and answers the highest pending promotion (1 to 4), 0 when none.
  int32_t CheckPromotion();
  // The string-table key of the player's rank.
  const char* GetRankKey() const;

  int32_t m_TotalCompleted = 0;
  // 0 Tutorial, 1 Easy, 2 Medium, 3 Hard.
  int32_t m_TierCompleted[4] = {0, 0, 0, 0};
  uint8_t m_Promoted[4] = {0, 0, 0, 0};
  uint32_t m_CompletedMask = 0;
  std::string m_Name;
};

// A challenge's number: tier x 8 + its row within the tier.
inline int32_t ChallengeNumber(int32_t tier, int32_t row) {
  return tier * 8 + row;
}

// Cuts the text at its first line feed.
void CutAtNewline(std::string& text);

// True for a name that can name a profile folder: not empty, not "." or
// "..", and without a path separator, so a typed name never reaches outside
// "profiles".
bool IsUsableProfileName(const std::string& name);

// "<current directory>/profiles/<name>/".
std::string GetProfileFolder(const std::string& name);
// "<current directory>/profiles".
std::string GetProfilesRoot();

// Deletes the profile's ".prf" files, a damaged one kept beside, and its
// folder; false when a file cannot
// be deleted or the folder still holds something else.
bool DeleteProfile(const char* name);

// The world's current profile, alive for the whole program; the profile
// screens copy other players' records into it.
CPlayerProfile* GetPlayerProfile();
