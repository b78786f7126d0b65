// The web updater against update servers the tests start on 127.0.0.1: what
// it fetches, what it shows, and that hostile or broken server trees change
// nothing outside the install folder and no file that fails its check.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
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

// Keeps a server tree and an install folder side by side in one temporary folder and runs the
// updater between them. A test fills m_Server, starts a TestServer on its root, calls Update()
// with the port, and then checks the returned status text, the files in the install folder and the
// two values Update() leaves behind.
class UpdaterTest : public ::testing::Test {
 protected:
  UpdaterTest() : m_Server(m_Dir.Path() + "/server") {
    m_Install = m_Dir.Path() + "/install";
    fs::create_directories(m_Install);
    m_Strings.SetLineBreakStyle(true, true);
    m_Strings.ParseStringTableBuffer(GetBuiltInStringTable(), false);
  }

  static UpdaterSettings Settings(int httpPort, int ftpPort = 0) {
    UpdaterSettings settings;
    settings.host = "127.0.0.1";
    settings.httpPort = httpPort;
    // Without an FTP port the updater gets one nothing listens on, so a fall back to FTP fails on
    // this machine instead of reaching some other server.
    settings.ftpPort = ftpPort != 0 ? ftpPort : UnusedPort();
    settings.ftpUser = "updater";
    settings.ftpPassword = "secretword";
    return settings;
  }

  // Runs one whole update (both protocols as the thread tries them) and
  // answers the status text.
  std::string Update(int httpPort, int ftpPort = 0) {
    // Each call makes a new updater, so what a second run knows of the first is what lies in the
    // install folder.
    CUpdater updater(m_Strings, Settings(httpPort, ftpPort));
    updater.Init();
    updater.SetInstallFolder(m_Install);
    updater.Start();
    updater.Join();
    // Applied only after Join, so the text, range and OK state read below are those of the
    // finished run and the worker no longer changes them.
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

  // Must stay declared before m_Server, whose initializer uses its path. Being first it is also
  // destroyed last.
  ScopedTempDir m_Dir;
  ServerTree m_Server;
  std::string m_Install;
  CStringTable m_Strings;
  // This and m_OkEnabled hold the result of the latest Update(); the starting values mean that
  // none has run yet.
  int m_Range = -1;
  bool m_OkEnabled = false;
};

// The search goes on one character after each hit, so overlapping hits count: "aa" is found twice
// in "aaa". The parts counted in these tests cannot overlap themselves.
size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Bytes that bzip2 cannot make smaller.
std::vector<unsigned char> Noise(size_t size) {
  std::vector<unsigned char> bytes(size);
  // The fixed seed gives the same bytes on each run, so packed sizes do not vary. Bits 23 to 30
  // are taken because the low bits of such a generator repeat after a short period.
  uint32_t state = 12345;
  for (unsigned char& b : bytes) {
    state = state * 1103515245u + 12345u;
    b = static_cast<unsigned char>(state >> 23);
  }
  return bytes;
}

// The compressed files anywhere below a folder.
std::vector<std::string> Bz2Files(const std::string& folder) {
  std::vector<std::string> found;
  // Goes into subfolders too, since a packed file is stored beside its target, as
  // data/Game.ini.bz2 is. Only the last extension counts, so "big.bin.bz2" matches.
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.path().extension() == ".bz2") found.push_back(entry.path().string());
  }
  return found;
}

}  // namespace

// Two good files are read first, then files with one thing wrong each. The vector still holds the
// 5000 entries of the second file when the first bad case is read, so the check for an empty
// vector also shows that a refusal clears what was there.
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
  // An entry takes 32 bytes plus the digits of its number, which makes a body of 178,890 bytes.
  // The last entry is checked because it is the one lost if reading stops early.
  for (int i = 0; i < 5000; ++i) many.push_back({"data\\generated\\file" + std::to_string(i) + ".bin", i, 0});
  const std::vector<unsigned char> large = VersionFile(many);
  ASSERT_TRUE(ReadVersionFile(large.data(), large.size(), entries));
  ASSERT_EQ(entries.size(), 5000u);
  EXPECT_EQ(entries[4999]->m_Name, "data\\generated\\file4999.bin");

  std::vector<unsigned char> badCrc = file;
  // Byte 12 is the lowest byte of the header's CRC. Flipping one bit there leaves the magic,
  // count, length and packed stream as they were, so only the comparison of the CRC can refuse the
  // file.
  badCrc[12] ^= 1;
  // Keeps the whole 16-byte header and half of the packed stream, so the header reads well and the
  // fault shows only while unpacking.
  std::vector<unsigned char> cut(file.begin(), file.begin() + 16 + (file.size() - 16) / 2);
  // Used again below with another magic and with a count of 4 where it holds 3 entries, so in both
  // cases the header is wrong and the body is not.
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
    // The names in the later cases sit in files whose magic, count, length and CRC are all right,
    // so the name, or the name together with its size, is the only ground for refusing them.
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
  // A script that really runs, because the start helper is to start it further down. It writes its
  // arguments to ran.txt, which shows that this copy ran and how it was called.
  const auto launcher = Bytes("#!/bin/sh\necho next \"$*\" > ran.txt\n");
  WriteText(Local("changed.bin"), "old contents");
  WriteText(Local("same.bin"), "already current");
  WriteText(Local("VNUpdater"), "the running launcher");
  // The file is 15 bytes long and its CRC is right. With 999 as the listed size, an updater that
  // compared sizes would fetch it, and the count of downloads below would be 5.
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
  // Stored without a packed twin, so the updater has to ask for plain.txt.bz2, find it missing,
  // and then ask for the plain name.
  m_Server.PutFile("data/plain.txt", plain);
  m_Server.PutCompressed("VNUpdater", launcher);
  // Not listed in the version file. Its text is expected at the end of the status, after the
  // completion line and the empty lines that follow it.
  WriteText(Local("update.txt"), "Release notes");

  TestServer http("http", m_Server.Root());
  ASSERT_GT(http.Port(), 0);
  const std::string status = Update(http.Port());

  EXPECT_EQ(ReadLocal("changed.bin"), "new contents of the changed file");
  EXPECT_EQ(ReadLocal("data/sub/missing.bin"), "a file the install did not have");
  EXPECT_EQ(ReadLocal("data/plain.txt"), "served without compression");
  EXPECT_EQ(ReadLocal("same.bin"), "already current");
  // The launcher's entry is named VNUpdater, yet the new copy arrives under another name and the
  // one in use keeps its contents until the start helper runs.
  EXPECT_EQ(ReadLocal("NewVNUpdater"), std::string(launcher.begin(), launcher.end()));
  EXPECT_EQ(ReadLocal("VNUpdater"), "the running launcher");
  EXPECT_TRUE(fs::is_directory(Local("maps")));
  EXPECT_FALSE(fs::exists(Local("changed.bin.bz2")));
  EXPECT_FALSE(fs::exists(Local("VNUpdater.bz2")));
  // The four are changed.bin, missing.bin, plain.txt and the launcher. The folder entry and
  // same.bin add none, and plain.txt counts once although two names are asked for.
  EXPECT_EQ(Count(status, "Downloading File: "), 4u) << status;
  EXPECT_EQ(Count(status, "Connecting To Server..."), 1u);
  EXPECT_NE(status.find("Update Complete.\r\n\r\n\r\n\r\n\r\n\r\nRelease notes"), std::string::npos)
      << status;
  EXPECT_EQ(status.find("Error"), std::string::npos) << status;
  EXPECT_TRUE(m_OkEnabled);
  EXPECT_TRUE(TemporaryFiles(m_Install).empty());

  // The start helper puts the new launcher in place and starts it.
  ASSERT_EQ(std::system(("cd '" + m_Install + "' && '" VN_BUILD_DIR "/VNStart'").c_str()), 0);
  // The helper has renamed NewVNUpdater to VNUpdater, so from here on the launcher matches its
  // listed CRC as well. The second update below depends on that to find nothing to do.
  EXPECT_EQ(ReadLocal("VNUpdater"), std::string(launcher.begin(), launcher.end()));
  EXPECT_EQ(ReadLocal("ran.txt"), "next _execl two\n");

  // Run again: nothing left to fetch.
  const std::string again = Update(http.Port());
  EXPECT_NE(again.find("You already have the latest version."), std::string::npos) << again;
}

// The tree is served but holds no version.bin. A server that answers without one counts as having
// nothing new, not as a failed connection, so there is a single connection attempt and no error.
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

// Each protocol writes its own connecting line, so two of them show that FTP was tried after HTTP
// failed. The OK button must still come on, or the user could not leave the window.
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
  // The extra arguments are the name and password the server accepts. They must be the same as
  // those in Settings(), or the login fails.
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
  // A sibling of the install folder, so that "..\outside\evil.bin" seen from there would land in
  // it. Anything found here after an update was written outside the install folder.
  const std::string outside = m_Dir.Path() + "/outside";
  fs::create_directories(outside);
  struct Case {
    const char* what;
    std::function<void(const ServerTree&)> setUp;
    const char* expected;
  } cases[] = {
      {"parent element",
       [&](const ServerTree& s) {
         // The file itself is on the server, its content matches its CRC, and it is stored where
         // the entry's name leads. Were the name let through, the download would succeed and
         // evil.bin would appear.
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
         // The entry's name has nothing wrong in its text; it is the link on disk that leads out.
         // The case therefore fails if names are checked only as text and not against the folder
         // they land in.
         fs::create_directory_symlink(outside, m_Install + "/link");
         s.PutVersion(VersionFile({EntryFor("link\\evil.bin", good)}));
         s.PutCompressed("link/evil.bin", good);
       },
       "Error decompressing version file!"},
      {"wrong CRC",
       [&](const ServerTree& s) {
         s.PutVersion(VersionFile({EntryFor("target.bin", good)}));
         // Both texts are 18 bytes long, so the size agrees with the entry and only the CRC tells
         // them apart.
         s.PutCompressed("target.bin", Bytes("the wrong contents"));
       },
       "Error decompressing file: target.bin.bz2."},
      {"cut bz2",
       [&](const ServerTree& s) {
         s.PutVersion(VersionFile({EntryFor("target.bin", good)}));
         std::vector<unsigned char> packed = Bzip2(good);
         // Half a stream begins like a good one and then stops before its end, so the fault
         // appears only while unpacking.
         packed.resize(packed.size() / 2);
         s.PutFile("target.bin.bz2", packed);
       },
       "Error decompressing file: target.bin.bz2."},
      {"inflates past its size",
       [&](const ServerTree& s) {
         FixtureEntry entry = EntryFor("target.bin", good);
         // The entry lists 4 bytes while the stream unpacks to 1,048,576. The packed form of so
         // many equal bytes is tiny, so the download gives no hint of it.
         entry.size = 4;
         s.PutVersion(VersionFile({entry}));
         s.PutCompressed("target.bin", std::vector<unsigned char>(1 << 20, 'z'));
       },
       "Error decompressing file: target.bin.bz2."},
      {"plain file that fails its check",
       [&](const ServerTree& s) {
         s.PutVersion(VersionFile({EntryFor("target.bin", good)}));
         // Only the plain name exists, so there is nothing to unpack, and the CRC check after the
         // download has to refuse it. That is why the message differs from the packed cases.
         s.PutFile("target.bin", Bytes("plain but wrong"));
       },
       "Error encountered -- Update Aborted!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All three folders are cleared, so no case sees what an earlier one left. A planted link goes
    // with the install folder; remove_all deletes the link itself and does not follow it.
    fs::remove_all(m_Install);
    fs::remove_all(outside);
    fs::remove_all(m_Server.Root());
    fs::create_directories(m_Install);
    fs::create_directories(outside);
    // The root was just deleted, and a new ServerTree on the same path makes its folders again.
    // setUp gets this one, and it must run after the clearing or its link and files would be lost.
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
  // These bytes are no bzip2 stream, so unpacking them would give "Error decompressing file". The
  // message expected below is the one for a failed transfer, which shows that the update stopped
  // before unpacking.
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
  // A proper packed file, so it would unpack well if the updater took whatever .bz2 files it
  // found. It must neither be unpacked nor deleted, because the update did not bring it.
  WriteBytes(Local("stray.bin.bz2"), Bzip2(Bytes("stray")));
  TestServer http("http", m_Server.Root());
  LogCapture log;
  const std::string status = Update(http.Port());
  EXPECT_EQ(ReadLocal("listed.bin"), "listed") << status;
  EXPECT_TRUE(fs::exists(Local("stray.bin.bz2")));
  EXPECT_FALSE(fs::exists(Local("stray.bin")));
  EXPECT_TRUE(log.Contains("stray.bin.bz2 is not in the version file"));
}

// A server that sends more than a file can hold, with the length announced
// or not, is cut off at the bound (a fixed cap for the version file, for a
// compressed file what its entry's size can compress to): the update fails,
// and neither the bytes nor the file they would have made stay.
TEST_F(UpdaterTest, ATransferPastItsBoundIsCutOffAndLeavesNothing) {
  const auto next = Bytes("the next contents");
  const std::string versionPath = "/Varnholt/UpdaterV2/version.bin";
  const std::string filePath = "/Varnholt/UpdaterV2/compressed/target.bin.bz2";
  // As many extra bytes as the cap allows in all. Together with the good file before them they
  // pass the cap whatever its value, so the test follows a change of the constant.
  const std::string versionExtra = std::to_string(CUpdater::kMaxVersionFile);
  // The order of the cases matters, as the install folder is not cleared between them. The two
  // that refuse the version file come first and expect no version.bin; the later two accept one
  // and leave it there.
  struct Case {
    const char* what;
    std::vector<std::string> options;
    const char* status;
    bool versionRefused;
  } cases[] = {
      {"version file, announced",
       {"--trailing", versionPath, versionExtra},
       "Error decompressing version file!",
       true},
      {"version file, streamed",
       {"--no-length", "--trailing", versionPath, versionExtra},
       "Error decompressing version file!",
       true},
      {"compressed file, announced",
       {"--trailing", filePath, "1048576"},
       "Could not read remote file",
       false},
      {"compressed file, streamed",
       {"--no-length", "--trailing", filePath, "1048576"},
       "Could not read remote file",
       false},
  };
  // What the server sends first is good: only the bound tells it apart.
  m_Server.PutVersion(VersionFile({EntryFor("target.bin", next)}));
  // The content is 17 bytes, so the 1,048,576 added bytes go far past anything an entry of that
  // size could pack to.
  m_Server.PutCompressed("target.bin", next);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteText(Local("target.bin"), "old contents");
    TestServer http("http", m_Server.Root(), c.options);
    LogCapture log;
    const std::string status = Update(http.Port());
    EXPECT_NE(status.find(c.status), std::string::npos) << status;
    EXPECT_TRUE(log.Contains(" stopped: more than ")) << log.Text();
    EXPECT_EQ(ReadLocal("target.bin"), "old contents");
    // When a compressed file is cut off, the version file had already passed its check and stays
    // in place. When the version file itself is cut off, none is stored.
    EXPECT_EQ(fs::exists(Local("version.bin")), !c.versionRefused);
    EXPECT_EQ(Bz2Files(m_Install), std::vector<std::string>());
    EXPECT_TRUE(TemporaryFiles(m_Install).empty());
    EXPECT_TRUE(m_OkEnabled);
  }
}

// The server's version file replaces the local one only once it checks.
TEST_F(UpdaterTest, OnlyAVersionFileThatChecksReplacesTheLocalOne) {
  // Both files list the same name with different CRCs, so their bytes differ, and comparing
  // version.bin with one of them tells which is in place.
  const std::vector<unsigned char> local = VersionFile({EntryFor("a.bin", Bytes("current"))});
  const std::vector<unsigned char> next = VersionFile({EntryFor("a.bin", Bytes("next"))});
  std::vector<unsigned char> badCrc = next;
  badCrc[12] ^= 1;
  const std::vector<unsigned char> cut(next.begin(), next.begin() + static_cast<long>(next.size() / 2));
  struct Case {
    const char* what;
    std::vector<unsigned char> served;
  } cases[] = {
      {"wrong CRC", badCrc},
      {"cut", cut},
      {"bad magic", VersionFile(VersionBody({EntryFor("a.bin", Bytes("next"))}), 1, 0x12345678u)},
      {"name leaving the folder", VersionFile({EntryFor("..\\a.bin", Bytes("next"))})},
  };
  // One server does for all rounds, because PutVersion writes into the tree it is serving and the
  // next update reads the new file.
  TestServer http("http", m_Server.Root());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Written anew each round, so a round that wrongly replaced it would not disturb the rounds
    // after it.
    WriteBytes(Local("version.bin"), local);
    m_Server.PutVersion(c.served);
    const std::string status = Update(http.Port());
    EXPECT_NE(status.find("Error decompressing version file!"), std::string::npos) << status;
    EXPECT_EQ(ReadBytes(Local("version.bin")), local);
    EXPECT_TRUE(TemporaryFiles(m_Install).empty());
  }
  // The good file comes last, after the same install folder has refused four bad ones. This shows
  // that a refusal does not block a later update, and that version.bin is then stored byte for
  // byte as served.
  m_Server.PutVersion(next);
  m_Server.PutCompressed("a.bin", Bytes("next"));
  const std::string status = Update(http.Port());
  EXPECT_EQ(ReadLocal("a.bin"), "next") << status;
  EXPECT_EQ(ReadBytes(Local("version.bin")), next);
}

// Deleting the updater (the launcher closing) stops a transfer that a slow
// server keeps alive, and leaves no temporary or compressed file.
TEST_F(UpdaterTest, DeletingTheUpdaterStopsASlowTransfer) {
  // Noise keeps the packed file at no less than 2000 bytes. At two bytes each half second that is
  // 500 seconds or more, whereas text of this length would pack small and be sent much sooner.
  const auto content = Noise(2000);  // its .bz2 takes the server over 8 minutes
  m_Server.PutVersion(VersionFile({EntryFor("data\\Game.ini", content)}));
  m_Server.PutCompressed("data/Game.ini", content);
  fs::create_directories(Local("data"));
  WriteText(Local("data/Game.ini"), "old contents");
  // The server and the updater are held by pointers so that the test can end each one at a moment
  // it chooses.
  auto http = std::make_unique<TestServer>(
      "http", m_Server.Root(),
      std::vector<std::string>{"--drip", "/Varnholt/UpdaterV2/compressed/data/Game.ini.bz2"});
  auto updater = std::make_unique<CUpdater>(m_Strings, Settings(http->Port()));
  updater->Init();
  updater->SetInstallFolder(m_Install);
  updater->Start();
  bool begun = false;
  // Waits up to 800 times 25 ms, 20 seconds, for a temporary file beside the target, which is the
  // sign that the transfer is under way. Deleting the updater earlier would not test stopping a
  // transfer.
  for (int i = 0; i < 800 && !begun; ++i) {
    begun = !TemporaryFiles(Local("data")).empty();
    if (!begun) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  ASSERT_TRUE(begun) << "the transfer did not start";

  // The bound only keeps a hanging deletion from holding the test: the
  // server would keep the transfer going for minutes.
  auto deleted = std::async(std::launch::async, [&] { updater.reset(); });
  // The answer is kept before the server is stopped, since stopping the server would itself end
  // the transfer and hide an updater that only waited.
  const bool ended = deleted.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  // If the deletion hangs, ending the server cuts the transfer off and lets it finish. Without
  // this the wait below could last for minutes.
  http.reset();
  deleted.wait();
  EXPECT_TRUE(ended) << "the updater waited for the transfer to end";
  EXPECT_TRUE(TemporaryFiles(Local("data")).empty());
  EXPECT_EQ(Bz2Files(m_Install), std::vector<std::string>());
  EXPECT_EQ(ReadLocal("data/Game.ini"), "old contents");
}

// An install folder that cannot take a file (full, or read-only) fails the
// update with one line naming the file (or the read-only folder) and the
// system's reason, does not try the other protocol, and leaves nothing of the
// update behind.
TEST_F(UpdaterTest, AFolderThatCannotTakeTheFilesSaysWhichAndWhy) {
  const auto noise = Noise(64 * 1024);                     // its .bz2 is as large
  const auto zeros = Bytes(std::string(64 * 1024, '\0'));  // its .bz2 is small
  // The limits choose the step that fails. 16 bytes hold no more than a version file's header.
  // 8192 let the version file through but not 64 KB of packed noise, while the packed zeros fit
  // and fail only when they unpack to 65,536 bytes.
  struct Case {
    const char* what;
    std::vector<unsigned char> content;
    unsigned long sizeLimit;  // 0: the folder is made read-only instead
    const char* line;
    std::vector<const char*> status;
  } cases[] = {
      {"no room for the version file",
       noise,
       16,
       "cannot write INSTALL/version.bin: File too large",
       {"Can't create local file", "Update Aborted!"}},
      {"no room for a compressed file",
       noise,
       8192,
       "cannot write INSTALL/big.bin.bz2: File too large",
       {"Could not write to local file", "Update Aborted!"}},
      {"no room for a decompressed file",
       zeros,
       8192,
       "cannot write INSTALL/big.bin: File too large",
       {"Error decompressing file: big.bin.bz2.", "An error occured while decompressing"}},
      {"read-only folder",
       noise,
       0,
       "cannot write into the install folder INSTALL: Permission denied",
       {"Can't create local file", "Update Aborted!"}},
  };
  // Started before any limit is set, so the server process does not inherit one.
  TestServer http("http", m_Server.Root());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Permissions do not bind root.
    if (c.sizeLimit == 0 && geteuid() == 0) continue;
    fs::remove_all(m_Install);
    fs::create_directories(m_Install);
    m_Server.PutVersion(VersionFile({EntryFor("big.bin", c.content)}));
    m_Server.PutCompressed("big.bin", c.content);
    LogCapture log;
    std::string status;
    {
      // Lives only in this block, so the limit is lifted before the checks and before the next
      // round writes its files into the server tree.
      std::unique_ptr<ScopedFileSizeLimit> limit;
      if (c.sizeLimit != 0) limit = std::make_unique<ScopedFileSizeLimit>(c.sizeLimit);
      if (c.sizeLimit == 0) chmod(m_Install.c_str(), 0555);
      status = Update(http.Port());
      // Gives the write permission back so that the next round, and the cleanup of the temporary
      // folder, can delete what is inside. For the cases with a size limit it changes nothing that
      // matters.
      chmod(m_Install.c_str(), 0755);
    }
    std::string line = c.line;
    // The install path is known only at run time, so the table holds the word INSTALL, 7 letters
    // long, and the real path takes its place here.
    line.replace(line.find("INSTALL"), 7, m_Install);
    EXPECT_TRUE(log.Contains("Updater: " + line + "\n")) << log.Text();
    // A failure must be told once. A second line would mean that a later step, or the other
    // protocol, ran into the same trouble and reported it again.
    EXPECT_EQ(Count(log.Text(), "Updater: cannot"), 1u) << log.Text();
    for (const char* part : c.status) EXPECT_NE(status.find(part), std::string::npos) << status;
    // A folder that is read-only as a whole ends the update before it connects.
    EXPECT_EQ(Count(status, "Connecting To Server..."), c.sizeLimit == 0 ? 0u : 1u) << status;
    EXPECT_TRUE(m_OkEnabled);
    EXPECT_FALSE(fs::exists(Local("big.bin")));
    EXPECT_EQ(Bz2Files(m_Install), std::vector<std::string>());
    EXPECT_TRUE(TemporaryFiles(m_Install).empty());
  }
}

// An update that fails after some of its files came takes them away again:
// the install folder holds none of its compressed files afterwards.
TEST_F(UpdaterTest, AFailedUpdateLeavesNoneOfItsDownloads) {
  const auto first = Bytes("fetched first");
  const auto second = Bytes("not on the server");
  // The order counts: a.bin comes first and is on the server, b.bin is there neither packed nor
  // plain. The update thus fails with one finished download already in the folder.
  m_Server.PutVersion(VersionFile({EntryFor("a.bin", first), EntryFor("data\\b.bin", second)}));
  m_Server.PutCompressed("a.bin", first);
  WriteText(Local("a.bin"), "old a");
  TestServer http("http", m_Server.Root());
  const std::string status = Update(http.Port());
  EXPECT_NE(status.find("Error encountered -- Update Aborted!"), std::string::npos) << status;
  // Two downloads begun show that a.bin was fetched before the failure, so the check for leftover
  // .bz2 files below has something to prove.
  EXPECT_EQ(Count(status, "Downloading File: "), 2u) << status;
  // The good copy of a.bin had arrived, yet the old contents stay: an update that fails while
  // downloading does not put the files it already has in place.
  EXPECT_EQ(ReadLocal("a.bin"), "old a");
  EXPECT_EQ(Bz2Files(m_Install), std::vector<std::string>());
  EXPECT_TRUE(TemporaryFiles(m_Install).empty());
}
