// Updating one 100 MB file from an HTTP server on 127.0.0.1 (the launcher's
// test server, /usr/bin/python3): fetch of the ".bz2", decompression, size
// and CRC check and the rename into place. Reports the time of a whole update
// and the process's peak resident memory after it.

#include "launcher/Updater.h"

#include <benchmark/benchmark.h>
#include <bzlib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchFolder.h"
#include "core/files/Crc32.h"
#include "launcher/BuiltInStrings.h"
#include "platform/debug/Debug.h"
#include "ui/StringTable.h"

namespace {

// 100 MiB, 104,857,600 bytes, so it still fits the 32-bit size written into the version file.
constexpr uint32_t kFileSize = 100u * 1024u * 1024u;

// The parent folders are made first because an ofstream creates a file but not the folders above
// it.
void Put(const std::string& path, const std::vector<char>& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Appends the low byte first whatever the machine's byte order: 0x9A01B210 goes out as 10 B2 01
// 9A.
void PutLE(std::vector<char>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

std::vector<char> Compress(const std::vector<char>& data) {
  // Room for data that grows under compression. The size goes in as the buffer's capacity and
  // comes back as the bytes written, so the buffer is cut to it afterwards.
  unsigned int size = static_cast<unsigned int>(data.size() + data.size() / 100 + 600);
  std::vector<char> out(size);
  BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(data.data()),
                           static_cast<unsigned>(data.size()), 1, 0, 0);
  out.resize(size);
  return out;
}

// The process's peak resident size (VmHWM) in kilobytes; ResetPeak starts
// it again from the current size, so the update's own peak can be read.
long PeakKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string word;
  long value = 0;
  // Reads word by word until the label, then takes the number after it. Answers 0 when the file
  // cannot be read or holds no such label.
  while (status >> word) {
    if (word == "VmHWM:" && status >> value) return value;
  }
  return 0;
}

void ResetPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

void BM_Update100MBFile(benchmark::State& state) {
  plat::debug::SetEchoToStderr(false);
  vnbench::BenchFolder folder;
  const std::string server = folder.Path() + "/server/Varnholt/UpdaterV2";
  const std::string install = folder.Path() + "/install";
  std::filesystem::create_directories(install);

  // Game data compresses well but not to nothing: a repeating pattern with
  // some variation.
  std::vector<char> content(kFileSize);
  uint32_t seed = 12345;
  for (uint32_t i = 0; i < kFileSize; ++i) {
    // The seed moves on once every 64 bytes, and three of its bits are XORed into the low three
    // bits of the counting pattern for that whole stretch.
    if ((i & 63) == 0) seed = seed * 1103515245u + 12345u;
    content[i] = static_cast<char>((i & 255) ^ ((seed >> 16) & 7));
  }
  const uint32_t crc = Crc32Update(0, content.data(), static_cast<int32_t>(content.size()));
  Put(server + "/compressed/big.bin.bz2", Compress(content));
  // The file's entry is its zero-terminated name (8 bytes), then size and CRC (4 each), 16 bytes
  // in all. The CRC is that of the uncompressed content.
  std::vector<char> body = {'b', 'i', 'g', '.', 'b', 'i', 'n', '\0'};
  PutLE(body, kFileSize);
  PutLE(body, crc);
  // Four little-endian words come first, the last two being the length (16) and CRC of the body
  // before compression. The compressed body follows them.
  std::vector<char> version;
  PutLE(version, 0x9A01B210u);
  PutLE(version, 1);
  PutLE(version, static_cast<uint32_t>(body.size()));
  PutLE(version, Crc32Update(0, body.data(), static_cast<int32_t>(body.size())));
  const std::vector<char> packed = Compress(body);
  version.insert(version.end(), packed.begin(), packed.end());
  Put(server + "/version.bin", version);
  // clear() alone keeps the capacity; the 100 MB must really be given back, or it would count in
  // the resident size measured below.
  content.clear();
  content.shrink_to_fit();

  const std::string portFile = folder.Path() + "/port";
  std::vector<std::string> args = {"/usr/bin/python3", VN_SOURCE_DIR "/tests/launcher/update_server.py",
                                   "http", folder.Path() + "/server", portFile};
  // These pointers lead into the strings of args, which must stay unchanged until the spawn. The
  // list ends with a null pointer.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    state.SkipWithError("cannot start the server");
    return;
  }
  int port = 0;
  // Tries up to 400 times, 25 ms apart, so about 10 seconds, until a port number can be read from
  // the file.
  for (int i = 0; i < 400 && port == 0; ++i) {
    std::ifstream in(portFile);
    if (!(in >> port)) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }

  CStringTable strings;
  strings.ParseStringTableBuffer(GetBuiltInStringTable(), false);
  UpdaterSettings settings;
  settings.host = "127.0.0.1";
  settings.httpPort = port;
  settings.ftpPort = 1;
  // Comes after the preparation, whose compression and 100 MB buffer would otherwise set the peak.
  ResetPeak();
  const long peakBefore = PeakKilobytes();
  bool complete = true;
  for (auto _ : state) {
    // Without the installed file each iteration has it to fetch again. Removing a file that is not
    // there, as in the first iteration, is no error.
    std::filesystem::remove(install + "/big.bin");
    CUpdater updater(strings, settings);
    updater.SetInstallFolder(install);
    updater.Start();
    updater.Join();
    updater.GetStatus().Apply();
    // One iteration without the text makes the whole run count as failed.
    complete = complete && updater.GetStatus().GetText().find("Update Complete.") != std::string::npos;
  }
  // The server is stopped and reaped before the checks, so the early return below does not leave
  // it running.
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  if (!complete || std::filesystem::file_size(install + "/big.bin") != kFileSize) {
    state.SkipWithError("the update did not complete");
    return;
  }
  state.counters["rss_MB_before_update"] = static_cast<double>(peakBefore) / 1024.0;
  state.counters["peak_rss_MB_during_update"] = static_cast<double>(PeakKilobytes()) / 1024.0;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileSize);
}
// Wall time is used because the calling thread's CPU time would miss work done in other threads
// and in the server process.
BENCHMARK(BM_Update100MBFile)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace
