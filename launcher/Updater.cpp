/*
 * Brings an install folder up to date from a server, on a thread of its own. UpdateThread drives
 * it: Connect, then Run, which reads the version file, queues the files whose checksums differ and
 * downloads them, then Finish, which decompresses them and shows the notes. HTTP is tried first
 * and FTP once after it, unless the fault lies with the local disk. The version entries tie the
 * steps together: they choose the downloads, bound their size and decide whether a decompressed
 * file is accepted. Progress reaches the window through the status object, and one abort flag is
 * checked between steps and handed to the transfers.
 */
#include "launcher/Updater.h"

#include <bzlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "core/files/Crc32.h"
#include "core/files/FileUtils.h"
#include "platform/debug/Debug.h"
#include "platform/fs/FileSystem.h"
#include "platform/registry/Registry.h"
#include "ui/StringTable.h"

namespace {

constexpr size_t kTransferPiece = 1024;
constexpr size_t kDecompressPiece = 16384;
constexpr size_t kMaxRemotePath = 259;
constexpr size_t kMaxShownName = 260;
// A transfer may take this long whatever its size, and then as long again as
// its bound takes at this slowest acceptable average rate.
constexpr std::chrono::seconds kTransferAllowance(120);
constexpr uint64_t kSlowestBytesPerSecond = 4096;

void Log(const std::string& text) {
  plat::debug::OutputDebugString(text.c_str());
}

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

std::string ToSlashes(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// The key entries and found files are matched by: slashes, lower case.
std::string MatchKey(const std::string& name) {
  std::string key = ToSlashes(name);
  // The cast matters: tolower is undefined for a negative char, which bytes above 127 can be.
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

bool EndsWithNoCase(const std::string& text, const std::string& tail) {
  // The size test comes first, so the subtraction cannot wrap round for a text shorter than the
  // tail.
  return text.size() >= tail.size() &&
         plat::fs::CompareNoCase(std::string_view(text).substr(text.size() - tail.size()), tail) == 0;
}

// An empty name gives the folder with a closing separator, "/game" to "/game/"; DecompressFile
// uses that to build the prefix it strips.
std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return IsSeparator(folder.back()) ? folder + name : folder + "/" + name;
}

// "cannot write /x/y: No space left on device": the file and the system's
// reason, from this thread's last failed file operation.
void LogWriteFailure(const char* what, const std::string& path) {
  const int error = plat::fs::GetLastError();
  Log(std::string("Updater: cannot ") + what + " " + path + ": " +
      (error != 0 ? std::strerror(error) : "the write failed") + "\n");
}

bool IsLink(const std::string& path) {
  struct stat st;
  // lstat looks at the name itself, where stat would report on the link's target. A name that
  // cannot be examined counts as no link.
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace

// Without the key the defaults stand. A port outside 1 to 65535 is ignored, and the remote folder
// goes through a local string so that an empty value does not wipe out the default.
UpdaterSettings LoadUpdaterSettings() {
  UpdaterSettings settings;
  plat::registry::Key key;
  if (!plat::registry::OpenKey("Software\\QuorlwickGames\\VNUpdater\\", &key)) return settings;
  plat::registry::GetString(key, "UpdateServer", &settings.host);
  uint32_t port = 0;
  if (plat::registry::GetDword(key, "HttpPort", &port) && port > 0 && port < 65536)
    settings.httpPort = int(port);
  if (plat::registry::GetDword(key, "FtpPort", &port) && port > 0 && port < 65536)
    settings.ftpPort = int(port);
  plat::registry::GetString(key, "FtpUser", &settings.ftpUser);
  plat::registry::GetString(key, "FtpPassword", &settings.ftpPassword);
  std::string folder;
  if (plat::registry::GetString(key, "RemoteFolder", &folder) && !folder.empty())
    settings.remoteFolder = folder;
  plat::registry::CloseKey(&key);
  return settings;
}

// Creates each missing level in turn: "a\b//c" makes a, a/b and a/b/c, as a run of separators
// counts as one. An empty path succeeds and creates nothing. On failure the levels made so far
// remain.
bool MakeDirectoryPath(const std::string& path) {
  std::string prefix;
  size_t i = 0;
  if (!path.empty() && IsSeparator(path[0])) {
    prefix = "/";
    while (i < path.size() && IsSeparator(path[i])) ++i;
  }
  while (i < path.size()) {
    size_t end = i;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    prefix += path.substr(i, end - i);
    // The second look covers a folder that appeared between the first test and the attempt to
    // create it.
    if (!plat::fs::IsDirectory(prefix) && !plat::fs::CreateDirectory(prefix) &&
        !plat::fs::IsDirectory(prefix)) {
      return false;
    }
    prefix += "/";
    i = end;
    while (i < path.size() && IsSeparator(path[i])) ++i;
  }
  return true;
}

CUpdater::CUpdater(const CStringTable& strings, UpdaterSettings settings)
    : m_Strings(strings), m_Settings(std::move(settings)) {}

// The thread works through a raw pointer to this object, so it has to end before the members go.
// Abort comes first; otherwise Join would wait for the whole update.
CUpdater::~CUpdater() {
  Abort();
  Join();
  ClearVersionEntries();
}

// The slack is bzip2's worst case for data that does not shrink: one percent and 600 bytes. An
// entry of 100000 bytes may arrive as up to 101600; a negative size counts as 0 and leaves 600.
uint64_t CUpdater::MaxCompressedSize(int32_t size) {
  const uint64_t plain = size > 0 ? static_cast<uint64_t>(size) : 0;
  return plain + plain / 100 + 600;
}

// For a bound of 1000000 bytes, 1000000 / 4096 gives 244 whole seconds, and with the allowance
// 364. Bounds under 4096 bytes add nothing to the 120 seconds.
std::chrono::milliseconds CUpdater::TransferDeadline(uint64_t maxBytes) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(kTransferAllowance) +
         std::chrono::milliseconds(maxBytes / kSlowestBytesPerSecond * 1000);
}

void CUpdater::Init() {}

void CUpdater::Start() {
  // Assigning to a std::thread that is still joinable ends the program, so an earlier run is
  // waited for first.
  Join();
  m_Thread = std::thread(&UpdateThread, this);
}

void CUpdater::Join() {
  if (m_Thread.joinable()) m_Thread.join();
}

std::string CUpdater::Text(const char* key) const {
  return m_Strings.GetText(key);
}

std::string CUpdater::TextWith(const char* key, const std::string& value) const {
  // The text comes from a data file: it is never used as a format, only its
  // first "%s" is filled.
  std::string text = Text(key);
  const size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, value);
  return text;
}

// Mode 1 is HTTP and mode 0 FTP. The account goes only with FTP; an HTTP connection is made
// without it.
plat::inet::Connection CUpdater::MakeConnection() const {
  plat::inet::Connection c;
  c.protocol = m_Mode == 1 ? plat::inet::Protocol::Http : plat::inet::Protocol::Ftp;
  c.host = m_Settings.host;
  c.port = m_Mode == 1 ? m_Settings.httpPort : m_Settings.ftpPort;
  if (m_Mode == 0) {
    c.user = m_Settings.ftpUser;
    c.password = m_Settings.ftpPassword;
  }
  c.agent = "Quorlwick Updater";
  return c;
}

void CUpdater::ClearVersionEntries() {
  m_Entries.clear();
}

bool CUpdater::Connect() {
  Say("CONNECTING");
  m_Connected = plat::inet::Connect(MakeConnection(), &m_Abort);
  return m_Connected;
}

// Answers 0 when there is nothing more to do, 1 when the queued files are downloaded and Finish
// should follow, and otherwise a failure code from which UpdateThread decides whether FTP is worth
// trying.
int CUpdater::Run(const std::string& remoteFolder, const std::string& installFolder) {
  if (!m_Connected) return 0;
  // Kept for later: Finish takes no folder, and DecompressFile needs this root to turn a path back
  // into an entry's name.
  m_DecompressRoot = installFolder;
  const int r = CheckVersion(installFolder, remoteFolder);
  const std::string stale = JoinPath(installFolder, "version.ver");
  if (r == kNothingToDo) {
    Say("UP_TO_DATE");
    m_RunResult = false;
    plat::fs::DeleteFile(stale);
    return 0;
  }
  if (r == kQueued) {
    Say("DOWNLOADING_FILES");
    m_LocalFailure = false;
    m_DownloadResult = DownloadQueuedFiles(remoteFolder, installFolder);
    plat::fs::DeleteFile(stale);
    if (!m_DownloadResult) {
      // A failed update leaves nothing of itself in the install folder; the
      // next run fetches again what it needs.
      DiscardFetched();
      if (!IsAborted()) Say("ERR_UPDATING");
      // A local failure gets its own code because another protocol would meet the same disk; the
      // other failures may still succeed over FTP.
      return m_LocalFailure ? kLocalWriteFailed : kRunDownloadFailed;
    }
    return 1;
  }
  m_RunResult = false;
  plat::fs::DeleteFile(stale);
  if (r == kLocalWriteFailed) Say("ERR_UPDATING");
  return r;
}

// Follows the name one part at a time below the install folder: for "data/maps/a.bin" it tests
// data, data/maps and the file itself. Each part is resolved to its name on disk before the link
// test, and the walk goes on from that resolved path. The install folder itself is not tested.
bool CUpdater::HasNoLinks(const std::string& installFolder, const std::string& name) const {
  std::string path = installFolder;
  size_t i = 0;
  while (i < name.size()) {
    size_t end = i;
    while (end < name.size() && !IsSeparator(name[end])) ++end;
    if (end == i) break;
    bool exists = false;
    const std::string host = plat::fs::ResolvePath(JoinPath(path, name.substr(i, end - i)), &exists);
    if (!exists) return true;  // nothing further along can exist
    if (IsLink(host)) return false;
    path = host;
    i = end + 1;
  }
  return true;
}

int CUpdater::CheckVersion(const std::string& installFolder, const std::string& remoteFolder) {
  m_DownloadQueue.clear();
  ClearVersionEntries();
  if (!m_Connected) return kNoInternet;

  Say("DOWNLOAD_VERSION");
  // The version file lies one level above the remote folder: "patch\files" gives "patch", and a
  // folder without a separator gives the server's top level.
  size_t cut = remoteFolder.find_last_of('\\');
  if (cut == std::string::npos) cut = remoteFolder.find_last_of('/');
  const std::string versionFolder = cut == std::string::npos ? std::string() : remoteFolder.substr(0, cut);
  const std::string localVersion = JoinPath(installFolder, "version.bin");
  // The server's file is read into memory and checked there; only a file
  // that checks replaces the local one.
  std::vector<uint8_t> bytes;
  const int fetched = Transfer("version.bin", versionFolder, kMaxVersionFile, nullptr,
                               [&](const uint8_t* piece, size_t count) {
                                 bytes.insert(bytes.end(), piece, piece + count);
                                 return true;
                               });
  if (fetched == kAborted) return kNothingToDo;
  if (fetched == kRemoteTooMuch) {
    Say("ERR_VER_COMPRESS");
    return kBadVersionFile;
  }
  if (fetched != kTransferred) {
    Say("VERSION_NOT_FOUND");
    return kNothingToDo;
  }

  // Parsed into a local list, so a refused file leaves m_Entries empty, as cleared at the top.
  std::vector<std::unique_ptr<CVersionEntry>> entries;
  bool good = ReadVersionFile(bytes.data(), bytes.size(), entries);
  // A name that runs through a link already in the install folder could
  // lead anywhere: the whole file is refused before anything is written.
  for (size_t i = 0; good && i < entries.size(); ++i) {
    if (!HasNoLinks(installFolder, entries[i]->m_Name)) {
      Log("Version file: '" + entries[i]->m_Name + "' runs through a symbolic link; refused\n");
      good = false;
    }
  }
  if (!good) {
    Say("ERR_VER_COMPRESS");
    return kBadVersionFile;
  }
  // Cleared so that a failure logged below carries this write's reason and not that of an earlier
  // operation.
  plat::fs::ClearLastError();
  if (!plat::fs::WriteFileAtomically(localVersion, bytes.data(), bytes.size())) {
    LogWriteFailure("write", localVersion);
    Say("ERR_CANT_CREATE");
    return kLocalWriteFailed;
  }
  m_Entries = std::move(entries);

  // Compares what is on disk with the entries; the version.bin from an earlier run plays no part.
  // The queue holds indices into m_Entries, so that list must stay as it is until the downloads
  // are over.
  for (size_t i = 0; i < m_Entries.size(); ++i) {
    const CVersionEntry& entry = *m_Entries[i];
    const std::string path = JoinPath(installFolder, ToSlashes(entry.m_Name));
    if (entry.IsFolder()) {
      // Every folder along the path, up to its last separator.
      const size_t last = path.find_last_of('/');
      if (last != std::string::npos && last > 0) MakeDirectoryPath(path.substr(0, last));
      continue;
    }
    if (!plat::fs::Exists(path)) {
      m_DownloadQueue.push_back(static_cast<int>(i));
      continue;
    }
    uint32_t fileSize = 0;
    std::unique_ptr<char[]> local = LoadFileToBuffer(path.c_str(), &fileSize);
    // A file that cannot be loaded gets checksum 0, which will as a rule differ from its entry's
    // and so have it fetched again.
    const uint32_t crc = local != nullptr ? Crc32Update(0, local.get(), static_cast<int32_t>(fileSize)) : 0;
    if (crc != entry.m_Crc) m_DownloadQueue.push_back(static_cast<int>(i));
  }
  return m_DownloadQueue.empty() ? kNothingToDo : kQueued;
}

bool CUpdater::DownloadQueuedFiles(const std::string& remoteFolder, const std::string& installFolder) {
  if (!plat::fs::IsDirectory(installFolder) && !MakeDirectoryPath(installFolder)) return false;
  for (int index : m_DownloadQueue) {
    if (IsAborted()) return false;
    if (index < 0 || static_cast<size_t>(index) >= m_Entries.size()) continue;
    const CVersionEntry& entry = *m_Entries[static_cast<size_t>(index)];
    // Example: "data\maps\a.bin" splits into "data/maps" and "a.bin". Both the remote and the
    // local folder gain "data/maps", and the name asked for is "a.bin.bz2".
    const std::string name = ToSlashes(entry.m_Name);
    const size_t slash = name.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : name.substr(0, slash);
    const std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
    std::string remote = remoteFolder;
    if (!folder.empty()) remote = JoinPath(remote, folder);
    const std::string localFolder = folder.empty() ? installFolder : JoinPath(installFolder, folder);
    if (!plat::fs::IsDirectory(localFolder) && !MakeDirectoryPath(localFolder)) {
      Log("Updater: cannot make the folder " + localFolder + "\n");
      m_LocalFailure = true;
      return false;
    }
    // The first failure ends the pass, as an update with a file missing is not carried on to
    // Finish. The queue is then left filled; CheckVersion empties it before the next attempt.
    if (!DownloadCompressedFile(remote, file + ".bz2", localFolder, entry)) return false;
  }
  m_DownloadQueue.clear();
  // The entries stay: the decompress pass checks every file against them.
  return true;
}

// Asks for the compressed file and, if the server lacks it, for the plain one. The two are checked
// at different points: an entry's size and checksum describe the plain content, so a compressed
// file gets only a size bound here and is checked in DecompressFile. A plain file never passes
// through there and is checked during its transfer.
bool CUpdater::DownloadCompressedFile(const std::string& remoteFolder, const std::string& fileName,
                                      const std::string& localFolder, const CVersionEntry& entry) {
  std::string shown = fileName;
  if (EndsWithNoCase(shown, ".bz2")) shown.resize(shown.size() - 4);
  const std::string plain = shown;
  if (shown.size() >= kMaxShownName) shown = Text("NAME_TOO_LONG");
  const std::string line = TextWith("DOWNLOADING", shown);
  Log(line + "\n");
  m_Status.AppendText(line);

  const std::string compressedPath = JoinPath(localFolder, fileName);
  int result = DownloadFile(fileName, compressedPath, remoteFolder, MaxCompressedSize(entry.m_Size));
  // Only compressed files are listed for removal. A plain one has matched its entry and already
  // has its final name, so DiscardFetched must not know of it.
  if (result == kTransferred) m_Fetched.push_back(compressedPath);
  if (result == kNotFound && plain != fileName) {
    // The server may hold the file uncompressed; it is stored as it is,
    // once it matches its entry.
    result = DownloadFile(plain, JoinPath(localFolder, plain), remoteFolder,
                          static_cast<uint64_t>(std::max(entry.m_Size, 0)), &entry);
  }
  switch (result) {
    case kTransferred:
      return true;
    case kCannotCreate:
      m_LocalFailure = true;
      Say("ERR_CANT_CREATE");
      return false;
    case kWriteShort:
      m_LocalFailure = true;
      Say("ERR_INCOMPLETE_LOCAL");
      return false;
    case kReadFailed:
      Say("ERR_INCOMPLETE_LOCAL");
      return false;
    case kRemoteTooMuch:
      Say("ERR_INCOMPLETE_REMOTE");
      return false;
    // Not found, not sent and aborted add no text here; Run reports the failed update, unless it
    // was aborted.
    default:
      return false;
  }
}

// Fetches one remote file and passes its bytes to the sink, posting progress on the way. The two
// callbacks and the switch share result, total, crc and announced. With verify set, size and
// checksum must match that entry; without it, only an announced size is checked. Bytes reach the
// sink before the checksum is known, so the caller must drop them unless the answer is
// kTransferred.
int CUpdater::Transfer(const std::string& remoteName, const std::string& remoteFolder, uint64_t maxBytes,
                       const CVersionEntry* verify, const std::function<bool(const uint8_t*, size_t)>& sink) {
  std::string remotePath = remoteName;
  if (!remoteFolder.empty()) {
    remotePath =
        IsSeparator(remoteFolder.back()) ? remoteFolder + remoteName : remoteFolder + "\\" + remoteName;
  }
  // 259 characters pass and 260 do not. Nothing is sent, and the caller sees "not found", so
  // DownloadCompressedFile goes on to the plain name, which is four characters shorter.
  if (remotePath.size() > kMaxRemotePath) {
    Log("Remote path too long: " + remotePath + "\n");
    return kNotFound;
  }
  const plat::inet::Connection connection = MakeConnection();

  int result = kTransferred;
  bool sizeShown = false;
  uint64_t total = 0;
  uint32_t crc = 0;
  int64_t announced = -1;
  const auto start = [&](int64_t size) {
    announced = size;
    int rangeKb = 10;
    std::string sizeText = " ??k";
    if (size >= 0) {
      const double kb = static_cast<double>(size) / 1024.0;
      rangeKb = static_cast<int>(kb);
      char text[64];
      std::snprintf(text, sizeof(text), " %.0fk", kb);
      sizeText = text;
    }
    m_Status.SetRange(rangeKb);
    m_Status.AppendText(sizeText);
    sizeShown = true;
    return true;
  };
  const auto data = [&](const uint8_t* bytes, size_t count) {
    // One progress step per kilobyte, as the transfer's reads go.
    const uint64_t before = (total + kTransferPiece - 1) / kTransferPiece;
    total += count;
    const uint64_t after = (total + kTransferPiece - 1) / kTransferPiece;
    // Posted only when a kilobyte boundary is crossed: going from 1000 to 1100 bytes moves the
    // step from 1 to 2, going from 1100 to 1200 posts nothing.
    if (after != before) m_Status.SetPosition(static_cast<int>(after));
    if (verify != nullptr) {
      // Tested before the sink sees the piece, so no byte past the entry's size is written.
      if (verify->m_Size < 0 || total > static_cast<uint64_t>(verify->m_Size)) return false;
      crc = Crc32Update(crc, bytes, static_cast<int32_t>(count));
    }
    if (!sink(bytes, count)) {
      result = kWriteShort;
      return false;
    }
    return true;
  };
  plat::inet::FetchLimits limits;
  limits.maxBytes = maxBytes;
  limits.deadline = TransferDeadline(maxBytes);
  limits.abort = &m_Abort;
  switch (plat::inet::Fetch(connection, remotePath, start, data, limits)) {
    case plat::inet::FetchResult::Ok:
      // A transfer can end normally and still be short. An announced size must be met exactly;
      // when none was announced this test is skipped and the entry, if given, decides.
      if (announced >= 0 && total != static_cast<uint64_t>(announced)) {
        result = kReadFailed;
      } else if (verify != nullptr &&
                 (total != static_cast<uint64_t>(verify->m_Size) || crc != verify->m_Crc)) {
        Log("Downloaded " + remotePath + " does not match its version entry; not stored\n");
        result = kReadFailed;
      }
      break;
    case plat::inet::FetchResult::NotFound:
      result = kNotFound;
      break;
    case plat::inet::FetchResult::Refused:
      result = kCannotCreate;
      break;
    case plat::inet::FetchResult::ReadFailed:
      result = kReadFailed;
      break;
    case plat::inet::FetchResult::WriteFailed:
      // Fetch reports the same failure whether the sink or the entry's size check stopped it. The
      // sink's case has already set kWriteShort, so a result still at kTransferred means the size
      // check.
      if (result == kTransferred) result = kReadFailed;  // the check refused the bytes
      break;
    case plat::inet::FetchResult::NotConnected:
      result = kNotSent;
      break;
    // Both bounds, size and time, end as one code: the version file is then reported as bad, any
    // other file as incomplete on the server's side.
    case plat::inet::FetchResult::TooLarge:
    case plat::inet::FetchResult::TimedOut:
      result = kRemoteTooMuch;
      break;
    case plat::inet::FetchResult::Aborted:
      result = kAborted;
      break;
  }
  // The line the size text started ends with the transfer, however it went.
  if (sizeShown) m_Status.AppendText("\r\n");
  return result;
}

// Tells apart three local failures: the writer never ran, so the temporary file could not be made;
// the sink wrote too little; or every byte was written but putting the file in place failed. A
// transfer's own failure is passed on unchanged.
int CUpdater::DownloadFile(const std::string& remoteName, const std::string& localPath,
                           const std::string& remoteFolder, uint64_t maxBytes, const CVersionEntry* verify) {
  int result = kTransferred;
  bool writerRan = false;
  plat::fs::ClearLastError();
  // The bytes go to a temporary file beside the target, which a failed or
  // stopped transfer removes.
  const bool written = plat::fs::WriteFileAtomically(localPath, [&](plat::fs::File& file) {
    writerRan = true;
    result = Transfer(remoteName, remoteFolder, maxBytes, verify,
                      [&](const uint8_t* bytes, size_t count) { return file.Write(bytes, count) == count; });
    // The answer decides the file's fate: false keeps a partial or mismatched download from taking
    // the target's name.
    return result == kTransferred;
  });
  if (!writerRan) {
    LogWriteFailure("create", localPath);
    return kCannotCreate;
  }
  if (result == kWriteShort || (!written && result == kTransferred)) {
    LogWriteFailure("write", localPath);
    result = kWriteShort;
  }
  return result;
}

void CUpdater::DiscardFetched() {
  for (const std::string& path : m_Fetched) {
    // DecompressFile deletes the files it has dealt with, so part of the list may already be gone.
    if (plat::fs::Exists(path)) plat::fs::DeleteFile(path);
  }
  m_Fetched.clear();
}

// Run must have come first, as it sets the download result and the root used here. The connection
// flag is dropped, so another Run needs a new Connect.
bool CUpdater::Finish() {
  m_RunResult = m_Connected && m_DownloadResult;
  m_Connected = false;
  Say("DISCONNECTING");
  if (!m_RunResult) {
    m_Status.EnableOk();
    return false;
  }
  const bool ok = DecompressTree(m_DecompressRoot);
  // What a stopped pass did not reach goes too.
  DiscardFetched();
  if (IsAborted()) return false;
  // Comes after the decompression, so an update.txt delivered by this very update is the one
  // shown.
  ShowComplete(m_DecompressRoot);
  if (!ok) Say("ERR_DECOMPRESSING");
  return ok;
}

void CUpdater::ShowComplete(const std::string& folder) {
  if (!m_RunResult) return;
  Say("UPDATE_COMPLETE");
  const std::string notes = JoinPath(folder, "update.txt");
  if (plat::fs::Exists(notes)) {
    uint32_t size = 0;
    std::unique_ptr<char[]> text = LoadFileToBuffer(notes.c_str(), &size);
    // The length is passed along, so the notes need no closing zero in the buffer.
    if (text != nullptr) m_Status.AppendText("\r\n\r\n\r\n\r\n\r\n" + std::string(text.get(), size));
  }
  m_Status.EnableOk();
}

// Compares in one form, so "Data\Maps\A.bin" in the version file is found by "data/maps/a.bin"
// from the disk. Folder entries are passed over, and the first match wins.
const CVersionEntry* CUpdater::FindEntry(const std::string& relativeName) const {
  const std::string key = MatchKey(relativeName);
  for (const auto& entry : m_Entries) {
    if (!entry->IsFolder() && MatchKey(entry->m_Name) == key) return entry.get();
  }
  return nullptr;
}

// Handles the compressed files of a folder and then its subfolders, calling itself for each. It
// takes every ".bz2" it finds, not just this run's downloads; DecompressFile leaves alone those
// without an entry.
bool CUpdater::DecompressTree(const std::string& folder) {
  if (!m_RunResult) return true;
  namespace fs = std::filesystem;
  // The names are collected before any work starts, because DecompressFile adds and deletes files
  // in the folder being listed. Sorting makes the order independent of the file system.
  std::vector<std::string> files;
  std::vector<std::string> folders;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    // Links are never followed: what they point at is not the install's.
    const fs::file_status status = it->symlink_status(error);
    if (error) break;
    const std::string name = it->path().filename().string();
    if (fs::is_directory(status)) {
      folders.push_back(name);
    } else if (fs::is_regular_file(status) && EndsWithNoCase(name, ".bz2")) {
      files.push_back(name);
    }
  }
  std::sort(files.begin(), files.end());
  std::sort(folders.begin(), folders.end());
  bool ok = true;
  for (const std::string& name : files) {
    if (IsAborted()) return false;
    // The call stands before "&& ok" on purpose: the other way round, one failure would skip all
    // the files after it.
    ok = DecompressFile(JoinPath(folder, name)) && ok;
  }
  for (const std::string& name : folders) {
    if (IsAborted()) return false;
    ok = DecompressTree(JoinPath(folder, name)) && ok;
  }
  return ok;
}

bool CUpdater::DecompressFile(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string line = TextWith("DECOMPRESSING", name);
  Log(line);
  m_Status.AppendText(line);
  if (!EndsWithNoCase(name, ".bz2")) return true;

  // Which entry it is: its path below the install folder, without ".bz2".
  std::string relative = path;
  // The closing separator keeps "/game" from matching "/game2/a.bz2". With root "/game", the path
  // "/game/data/a.bin.bz2" becomes "data/a.bin", the form FindEntry looks up.
  const std::string root = JoinPath(m_DecompressRoot, "");
  if (relative.compare(0, root.size(), root) == 0) relative = relative.substr(root.size());
  relative.resize(relative.size() - 4);
  const CVersionEntry* entry = FindEntry(relative);
  if (entry == nullptr) {
    Log("Decompress: " + path + " is not in the version file; left alone\n");
    return true;
  }
  std::string output = path.substr(0, path.size() - 4);
  const size_t outSlash = output.find_last_of('/');
  const std::string outName = outSlash == std::string::npos ? output : output.substr(outSlash + 1);
  // "VNUpdater.bz2" is thus written as "NewVNUpdater", the name the start helper looks for. The
  // entry was looked up before this, under the name without "New".
  if (plat::fs::CompareNoCase(outName, "VNUpdater") == 0) {
    // The running launcher cannot be replaced; the start helper swaps it in.
    output =
        (outSlash == std::string::npos ? std::string() : output.substr(0, outSlash + 1)) + "New" + outName;
  }

  const auto fail = [&]() {
    m_Status.AppendText(TextWith("ERR_DECOMPRESS_FILE", name));
    // A compressed file that does not give its entry's file is of no use to
    // a later run either.
    plat::fs::DeleteFile(path);
    return false;
  };
  FILE* input = std::fopen(path.c_str(), "rb");
  if (input == nullptr) return fail();
  bool good = false;
  bool writerRan = false;
  bool writeFailed = false;
  plat::fs::ClearLastError();
  // Decompresses into a file that takes its final name only if size and checksum both match the
  // entry. The flags set inside let the code below tell a failure to create from a failed write
  // and from bad contents.
  const bool written = plat::fs::WriteFileAtomically(output, [&](plat::fs::File& file) {
    writerRan = true;
    int error = BZ_OK;
    BZFILE* reader = BZ2_bzReadOpen(&error, input, 0, 0, nullptr, 0);
    if (reader == nullptr || error != BZ_OK) {
      if (reader != nullptr) BZ2_bzReadClose(&error, reader);
      return false;
    }
    std::vector<char> block(kDecompressPiece);
    uint64_t total = 0;
    uint32_t crc = 0;
    bool ok = false;
    // An abort leaves ok false, so the half-written output is refused like any other failure.
    while (!IsAborted()) {
      const int n = BZ2_bzRead(&error, reader, block.data(), static_cast<int>(block.size()));
      if (error != BZ_OK && error != BZ_STREAM_END) break;
      // The last bytes can arrive together with BZ_STREAM_END, so they are handled before the end
      // is tested. A file of 20000 bytes comes as 16384 and then 3616 with the end mark, and only
      // then are total and checksum compared.
      if (n > 0) {
        total += static_cast<uint64_t>(n);
        // Stops as soon as it grows past what the entry says.
        if (total > static_cast<uint64_t>(entry->m_Size)) break;
        crc = Crc32Update(crc, block.data(), n);
        if (file.Write(block.data(), static_cast<size_t>(n)) != static_cast<size_t>(n)) {
          writeFailed = true;
          break;
        }
      }
      if (error == BZ_STREAM_END) {
        ok = total == static_cast<uint64_t>(entry->m_Size) && crc == entry->m_Crc;
        break;
      }
    }
    int closeError = BZ_OK;
    BZ2_bzReadClose(&closeError, reader);
    if (!ok && !writeFailed && !IsAborted())
      Log("Decompress: " + path + " does not give the file its version entry describes\n");
    good = ok;
    return ok;
  });
  // BZ2_bzReadClose releases the reader but not the FILE beneath it, which was opened here.
  std::fclose(input);
  if (!writerRan)
    LogWriteFailure("create", output);
  else if (writeFailed || (good && !written))
    LogWriteFailure("write", output);
  if (!written || !good) return fail();
  if (output != path.substr(0, path.size() - 4)) {
    // The new launcher is started as a program: it runs as the old one does.
    struct stat running;
    const std::string current = path.substr(0, path.size() - 4);
    // Takes the permissions of the launcher in place, or 0755 if there is none, and adds read,
    // write and execute for the owner: 0644 becomes 0744.
    const mode_t mode =
        stat(plat::fs::ResolvePath(current).c_str(), &running) == 0 ? (running.st_mode & 0777) : 0755;
    chmod(plat::fs::ResolvePath(output).c_str(), mode | S_IRUSR | S_IWUSR | S_IXUSR);
  }
  // Removed only once the output is in place, so that a later pass does not decompress it again.
  plat::fs::DeleteFile(path);
  return true;
}

// Body of the update thread. The loop makes at most two passes: a failure over HTTP switches to
// mode 0, and every outcome in mode 0 leaves the loop. The second pass starts again from the
// version file, so a plain file already stored by the first is found to match and not fetched
// twice.
void UpdateThread(CUpdater* updater) {
  updater->m_Mode = 1;
  // An install folder that cannot take files (an installed copy under a
  // read-only prefix) ends the update before any transfer, as a file that
  // cannot be created ends it. A missing folder is made by the update.
  const std::string& folder = updater->GetInstallFolder();
  // errno is read only when access has failed. A missing folder gives ENOENT, which passes the
  // test below and is created later.
  const int refused = !folder.empty() && ::access(folder.c_str(), W_OK) != 0 ? errno : 0;
  if (refused == EACCES || refused == EROFS) {
    Log("Updater: cannot write into the install folder " + folder + ": " + std::strerror(refused) + "\n");
    updater->Say("ERR_CANT_CREATE");
    updater->Say("ERR_UPDATING");
    // This return skips the call at the end of the function, and without OK enabled the dialog
    // could not be closed.
    updater->GetStatus().EnableOk();
    return;
  }
  while (!updater->IsAborted()) {
    if (!updater->Connect()) {
      if (updater->IsAborted()) break;
      if (updater->m_Mode == 0) {
        updater->Say("ERR_CONNECT");
        break;
      }
      updater->m_Mode = 0;
      continue;
    }
    const int result = updater->Run(updater->m_Settings.remoteFolder, updater->GetInstallFolder());
    if (result == 0) break;
    if (result == 1) {
      updater->Finish();
      break;
    }
    // A folder that cannot take the files takes them no better over FTP.
    if (updater->m_Mode == 0 || result == CUpdater::kLocalWriteFailed) break;
    updater->m_Mode = 0;
  }
  // Reached from each way out of the loop, aborts included. Where Finish has already enabled OK,
  // posting it again changes nothing.
  updater->GetStatus().EnableOk();
}
