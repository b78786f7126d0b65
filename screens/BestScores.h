#pragma once
// The best score of each instant-action scenario, kept in an ini-style file:
// one section per scenario and game number, whose key "Time" holds the score
// (the key's name is older than the scoring; stored files rely on it).

#include <cstdint>
#include <string>

inline constexpr const char* kBestScoresFile = "Data\\BestTimes.his";
// What a scenario without a stored score counts as.
inline constexpr float kNoBestScore = -999.0f;

class CBestScores {
 public:
  // "Level" and the two numbers, each at least two characters wide.
  static std::string SectionName(int32_t scenario, int32_t gameNumber);
  // The stored score, -999 when the file, the section or the key is absent;
  // read as the C library reads a number (text that is no number gives 0;
  // "nan" counts as no score).
  static float Read(const char* path, const char* section);
  // Stores the score ("%.2f") when it beats the stored one strictly; the
  // stored one before the call goes to previous. True when written.
  static bool Record(const char* path, const char* section, float score, float* previous);
};
