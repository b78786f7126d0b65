// The web updater against update servers the tests start on 127.0.0.1: what
// it fetches, what it shows, and that hostile or broken server trees change
// nothing outside the install folder and no file that fails its check.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "UpdateFixture.h"
#include "launcher/BuiltInStrings.h"
#include "launcher/Updater.h"
#include "launcher/VersionEntry.h"
#include "ui/StringTable.h"

using namespace vntest;
namespace fs = std::filesystem;

namespace {

class UpdaterTest : public ::testing::Test {
 protected:
  UpdaterTest() : m_Server(m_Dir.Path() + "/server") {
    m_Install = m_Dir.Path() + "/install";
    fs::create_directories(m_Install);
    m_Strings.SetLineBreakStyle(true, true);
    m_Strings.ParseStringTableBuffer(GetBuiltInStringTable(), false);
  }

  // Runs one whole update (both protocols as the thread tries them) and
  // answers the status text.
  std::string Update(int httpPort, int ftpPort = 0) {
    UpdaterSettings settings;
    settings.host = "127.0.0.1";
    settings.httpPort = httpPort;
    settings.ftpPort = ftpPort != 0 ? ftpPort : UnusedPort();
    settings.ftpUser = "updater";
    settings.ftpPassword = "secretword";
    CUpdater updater(m_Strings, settings);
    updater.Init();
    updater.SetInstallFolder(m_Install);
    updater.Start();
    updater.Join();
    updater.GetStatus().Apply();
    m_Range = updater.GetStatus().GetRange();
    m_OkEnabled = updater.GetStatus().IsOkEnabled();
    return updater.GetStatus().GetText();
  }

  std::string Local(const std::string& name) const { return m_Install + "/" + name; }
  std::string ReadLocal(const std::string& name) const {
    const std::vector<unsigned char> bytes = ReadBytes(Local(name));
    return std::string(bytes.begin(), bytes.end());
  }

  ScopedTempDir m_Dir;
  ServerTree m_Server;
  std::string m_Install;
  CStringTable m_Strings;
  int m_Range = -1;
  bool m_OkEnabled = false;
};

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

}  // namespace

TEST(VersionFile, ReadsEntriesAndRefusesWhatDoesNotCheck) {
  const std::vector<FixtureEntry> good = {
      {"data\\maps\\", -1, 0}, {"data\\a.bin", 3, 0x1234}, {"VNUpdater", 9, 7}};
  std::vector<std::unique_ptr<CVersionEntry>> entries;
  std::vector<unsigned char> file = VersionFile(good);
  ASSERT_TRUE(ReadVersionFile(file.data(), file.size(), entries));
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_TRUE(entries[0]->IsFolder());
  EXPECT_EQ(entries[1]->m_Name, "data\\a.bin");
  EXPECT_EQ(entries[1]->m_Size, 3);
  EXPECT_EQ(entries[1]->m_Crc, 0x1234u);

  // A body far larger than the first piece the reader sets aside.
  std::vector<FixtureEntry> many;
  for (int i = 0; i < 5000; ++i) many.push_back({"data\\generated\\file" + std::to_string(i) + ".bin", i, 0});
  const std::vector<unsigned char> large = VersionFile(many);
  ASSERT_TRUE(ReadVersionFile(large.data(), large.size(), entries));
  ASSERT_EQ(entries.size(), 5000u);
  EXPECT_EQ(entries[4999]->m_Name, "data\\generated\\file4999.bin");

  std::vector<unsigned char> badCrc = file;
  badCrc[12] ^= 1;
  std::vector<unsigned char> cut(file.begin(), file.begin() + 16 + (file.size() - 16) / 2);
  const std::vector<unsigned char> body = VersionBody(good);
  struct Case {
    const char* what;
    std::vector<unsigned char> bytes;
  } cases[] = {
      {"bad magic", VersionFile(body, 3, 0x9A01B211u)},
      {"shorter than its header", std::vector<unsigned char>(file.begin(), file.begin() + 15)},
      {"wrong CRC", badCrc},
      {"cut stream", cut},
      {"count past the body", VersionFile(body, 4)},
      {"parent element", VersionFile({{"data\\..\\..\\evil", 1, 0}})},
      {"absolute", VersionFile({{"\\etc\\evil", 1, 0}})},
      {"absolute with slashes", VersionFile({{"/etc/evil", 1, 0}})},
      {"drive", VersionFile({{"C:evil", 1, 0}})},
      {"empty element", VersionFile({{"data\\\\evil", 1, 0}})},
      {"dot element", VersionFile({{".\\evil", 1, 0}})},
      {"empty name", VersionFile({{"", 1, 0}})},
      {"file with a trailing separator", VersionFile({{"data\\", 1, 0}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(ReadVersionFile(c.bytes.data(), c.bytes.size(), entries));
    EXPECT_TRUE(entries.empty());
  }
}

// A stale install reaches the server's files: changed and missing files are
// fetched, a folder entry only makes folders, a file with the right CRC stays
// whatever its size, a missing ".bz2" is fetched plain, and the launcher's new
// copy lands beside it.
TEST_F(UpdaterTest, AStaleInstallReachesTheServersFiles) {
  const auto changed = Bytes("new contents of the changed file");
  const auto missing = Bytes("a file the install did not have");
  const auto plain = Bytes("served without compression");
  const auto same = Bytes("already current");
  const auto launcher = Bytes("#!/bin/sh\necho next \"$*\" > ran.txt\n");
  WriteText(Local("changed.bin"), "old contents");
  WriteText(Local("same.bin"), "already current");
  WriteText(Local("VNUpdater"), "the running launcher");
  FixtureEntry sameEntry = EntryFor("same.bin", same);
  sameEntry.size = 999;  // the size is not compared
  m_Server.PutVersion(VersionFile({
      {"maps\\north\\", -1, 0},
      EntryFor("changed.bin", changed),
      EntryFor("data\\sub\\missing.bin", missing),
      EntryFor("data\\plain.txt", plain),
      sameEntry,
      EntryFor("VNUpdater", launcher),
  }));
  m_Server.PutCompressed("changed.bin", changed);
  m_Server.PutCompressed("data/sub/missing.bin", missing);
  m_Server.PutFile("data/plain.txt", plain);
  m_Server.PutCompressed("VNUpdater", launcher);
  WriteText(Local("update.txt"), "Release notes");

  TestServer http("http", m_Server.Root());
  ASSERT_GT(http.Port(), 0);
  const std::string status = Update(http.Port());

  EXPECT_EQ(ReadLocal("changed.bin"), "new contents of the changed file");
  EXPECT_EQ(ReadLocal("data/sub/missing.bin"), "a file the install did not have");
  EXPECT_EQ(ReadLocal("data/plain.txt"), "served without compression");
  EXPECT_EQ(ReadLocal("same.bin"), "already current");
  EXPECT_EQ(ReadLocal("NewVNUpdater"), std::string(launcher.begin(), launcher.end()));
  EXPECT_EQ(ReadLocal("VNUpdater"), "the running launcher");
  EXPECT_TRUE(fs::is_directory(Local("maps")));
  EXPECT_FALSE(fs::exists(Local("changed.bin.bz2")));
  EXPECT_FALSE(fs::exists(Local("VNUpdater.bz2")));
  EXPECT_EQ(Count(status, "Downloading File: "), 4u) << status;
  EXPECT_EQ(Count(status, "Connecting To Server..."), 1u);
  EXPECT_NE(status.find("Update Complete.\r\n\r\n\r\n\r\n\r\n\r\nRelease notes"), std::string::npos)
      << status;
  EXPECT_EQ(status.find("Error"), std::string::npos) << status;
  EXPECT_TRUE(m_OkEnabled);
  EXPECT_TRUE(TemporaryFiles(m_Install).empty());

  // The start helper puts the new launcher in place and starts it.
  ASSERT_EQ(std::system(("cd '" + m_Install + "' && '" VN_BUILD_DIR "/VNStart'").c_str()), 0);
  EXPECT_EQ(ReadLocal("VNUpdater"), std::string(launcher.begin(), launcher.end()));
  EXPECT_EQ(ReadLocal("ran.txt"), "next _execl two\n");

  // Run again: nothing left to fetch.
  const std::string again = Update(http.Port());
  EXPECT_NE(again.find("You already have the latest version."), std::string::npos) << again;
}

TEST_F(UpdaterTest, NoVersionFileEndsWithoutTryingFtp) {
  TestServer http("http", m_Server.Root());
  const std::string status = Update(http.Port());
  EXPECT_NE(status.find("No version file found!\r\nYou already have the latest version.\r\n"),
            std::string::npos)
      << status;
  EXPECT_EQ(Count(status, "Connecting To Server..."), 1u);
  EXPECT_FALSE(fs::exists(Local("version.bin")));
  EXPECT_TRUE(m_OkEnabled);
}

TEST_F(UpdaterTest, NeitherProtocolConnecting) {
  const std::string status = Update(UnusedPort(), UnusedPort());
  EXPECT_EQ(Count(status, "Connecting To Server..."), 2u);
  EXPECT_NE(status.find("Error Connecting to Server"), std::string::npos) << status;
  EXPECT_TRUE(m_OkEnabled);
}

TEST_F(UpdaterTest, FtpServesWhenHttpIsDown) {
  const auto content = Bytes("fetched over ftp");
  m_Server.PutVersion(VersionFile({EntryFor("data\\f.bin", content)}));
  m_Server.PutCompressed("data/f.bin", content);
  TestServer ftp("ftp", m_Server.Root(), {"updater", "secretword"});
  ASSERT_GT(ftp.Port(), 0);
  const std::string status = Update(UnusedPort(), ftp.Port());
  EXPECT_EQ(ReadLocal("data/f.bin"), "fetched over ftp") << status;
  EXPECT_EQ(Count(status, "Connecting To Server..."), 2u);
  EXPECT_NE(status.find("Update Complete."), std::string::npos);
}

TEST_F(UpdaterTest, AServerWithoutLengthsShowsUnknownSizes) {
  const auto content = Bytes(std::string(5000, 'x'));
  m_Server.PutVersion(VersionFile({EntryFor("big.bin", content)}));
  m_Server.PutCompressed("big.bin", content);
  TestServer http("http", m_Server.Root(), {"--no-length"});
  const std::string status = Update(http.Port());
  EXPECT_EQ(ReadLocal("big.bin"), std::string(5000, 'x')) << status;
  EXPECT_NE(status.find("Downloading version information:  ??k\r\n"), std::string::npos) << status;
  EXPECT_EQ(m_Range, 10);
}

// Each broken or hostile tree: the old file stays, nothing appears outside
// the install folder, and the status says what failed.
TEST_F(UpdaterTest, BrokenOrHostileTreesChangeNothingThatFailsItsCheck) {
  const auto good = Bytes("the right contents");
  const std::string outside = m_Dir.Path() + "/outside";
  fs::create_directories(outside);
  struct Case {
    const char* what;
    std::function<void(const ServerTree&)> setUp;
    const char* expected;
  } cases[] = {
      {"parent element",
       [&](const ServerTree& s) {
         s.PutVersion(VersionFile({EntryFor("..\\outside\\evil.bin", good)}));
         s.PutCompressed("../outside/evil.bin", good);
       },
       "Error decompressing version file!"},
      {"bad magic",
       [&](const ServerTree& s) {
         s.PutVersion(VersionFile(VersionBody({EntryFor("target.bin", good)}), 1, 0x12345678u));
         s.PutCompressed("target.bin", good);
       },
       "Error decompressing version file!"},
      {"absolute name",
       [&](const ServerTree& s) { s.PutVersion(VersionFile({EntryFor(outside + "/evil.bin", good)})); },
       "Error decompressing version file!"},
      {"planted link",
       [&](const ServerTree& s) {
         fs::create_directory_symlink(outside, m_Install + "/link");
         s.PutVersion(VersionFile({EntryFor("link\\evil.bin", good)}));
         s.PutCompressed("link/evil.bin", good);
       },
       "Error decompressing version file!"},
      {"wrong CRC",
       [&](const ServerTree& s) {
         s.PutVersion(VersionFile({EntryFor("target.bin", good)}));
         s.PutCompressed("target.bin", Bytes("the wrong contents"));
       },
       "Error decompressing file: target.bin.bz2."},
      {"cut bz2",
       [&](const ServerTree& s) {
         s.PutVersion(VersionFile({EntryFor("target.bin", good)}));
         std::vector<unsigned char> packed = Bzip2(good);
         packed.resize(packed.size() / 2);
         s.PutFile("target.bin.bz2", packed);
       },
       "Error decompressing file: target.bin.bz2."},
      {"inflates past its size",
       [&](const ServerTree& s) {
         FixtureEntry entry = EntryFor("target.bin", good);
         entry.size = 4;
         s.PutVersion(VersionFile({entry}));
         s.PutCompressed("target.bin", std::vector<unsigned char>(1 << 20, 'z'));
       },
       "Error decompressing file: target.bin.bz2."},
      {"plain file that fails its check",
       [&](const ServerTree& s) {
         s.PutVersion(VersionFile({EntryFor("target.bin", good)}));
         s.PutFile("target.bin", Bytes("plain but wrong"));
       },
       "Error encountered -- Update Aborted!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(m_Install);
    fs::remove_all(outside);
    fs::remove_all(m_Server.Root());
    fs::create_directories(m_Install);
    fs::create_directories(outside);
    ServerTree server(m_Server.Root());
    WriteText(Local("target.bin"), "old contents");
    c.setUp(server);
    TestServer http("http", server.Root());
    const std::string status = Update(http.Port());
    EXPECT_NE(status.find(c.expected), std::string::npos) << status;
    EXPECT_EQ(ReadLocal("target.bin"), "old contents");
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_TRUE(TemporaryFiles(m_Install).empty());
  }
}

TEST_F(UpdaterTest, AShortTransferStoresNothing) {
  const auto content = Bytes(std::string(8000, 'q'));
  m_Server.PutVersion(VersionFile({EntryFor("target.bin", content)}));
  m_Server.PutFile("target.bin.bz2", std::vector<unsigned char>(4000, 'r'));
  WriteText(Local("target.bin"), "old contents");
  TestServer http("http", m_Server.Root(), {"--short", "/Varnholt/UpdaterV2/compressed/target.bin.bz2"});
  const std::string status = Update(http.Port());
  EXPECT_NE(status.find("Could not write to local file"), std::string::npos) << status;
  EXPECT_NE(status.find("Error encountered -- Update Aborted!"), std::string::npos);
  EXPECT_EQ(ReadLocal("target.bin"), "old contents");
  EXPECT_FALSE(fs::exists(Local("target.bin.bz2")));
}

TEST_F(UpdaterTest, ABz2TheVersionFileDoesNotListIsLeftAlone) {
  const auto content = Bytes("listed");
  m_Server.PutVersion(VersionFile({EntryFor("listed.bin", content)}));
  m_Server.PutCompressed("listed.bin", content);
  WriteBytes(Local("stray.bin.bz2"), Bzip2(Bytes("stray")));
  TestServer http("http", m_Server.Root());
  LogCapture log;
  const std::string status = Update(http.Port());
  EXPECT_EQ(ReadLocal("listed.bin"), "listed") << status;
  EXPECT_TRUE(fs::exists(Local("stray.bin.bz2")));
  EXPECT_FALSE(fs::exists(Local("stray.bin")));
  EXPECT_TRUE(log.Contains("stray.bin.bz2 is not in the version file"));
}
