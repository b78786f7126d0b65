// One transfer from the test's own update server, as the updater asks for
// it: a server that keeps a transfer alive cannot hold it past its deadline
// or past its caller's abort.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "UpdateFixture.h"
#include "platform/inet/Inet.h"

using namespace vntest;

TEST(Transfer, ADeadlineOrAnAbortEndsATransferTheServerKeepsAlive) {
  ScopedTempDir dir;
  ServerTree tree(dir.Path() + "/server");
  // Sent two bytes each half second: 15 seconds for the whole.
  tree.PutFile("slow.bin", std::vector<unsigned char>(60, 's'));
  TestServer http("http", tree.Root(), {"--drip", "/Varnholt/UpdaterV2/compressed/slow.bin"});
  ASSERT_GT(http.Port(), 0);
  plat::inet::Connection connection;
  connection.host = "127.0.0.1";
  connection.port = http.Port();
  connection.agent = "Quorlwick Updater";

  std::atomic<bool> abort{false};
  struct Case {
    const char* what;
    std::chrono::milliseconds deadline;
    bool aborted;
    plat::inet::FetchResult expected;
  } cases[] = {
      {"deadline", std::chrono::milliseconds(1500), false, plat::inet::FetchResult::TimedOut},
      {"abort", std::chrono::milliseconds(0), true, plat::inet::FetchResult::Aborted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    abort = false;
    size_t received = 0;
    plat::inet::FetchLimits limits;
    limits.deadline = c.deadline;
    limits.abort = &abort;
    std::thread aborter;
    if (c.aborted) {
      aborter = std::thread([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        abort = true;
      });
    }
    const plat::inet::FetchResult result = plat::inet::Fetch(
        connection, "/Varnholt/UpdaterV2/compressed/slow.bin", [](int64_t) { return true; },
        [&](const uint8_t*, size_t count) {
          received += count;
          return true;
        },
        limits);
    if (aborter.joinable()) aborter.join();
    EXPECT_EQ(result, c.expected);
    EXPECT_GT(received, 0u);
    EXPECT_LT(received, 60u);
  }
}
