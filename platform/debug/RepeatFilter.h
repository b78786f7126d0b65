#pragma once
// Standard error as the developer channel writes it: repeated lines folded.

#include <cstdint>

namespace plat::debug {
// Standard error is read by a person: a line that comes again and again (a
// fault met every frame or by every object) is shown a few times, then held
// back and counted; the first one of its kind after a quiet minute is shown
// with the count of those held back. Sinks still get every line.
class RepeatFilter {
 public:
  static constexpr int kShownPerWindow = 3;
  static constexpr double kWindowSeconds = 60.0;
  // Whether a line of this kind is shown at the time given (seconds on any
  // steady clock). When it is, held is the number of lines of the kind held
  // back since the last one shown.
  bool Admit(uint64_t kind, double now, uint32_t& held);

 private:
  struct Entry {
    uint64_t kind = 0;
    double windowStart = 0.0;
    uint32_t shown = 0;
    uint32_t held = 0;
    bool used = false;
  };
  // A fixed table: the filter runs on every line and allocates nothing; a
  // kind that finds its slot taken by another shares its count, which only
  // ever shows a line more.
  Entry m_Entries[512];
};

// Writes a line to standard error through the channel's repeat filter, the
// kind being the caller's (a format string's hash folds lines that differ
// only in their numbers). A line end is added when the text has none.
void EchoLine(uint64_t kind, const char* text);
// The kind of a text: its FNV-1a hash.
uint64_t KindOf(const char* text);

}  // namespace plat::debug
