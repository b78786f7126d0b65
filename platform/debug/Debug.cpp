#include "platform/debug/Debug.h"

#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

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
  std::vector<Sink> sinks;
  bool echo;
  {
    std::lock_guard<std::mutex> guard(channel.lock);
    echo = channel.echo && allowEcho;
    sinks.reserve(channel.sinks.size());
    for (auto& entry : channel.sinks) sinks.push_back(entry.second);
  }
  if (echo) {
    std::fputs(text, stderr);
    std::fflush(stderr);
  }
  for (auto& sink : sinks) sink(text);
}

}  // namespace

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
