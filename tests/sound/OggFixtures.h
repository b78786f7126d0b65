#pragma once
// Ogg Vorbis streams for the streaming and music tests: tones encoded in
// memory, their decoded samples as the decoder gives them, waiting for the
// stream thread, and a log that the stream thread may write to while a test
// reads it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/debug/Debug.h"
#include "sound/VorbisActiveSound.h"

namespace vntest {

// A tone of `seconds` (0 gives a stream without samples), 16-bit.
std::vector<uint8_t> ToneOgg(double seconds, uint32_t channels = 2, uint32_t rate = 44100,
                             double hertz = 441.0);
// Every decoded byte of the stream, as the stream thread reads it.
std::vector<uint8_t> DecodeOgg(const std::vector<uint8_t>& ogg);
void WriteOgg(const std::string& path, const std::vector<uint8_t>& ogg);

// Polls until the condition holds or ten seconds have passed.
bool WaitUntil(const std::function<bool()>& condition);

// Waits until a stream's thread waits for a notification with nothing left
// to do (a notification it has not seen yet is taken within a few
// milliseconds, so the state must hold a while).
bool SettleStream(const VorbisStreamState* state);

class LockedLog {
 public:
  LockedLog();
  ~LockedLog();
  LockedLog(const LockedLog&) = delete;
  LockedLog& operator=(const LockedLog&) = delete;
  std::string Text() const;
  size_t Count(const std::string& needle) const;

 private:
  mutable std::mutex m_Lock;
  std::string m_Text;
  int m_Id;
};

}  // namespace vntest
