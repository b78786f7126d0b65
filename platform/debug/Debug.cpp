/*
 * Hands a text to the registered sinks on the calling thread, then, unless echoing is off or the
 * caller asked for sinks only, to standard error. Send works from a snapshot of the shared Channel
 * taken under its lock. Only the standard error path goes through the repeat filter, keyed here by
 * the hash of the whole text, so sinks also receive the repeats that are folded there.
 */
#include "platform/debug/Debug.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/debug/RepeatFilter.h"

namespace plat::debug {
namespace {

struct Channel {
  std::mutex lock;
  std::vector<std::pair<int, Sink>> sinks;
  int nextId = 1;
  bool echo = true;
};

Channel& GetChannel() {
  static Channel channel;
  return channel;
}

void Send(const char* text, bool allowEcho) {
  if (text == nullptr) return;
  Channel& channel = GetChannel();
  // The sinks are copied so that they run after the lock is released: the mutex is not recursive,
  // and a sink that adds a sink or sends text itself would otherwise deadlock.
  std::vector<Sink> sinks;
  bool echo;
  {
    std::lock_guard<std::mutex> guard(channel.lock);
    echo = channel.echo && allowEcho;
    sinks.reserve(channel.sinks.size());
    for (auto& entry : channel.sinks) sinks.push_back(entry.second);
  }
  for (auto& sink : sinks) sink(text);
  if (echo) EchoLine(KindOf(text), text);
}

}  // namespace

// With lines of one kind at 0, 1, 2, 3 and 4 seconds, the first three are shown and two are held;
// the next at 60 seconds opens a new window and reports held = 2.
bool RepeatFilter::Admit(uint64_t kind, double now, uint32_t& held) {
  held = 0;
  Entry& entry = m_Entries[kind % (sizeof(m_Entries) / sizeof(m_Entries[0]))];
  if (!entry.used || entry.kind != kind || now - entry.windowStart >= kWindowSeconds) {
    // A count is reported only to its own kind; when another kind takes over the slot, the old
    // count is dropped.
    held = entry.used && entry.kind == kind ? entry.held : 0;
    entry = Entry{kind, now, 1, 0, true};
    return true;
  }
  if (entry.shown < kShownPerWindow) {
    ++entry.shown;
    return true;
  }
  ++entry.held;
  return false;
}

uint64_t KindOf(const char* text) {
  uint64_t hash = 14695981039346656037ull;
  for (const char* c = text; c != nullptr && *c != '\0'; ++c) hash = (hash ^ uint8_t(*c)) * 1099511628211ull;
  return hash;
}

void EchoLine(uint64_t kind, const char* text) {
  if (text == nullptr || *text == '\0') return;
  static std::mutex lock;
  static RepeatFilter filter;
  static const auto start = std::chrono::steady_clock::now();
  const double now = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::lock_guard<std::mutex> guard(lock);
  uint32_t held = 0;
  if (!filter.Admit(kind, now, held)) return;
  const size_t length = std::strlen(text);
  const bool ends = text[length - 1] == '\n';
  if (held != 0) {
    // The count goes on the line itself, so that a reader sees what was held.
    std::fwrite(text, 1, ends ? length - 1 : length, stderr);
    std::fprintf(stderr, " [and %u more like it in the last minute]\n", unsigned(held));
  } else {
    std::fputs(text, stderr);
    if (!ends) std::fputc('\n', stderr);
  }
  std::fflush(stderr);
}

void OutputDebugString(const char* text) { Send(text, true); }

void OutputToSinks(const char* text) { Send(text, false); }

int AddSink(Sink sink) {
  Channel& channel = GetChannel();
  std::lock_guard<std::mutex> guard(channel.lock);
  int id = channel.nextId++;
  channel.sinks.emplace_back(id, std::move(sink));
  return id;
}

void RemoveSink(int id) {
  Channel& channel = GetChannel();
  std::lock_guard<std::mutex> guard(channel.lock);
  for (auto it = channel.sinks.begin(); it != channel.sinks.end(); ++it) {
    if (it->first == id) {
      channel.sinks.erase(it);
      return;
    }
  }
}

void SetEchoToStderr(bool echo) {
  Channel& channel = GetChannel();
  std::lock_guard<std::mutex> guard(channel.lock);
  channel.echo = echo;
}

}  // namespace plat::debug
