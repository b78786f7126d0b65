#pragma once
// A sound streamed from a mapped Ogg Vorbis file: a thread of its own decodes
// the file one third of a 98,304-byte looping buffer at a time, one third
// ahead of the play cursor, woken by the buffer's notifications at the start
// of each third. The buffer always loops; the stream decides when the sound
// ends.
//
// The main thread steers the stream through atomic flags in the shared state
// and the same event. Letting go of a stream (AbortStream: release, a new
// stream, the destructor) sets abort, wakes the thread and waits until it
// has ended, so the thread never uses a released buffer or a deleted owner;
// the state is then freed by the owner alone, also when the stream ended by
// itself.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/audio/Audio.h"
#include "platform/audio/Event.h"
#include "sound/ActiveSound.h"
#include "sound/VorbisMemoryReader.h"

inline constexpr uint32_t kVorbisBufferSize = 0x18000;
inline constexpr uint32_t kVorbisThird = kVorbisBufferSize / 3;

// Loop-flag bits.
inline constexpr uint16_t kVorbisLoopForever = 1;

struct VorbisStreamState {
  // Written by the main thread, read by the stream thread (and set by the
  // thread itself when it ends).
  std::atomic<bool> abort{false};
  std::atomic<bool> refillRequest{true};
  std::atomic<double> startTime{0.0};
  plat::audio::Event event{true};
  // The stream thread's alone once it runs.
  VorbisMemoryReader reader;
  uint32_t bufferSize = kVorbisBufferSize;
  std::atomic<bool> wantPlaying{false};
  // Set while the thread (re)fills the buffer; the main thread then leaves
  // starting and stopping the buffer to the thread.
  std::atomic<bool> filling{true};
  std::atomic<uint32_t> playFlags{plat::audio::kPlayLooping};
  // The owner's buffer and whether its request loops, as the stream started.
  plat::audio::Buffer* buffer = nullptr;
  bool requestLoops = false;
  plat::audio::PositionNotify positions[3];
  int32_t extraLoops = 1;
  uint16_t loopFlags = 0;
  // Set by the thread as it ends.
  std::atomic<bool> ended{false};
  // What the thread has done, for whoever watches it (tests): thirds
  // written, the last of them, and whether it waits for a notification.
  std::atomic<uint32_t> thirdsWritten{0};
  std::atomic<uint32_t> lastThird{0};
  std::atomic<bool> waiting{false};

  // A file to go on with at the next loop point instead of rewinding.
  std::mutex nextLock;
  const uint8_t* nextData = nullptr;
  uint32_t nextLength = 0;
  bool nextLoops = false;
  std::atomic<bool> hasNext{false};
  // How many times the stream went on with a next file.
  std::atomic<uint32_t> switches{0};
};

class CVorbisActiveSound : public CActiveSound {
 public:
  CVorbisActiveSound(const ActiveSoundDesc& request, std::unique_ptr<plat::audio::Buffer> buffer);
  ~CVorbisActiveSound() override;

  // Nothing for null data; an existing stream is let go first.
  void StartStream(const void* data, unsigned length);
  // Sets abort, wakes the thread and waits for it to end; the state goes.
  void AbortStream();
  void RequestRefill();
  // At its next loop point the stream goes on with these bytes (which must
  // have the buffer's format and outlive the stream) instead of rewinding.
  void QueueNext(const void* data, unsigned length, bool loops);

  void Pause() override;
  void Resume() override;
  // A refill from the start, then playing.
  void Play() override;
  void Stop() override;
  void Release() override;
  bool IsPlaying() override;
  // Refills from startSeconds, playing on when it played; answers false.
  bool Restart(float startSeconds) override;
  bool Restore() override;

  // For the music that steers it and for tests; null without a stream.
  const VorbisStreamState* GetStream() const { return m_Stream.get(); }

 private:
  // A stream whose thread has ended by itself starts anew over the same
  // bytes when it is to play again.
  void ReviveEndedStream();
  void PlayBuffer();
  void StopBuffer();

  std::unique_ptr<VorbisStreamState> m_Stream;
  std::thread m_Thread;
  const void* m_Data = nullptr;
  unsigned m_Length = 0;
};
