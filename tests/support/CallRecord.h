#pragma once
// The record that the tests' own doubles (objects, weather) write one line
// per call into, beside the recording renderer's lines (point its m_Calls at
// the same list), so that a test reads the order of a whole frame. Nothing
// is kept while no record is set.

#include <string>
#include <string_view>
#include <vector>

namespace vntest {

inline std::vector<std::string>* g_CallRecord = nullptr;

inline void NoteCall(std::string_view line) {
  if (g_CallRecord != nullptr) g_CallRecord->emplace_back(line);
}

}  // namespace vntest
