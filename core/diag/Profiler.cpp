/*
 * Times named, nested stretches of code and writes their totals, call counts and extremes to the
 * debug output. BeginSection finds or makes the record for a name and pushes it on the open stack;
 * EndSection takes the top record, adds a sample stamped with its end time and pops it. Report
 * sums those samples. Sections must therefore be closed in the reverse order of opening. The
 * constructor runs the same path to learn what one begin and end pair costs, which is taken off
 * later samples.
 */
#include "core/diag/Profiler.h"

#include <cstdio>
#include <cstring>

#include "platform/debug/Debug.h"
#include "platform/time/Time.h"

namespace {

constexpr int kCalibrationPairs = 1000;
constexpr uint32_t kCalibrationMask = 0xFFFFFFFFu;

// A mismatched end is a programming error that a developer must see. Until
// the dialog layer is in place it goes to the developer channel, caption
// first, the way a headless message box is logged.
void ShowMismatch(const char* caption) {
  plat::debug::OutputDebugString(caption);
  plat::debug::OutputDebugString(": Profile Section Mismatch!\n");
}

}  // namespace

CProfiler::CProfiler() {
  m_Sections.reserve(100);
  Start(kCalibrationMask, false);
  BeginSection("base", kCalibrationMask);
  for (int i = 0; i < kCalibrationPairs; ++i) {
    BeginSection("test", kCalibrationMask);
    EndSection("test", kCalibrationMask);
  }
  float base = EndSection("base", kCalibrationMask);
  // A thousandth, for the 1,000 pairs: 0.0005 s in all makes 0.0000005 s a pair. EndSection
  // returns the raw time, so this does not depend on the overhead's earlier value.
  m_PairOverhead = base * 0.001f;
  Stop(false);
}

CProfiler::~CProfiler() {
  ClearSections();
}

void CProfiler::Start(uint32_t runMask, bool allBits) {
  ClearSections();
  m_StartTime = plat::time::GetTimeMs();
  m_RunMask = runMask;
  m_AllBits = allBits;
}

void CProfiler::Stop(bool report) {
  if (report) Report();
  m_RunMask = 0;
}

void CProfiler::ClearSections() {
  // The open stack points into the sections; a run restarted while sections
  // are open must not leave it pointing at freed records.
  m_OpenStack.clear();
  m_Sections.clear();
}

void CProfiler::BeginSection(const char* name, uint32_t categoryMask) {
  if (!Accepts(categoryMask) || name == nullptr) return;
  ProfileSection* section;
  auto found = m_Sections.find(name);
  if (found != m_Sections.end()) {
    section = found->second.get();
  } else {
    // A fresh record's timer has never run: let its first start measure the
    // counter again.
    CHiResTimer::ResetCalibration();
    auto record = std::make_unique<ProfileSection>();
    record->m_Name = name;
    record->m_CategoryMask = categoryMask;
    // Taken before the record is moved into the map. The record itself stays where it is on the
    // heap, so the open stack's pointers hold when the map grows.
    section = record.get();
    m_Sections.emplace(record->m_Name, std::move(record));
  }
  // All open sections count the new pair, not just the innermost: with C inside B inside A, A
  // counts 2 and B 1. Done before the push, so a section does not count itself.
  for (ProfileSection* open : m_OpenStack) ++open->m_NestedCount;
  m_OpenStack.push_back(section);
  if (!section->m_Open) {
    section->m_Open = true;
    section->m_NestedCount = 0;
    section->m_Timer.Start();
  }
}

float CProfiler::EndSection(const char* name, uint32_t categoryMask) {
  if (!Accepts(categoryMask) || m_OpenStack.empty()) return 0.0f;
  // The innermost section is closed whatever name is passed; a wrong name is reported below, but
  // the sample still goes to this one.
  ProfileSection* section = m_OpenStack.back();
  float elapsed = static_cast<float>(section->m_Timer.Elapsed());
  float sample = elapsed - static_cast<float>(section->m_NestedCount) * m_PairOverhead;
  section->m_Samples.emplace_back(plat::time::GetTimeMs(), sample);
  section->m_Open = false;
  section->m_NestedCount = 0;
  if (name == nullptr || section->m_Name != name) ShowMismatch(name != nullptr ? name : "");
  m_OpenStack.pop_back();
  return elapsed;
}

void CProfiler::Report() {
  std::string dashes(88, '-');
  std::string header =
      "\nProfile Results:              TotalTime:  Calls:    AverageTime:    MinTime:    MaxTime:\n" +
      dashes + "\n";
  plat::debug::OutputDebugString(header.c_str());
  for (const auto& entry : m_Sections) {
    const ProfileSection& section = *entry.second;
    char column[32];
    // Cuts the name to 29 characters and pads to 30, which leaves a space before the numbers and
    // fits the buffer.
    std::snprintf(column, sizeof(column), "%-30.29s", section.m_Name.c_str());
    plat::debug::OutputDebugString(column);

    double total = 0.0;
    double minimum = 0.0;
    double maximum = 0.0;
    uint32_t count = 0;
    for (const auto& [endTime, duration] : section.m_Samples) {
      // Samples that ended no later than the last report are left out, so repeated reports do not
      // count them twice.
      if (endTime <= m_LastReportTime) continue;
      double d = duration;
      // The first sample sets both extremes; with none, the zeros are printed and the average
      // avoids dividing by zero.
      if (count == 0 || d < minimum) minimum = d;
      if (count == 0 || d > maximum) maximum = d;
      total += d;
      ++count;
    }
    double average = count != 0 ? total / count : 0.0;
    char line[2048];
    std::snprintf(line, sizeof(line), "%9.6f %7u %15.6f %11.6f %11.6f", total, count, average, minimum,
                  maximum);
    plat::debug::OutputDebugString(line);
    plat::debug::OutputDebugString("\n");
  }
  plat::debug::OutputDebugString("Done Profile Report!\n\n");
  m_LastReportTime = plat::time::GetTimeMs();
}

// Built at the first call, so the calibration runs then.
CProfiler& GetProfiler() {
  static CProfiler profiler;
  return profiler;
}
