#pragma once
// The web updater: compares the update server's version file with the files
// of the install folder by CRC-32, fetches each changed or missing file as
// "<name>.bz2" into the folder where it belongs (HTTP, then FTP when HTTP
// fails), and decompresses the fetched files in place. Every path stays below
// the install folder, and nothing replaces a file before its size and CRC-32
// match its entry: fetched and decompressed bytes go to a temporary file
// beside the target, which is renamed over it only when they check. A new
// copy of the launcher itself is written as "NewVNUpdater" for the start
// helper to put in place.
//
// The update runs on a thread of its own and reports only through its
// status (UpdateStatus.h); it works with absolute paths and never changes the
// process's current directory. Every transfer is bounded (the version file by
// a fixed cap, a file by what its entry allows) and can be stopped: deleting
// the updater stops a running transfer within a tenth of a second, and an
// update that fails or is stopped leaves none of its downloads behind.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "launcher/UpdateStatus.h"
#include "launcher/VersionEntry.h"
#include "platform/inet/Inet.h"

class CStringTable;

// Where updates come from. The server and the FTP login are deployment
// settings with no built-in values; the program reads them from the
// settings store (LoadUpdaterSettings).
struct UpdaterSettings {
  std::string host;
  int httpPort = 80;
  int ftpPort = 21;
  std::string ftpUser;
  std::string ftpPassword;
  // The compressed files; the version file lies in its parent folder.
  std::string remoteFolder = "/Varnholt/UpdaterV2/compressed";
};

// The settings store's values under "Software\QuorlwickGames\VNUpdater\"
// ("UpdateServer", "HttpPort", "FtpPort", "FtpUser", "FtpPassword",
// "RemoteFolder"); missing values keep the defaults above.
UpdaterSettings LoadUpdaterSettings();

class CUpdater {
 public:
  // Transfer results of DownloadFile.
  enum : int {
    kTransferred = 0,
    kNotFound = 1,
    kCannotCreate = 3,
    kReadFailed = 4,
    kWriteShort = 5,
    kNotSent = 6,
    kRemoteTooMuch = 7,  // more bytes than the file may have, or past the deadline
    kAborted = 8
  };
  // Results of CheckVersion.
  enum : int { kNothingToDo = 0, kQueued = 1, kBadVersionFile = 2, kNoInternet = 3 };
  // Results of Run: 0 and 1 as CheckVersion's, 2 and 3 passed on, 4 a
  // download failed, 5 the install folder could not take a file (read-only,
  // full; CheckVersion answers it too): the other protocol cannot help there.
  enum : int { kRunDownloadFailed = 4, kLocalWriteFailed = 5 };

  // The most a version file may hold; a server's larger one is refused
  // before it is all read.
  static constexpr uint64_t kMaxVersionFile = 16u * 1024u * 1024u;
  // The most the compressed form of a file of `size` bytes may hold: bzip2's
  // own bound for incompressible data.
  static uint64_t MaxCompressedSize(int32_t size);
  // How long a transfer of at most `maxBytes` may take in all, at a slowest
  // acceptable average rate after a fixed allowance.
  static std::chrono::milliseconds TransferDeadline(uint64_t maxBytes);

  CUpdater(const CStringTable& strings, UpdaterSettings settings);
  // Stops the update and waits for its thread before anything it uses goes
  // away.
  ~CUpdater();
  CUpdater(const CUpdater&) = delete;
  CUpdater& operator=(const CUpdater&) = delete;

  // Opens the status dialog (its text starts empty, OK disabled).
  void Init();
  void SetInstallFolder(const std::string& folder) { m_InstallFolder = folder; }
  const std::string& GetInstallFolder() const { return m_InstallFolder; }
  // Runs UpdateThread on a new thread.
  void Start();
  void Join();
  // Asks the running update to stop: a transfer in progress ends within a
  // tenth of a second, its temporary file removed, and no further step runs.
  void Abort() { m_Abort.store(true); }
  bool IsAborted() const { return m_Abort.load(); }
  CUpdateStatus& GetStatus() { return m_Status; }

  // The steps, each as the thread runs them (public for tests).
  bool Connect();
  int Run(const std::string& remoteFolder, const std::string& installFolder);
  int CheckVersion(const std::string& installFolder, const std::string& remoteFolder);
  bool DownloadQueuedFiles(const std::string& remoteFolder, const std::string& installFolder);
  // remoteFolder: the file's folder on the server; localFolder: where it
  // goes; entry: what the plain file must match when fetched uncompressed.
  bool DownloadCompressedFile(const std::string& remoteFolder, const std::string& fileName,
                              const std::string& localFolder, const CVersionEntry& entry);
  // Fetches remoteFolder\remoteName into localPath, refusing a body of more
  // than maxBytes; with an entry, the bytes must match its size and CRC-32 or
  // nothing is written.
  int DownloadFile(const std::string& remoteName, const std::string& localPath,
                   const std::string& remoteFolder, uint64_t maxBytes, const CVersionEntry* verify = nullptr);
  bool Finish();
  void ShowComplete(const std::string& folder);
  bool DecompressTree(const std::string& folder);
  bool DecompressFile(const std::string& path);
  void ClearVersionEntries();

  int m_Mode = 1;  // 1 HTTP, 0 FTP
  bool m_Connected = false;
  bool m_DownloadResult = false;
  bool m_RunResult = false;
  std::string m_DecompressRoot;
  std::vector<int> m_DownloadQueue;
  std::vector<std::unique_ptr<CVersionEntry>> m_Entries;
  // The compressed files this run fetched, removed again when it fails.
  std::vector<std::string> m_Fetched;
  // Set when a file could not be written into the install folder.
  bool m_LocalFailure = false;

 private:
  friend void UpdateThread(CUpdater* updater);
  std::string Text(const char* key) const;
  std::string TextWith(const char* key, const std::string& value) const;
  void Say(const char* key) { m_Status.AppendText(Text(key)); }
  plat::inet::Connection MakeConnection() const;
  // One transfer with the size text and the progress bar: each piece goes
  // to `sink` (false: a local write failed). Answers a transfer result.
  int Transfer(const std::string& remoteName, const std::string& remoteFolder, uint64_t maxBytes,
               const CVersionEntry* verify, const std::function<bool(const uint8_t*, size_t)>& sink);
  // Removes what this run fetched and did not put in place.
  void DiscardFetched();
  // The entry a path below the install folder belongs to, or null.
  const CVersionEntry* FindEntry(const std::string& relativeName) const;
  // False when an element of the entry's path below the install folder is an
  // existing symbolic link.
  bool HasNoLinks(const std::string& installFolder, const std::string& name) const;

  const CStringTable& m_Strings;
  UpdaterSettings m_Settings;
  std::string m_InstallFolder;
  CUpdateStatus m_Status;
  std::atomic<bool> m_Abort{false};
  std::thread m_Thread;
};

// The thread procedure: HTTP first, FTP when HTTP cannot connect or its run
// fails; enables OK when it ends.
void UpdateThread(CUpdater* updater);

// Creates every folder along a path (either separator); false when one can
// be neither found nor made.
bool MakeDirectoryPath(const std::string& path);
