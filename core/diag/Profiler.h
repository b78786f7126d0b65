#pragma once
// The section profiler: code brackets work with BeginSection and EndSection;
// while a run is active, every section whose category matches the run's mask
// collects one sample per pair, and a report lists total, count, average,
// minimum and maximum time per section. Main thread only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/diag/HiResTimer.h"

struct ProfileSection {
  std::string m_Name;
  uint32_t m_CategoryMask = 0;
  // {end time in milliseconds of the game clock, duration in seconds}
  std::vector<std::pair<uint32_t, float>> m_Samples;
  bool m_Open = false;
  CHiResTimer m_Timer;
  // Pairs begun inside this section since it was opened.
  uint32_t m_NestedCount = 0;
};

class CProfiler {
 public:
  // Measures the cost of one begin-end pair so that nested sections can be
  // taken off their parents' times.
  CProfiler();
  ~CProfiler();
  CProfiler(const CProfiler&) = delete;
  CProfiler& operator=(const CProfiler&) = delete;

  // Discards every section and starts a run. With allBits a section must carry
  // every bit of the run mask; without, any one of them.
  void Start(uint32_t runMask, bool allBits);
  void Stop(bool report);

  void BeginSection(const char* name, uint32_t categoryMask);
  // Seconds the innermost open section ran; 0.0 when nothing was measured.
  float EndSection(const char* name, uint32_t categoryMask);

  // Writes the samples taken since the last report to the developer channel.
  void Report();
  void ClearSections();

  bool IsRunning() const { return m_RunMask != 0; }
  float GetPairOverhead() const { return m_PairOverhead; }

 private:
  // The string hash the section table has always used: h = 5h + c.
  struct NameHash {
    size_t operator()(const std::string& name) const {
      int32_t h = 0;
      for (char c : name) h = static_cast<int32_t>(static_cast<uint32_t>(h) * 5u + static_cast<uint32_t>(c));
      return static_cast<size_t>(static_cast<uint32_t>(h));
    }
  };

  bool Accepts(uint32_t categoryMask) const {
    if (m_RunMask == 0) return false;
    uint32_t common = categoryMask & m_RunMask;
    return m_AllBits ? common == m_RunMask : common != 0;
  }

  std::unordered_map<std::string, std::unique_ptr<ProfileSection>, NameHash> m_Sections;
  uint32_t m_StartTime = 0;
  uint32_t m_RunMask = 0;
  uint32_t m_LastReportTime = 0;
  std::vector<ProfileSection*> m_OpenStack;
  float m_PairOverhead = 0.0f;
  bool m_AllBits = true;
};

// The process-wide profiler, made on first use.
CProfiler& GetProfiler();
