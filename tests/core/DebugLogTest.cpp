#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "TestSupport.h"
#include "core/diag/DebugLog.h"
#include "platform/debug/Debug.h"
#include "platform/debug/RepeatFilter.h"

namespace {

// Catches what the process writes to standard error while it lives.
class StderrCapture {
 public:
  StderrCapture() {
    std::fflush(stderr);
    m_File = std::tmpfile();
    m_Saved = dup(2);
    dup2(fileno(m_File), 2);
  }
  ~StderrCapture() { Restore(); }
  std::string Finish() {
    Restore();
    std::string text;
    std::rewind(m_File);
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), m_File)) > 0) text.append(buffer, n);
    return text;
  }

 private:
  void Restore() {
    if (m_Saved < 0) return;
    std::fflush(stderr);
    dup2(m_Saved, 2);
    close(m_Saved);
    m_Saved = -1;
  }
  FILE* m_File = nullptr;
  int m_Saved = -1;
};

}  // namespace

TEST(DebugLog, WritesTheTextToTheChannelAndToStandardErrorWithoutErrno) {
  vntest::LogCapture log;
  StderrCapture err;
  errno = ENOENT;  // left by some earlier, unrelated call
  DebugPrintf("SetProperVideoModeForUserInterface: SetWindowPos w = %d, h = %d\n", 800, 600);
  int after = errno;
  std::string stderrText = err.Finish();

  const std::string line = "SetProperVideoModeForUserInterface: SetWindowPos w = 800, h = 600\n";
  EXPECT_EQ(log.Text(), line);
  // Once, not echoed a second time by the channel, and no errno text.
  EXPECT_EQ(stderrText, line);
  EXPECT_EQ(after, ENOENT);  // the caller's errno survives
}

TEST(DebugLog, Formatting) {
  vntest::LogCapture log;
  StderrCapture err;
  DebugPrintf("CFireMatrix: Saving Fuel Coverage!\n");
  EXPECT_EQ(log.Text(), "CFireMatrix: Saving Fuel Coverage!\n");
  log.Clear();
  DebugPrintf("100%% done, %s at %.2f\n", "fire", 1.5);
  EXPECT_EQ(log.Text(), "100% done, fire at 1.50\n");
  log.Clear();
  DebugPrintf("GameWorld: Handling Destroy Message for Object ID=%d, %s\n", -1, "Crew");
  EXPECT_EQ(log.Text(), "GameWorld: Handling Destroy Message for Object ID=-1, Crew\n");
  err.Finish();
}

TEST(DebugLog, LongOutputIsCutAtTheBuffer) {
  vntest::LogCapture log;
  StderrCapture err;
  std::string longText(3000, 'x');
  DebugPrintf("start %s end", longText.c_str());
  std::string stderrText = err.Finish();
  ASSERT_EQ(log.Text().size(), 1023u);  // 1,024 bytes with the terminator
  EXPECT_EQ(log.Text().substr(0, 6), "start ");
  EXPECT_EQ(stderrText, log.Text() + "\n");
}

// Each call stays one line of standard error, as the developer reads it; the
// channel keeps the text exactly as formatted. An empty text prints nothing.
TEST(DebugLog, StandardErrorLines) {
  struct Case {
    const char* text;
    const char* stderrText;
  };
  const Case cases[] = {
      {"Renderable object added to root! ", "Renderable object added to root! \n"},
      {"", ""},
  };
  for (const Case& c : cases) {
    vntest::LogCapture log;
    StderrCapture err;
    errno = EACCES;
    DebugPrintf("%s", c.text);
    EXPECT_EQ(err.Finish(), c.stderrText) << c.text;
    EXPECT_EQ(log.Text(), c.text) << c.text;
  }
}

// A line met every frame reaches standard error a few times a minute with
// the count of those held back; the channel's sinks still get every one.
TEST(DebugLog, ARepeatedLineIsShownAFewTimesAMinuteWithItsCount) {
  vntest::LogCapture log;
  StderrCapture err;
  for (int i = 0; i < 500; ++i)
    DebugPrintf("Specified child node '%s' of object %d does not exist!\n", "crew", i);
  DebugPrintf("Another fault\n");
  std::string stderrText = err.Finish();
  size_t lines = 0;
  for (char c : stderrText) lines += c == '\n' ? 1 : 0;
  EXPECT_EQ(lines, size_t(plat::debug::RepeatFilter::kShownPerWindow) + 1) << stderrText;
  EXPECT_NE(stderrText.find("object 0 does"), std::string::npos);
  EXPECT_NE(stderrText.find("Another fault"), std::string::npos);
  size_t logged = 0;
  for (size_t at = log.Text().find("child node"); at != std::string::npos;
       at = log.Text().find("child node", at + 1))
    ++logged;
  EXPECT_EQ(logged, 500u);
}

TEST(DebugLog, TheRepeatFilterCountsWhatItHeldBackAndShowsItAfterAQuietMinute) {
  auto filter = std::make_unique<plat::debug::RepeatFilter>();
  const double window = plat::debug::RepeatFilter::kWindowSeconds;
  uint32_t held = 0;
  for (int i = 0; i < plat::debug::RepeatFilter::kShownPerWindow; ++i) {
    EXPECT_TRUE(filter->Admit(7, 0.1 * i, held)) << i;
    EXPECT_EQ(held, 0u);
  }
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(filter->Admit(7, 1.0 + i, held));
  // Other kinds are not held back by this one.
  EXPECT_TRUE(filter->Admit(8, 2.0, held));
  // A minute after the first, the next line is shown with the ten held.
  EXPECT_FALSE(filter->Admit(7, window - 0.5, held));
  EXPECT_TRUE(filter->Admit(7, window + 0.1, held));
  EXPECT_EQ(held, 11u);
  EXPECT_TRUE(filter->Admit(7, window + 0.2, held));
  EXPECT_EQ(held, 0u);
}
