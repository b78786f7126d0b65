#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "TestSupport.h"
#include "core/diag/DebugLog.h"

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
