/*
 * Plays an Ogg Vorbis file held in memory through a ring buffer of three parts, filled by a thread
 * of its own. StartStream sets notifications at the three boundaries and starts the thread, which
 * decodes a third, sleeps until the cursor crosses a boundary and then writes. The control methods
 * steer it through the shared VorbisStreamState, setting flags and waking its event. While filling
 * is set they leave the buffer to the thread, which starts it afterwards if wantPlaying is set.
 * AbortStream joins the thread before the state is freed, and must run before the buffer goes.
 */
#include "sound/VorbisActiveSound.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/diag/DebugLog.h"
#include "platform/debug/Debug.h"
#include "sound/SoundMan.h"

namespace {

using plat::audio::Buffer;
using plat::audio::Failed;

// A file that answers nothing but errors ends its stream after this many
// failed reads in a row instead of spinning.
constexpr int kMaxFailedReads = 64;

void WriteDebug(const char* text) {
  plat::debug::OutputDebugString(text);
}

void StopStreamFromThread(VorbisStreamState& state) {
  // During a fill the buffer is already stopped; clearing wantPlaying keeps the end of the fill
  // from starting it.
  state.wantPlaying = false;
  if (!state.filling) state.buffer->Stop();
}

// Closes the decoder and opens it over the reader's bytes; false when they
// are not an Ogg Vorbis stream.
bool OpenDecoder(VorbisStreamState& state, OggVorbis_File* decoder, bool* opened) {
  if (*opened) ov_clear(decoder);
  *opened = ov_open_callbacks(&state.reader, decoder, nullptr, 0, VorbisMemoryCallbacks()) == 0;
  return *opened;
}

void StreamThread(VorbisStreamState* statePointer) {
  VorbisStreamState& state = *statePointer;
  const uint32_t third = state.bufferSize / 3;
  if (state.refillRequest) state.filling = true;
  if (state.abort) {
    WriteDebug("The thread has stopped before it started.  Bail really early.");
    state.ended = true;
    return;
  }
  Buffer* buffer = state.buffer;
  OggVorbis_File decoder;
  bool opened = false;
  OpenDecoder(state, &decoder, &opened);
  std::vector<uint8_t> area(state.bufferSize);
  if (state.requestLoops) state.loopFlags |= kVorbisLoopForever;
  // The first pass counts as one play: 3 leaves two rewinds, so the file is heard three times.
  state.extraLoops -= 1;
  uint32_t writeThird = 0;
  uint32_t lastDataThird = 0;
  bool firstFill = true;
  bool endReached = false;

  // A file that does not open gives no sound: the stream ends at once.
  if (!opened) {
    if (!state.abort) DebugPrintf("Vorbis - the stream is not Ogg Vorbis; it ends.\n");
    state.filling = false;
    StopStreamFromThread(state);
  }
  while (opened) {
    if (state.abort || buffer == nullptr) break;
    uint32_t status = 0;
    buffer->GetStatus(&status);
    if ((status & plat::audio::kStatusPlaying) == 0 && endReached) {
      StopStreamFromThread(state);
      break;
    }
    if (state.refillRequest) {
      state.filling = true;
      if (!state.abort) buffer->Stop();
      // Cleared before startTime is read. Restart stores its time first and raises the request
      // second, so one that lands in between is either read below or still pending for the next
      // pass.
      state.refillRequest = false;
      firstFill = true;
      // A refill starts where the cursor will start: at the first third.
      writeThird = 0;
      ov_time_seek(&decoder, state.startTime.load());
    }

    // One third of decoded samples.
    long result = -1;
    endReached = false;
    bool dataThisPass = false;
    bool yielded = true;
    uint32_t filled = 0;
    int failedReads = 0;
    while (filled < third) {
      if (state.abort) break;
      const bool loops = (state.loopFlags & kVorbisLoopForever) != 0 || state.extraLoops > 0;
      if (result == 0 && !loops) break;
      int section = 0;
      // Asks for signed 16-bit little-endian samples. ov_read may return fewer bytes than there is
      // room for, so the loop appends at filled.
      result = ov_read(&decoder, reinterpret_cast<char*>(area.data() + filled), int(third - filled), 0, 2, 1,
                       &section);
      if (result > 0) {
        filled += uint32_t(result);
        dataThisPass = true;
        yielded = true;
        failedReads = 0;
      } else if (result == 0 && loops) {
        if (state.hasNext.exchange(false)) {
          // The next file goes on where this one ends.
          {
            std::lock_guard lock(state.nextLock);
            state.reader = {state.nextData, state.nextLength, 0, &state.abort};
            state.loopFlags = state.nextLoops ? kVorbisLoopForever : 0;
          }
          if (!OpenDecoder(state, &decoder, &opened)) state.loopFlags = 0;
          state.extraLoops = 0;
          ++state.switches;
          yielded = true;
          if (!opened) {
            endReached = true;
            break;
          }
          continue;
        }
        DebugPrintf("Looping: %d loops left\n", state.extraLoops);
        // yielded is false when the end comes again with no samples since the last rewind; looping
        // forever is then given up, or an empty file would keep this loop spinning.
        if (ov_pcm_seek(&decoder, 0) != 0 || !yielded) state.loopFlags &= uint16_t(~kVorbisLoopForever);
        yielded = false;
        if (state.extraLoops > 0) --state.extraLoops;
      } else if (result == 0) {
        endReached = true;
        yielded = false;
        // Stops once the turn comes back to the third with the last samples. If that is third 1,
        // then 2 and 0 have since been written as silence and the cursor has left 1.
        if (!state.abort && !state.filling && lastDataThird == writeThird) buffer->Stop();
        break;
      } else if (++failedReads >= kMaxFailedReads) {
        // A hole or a damaged page is skipped by reading on; a file that
        // answers only errors is at its end.
        state.loopFlags = 0;
        state.extraLoops = 0;
        endReached = true;
        if (!state.abort && !state.filling && lastDataThird == writeThird) buffer->Stop();
        break;
      }
    }
    // Zeros are silence in signed samples; without them the rest of the third would repeat what
    // area held from an earlier pass.
    std::fill(area.begin() + filled, area.begin() + third, uint8_t(0));

    if (state.abort) break;
    // During a fill the buffer stands still, so no boundary would wake the thread. AbortStream and
    // RequestRefill set the same event, which is why both flags are tested again after the wait.
    if (!firstFill && !state.filling) {
      state.waiting = true;
      state.event.Wait(plat::audio::kWaitInfinite);
      state.waiting = false;
    }
    if (state.abort) break;
    // A refill asked for meanwhile makes the decoded third stale: the next
    // pass starts over from the start time.
    if (!firstFill && state.refillRequest) continue;
    uint32_t play = 0, write = 0;
    buffer->GetCurrentPosition(&play, &write);

    // The cursor ran into the third about to be written: skip ahead. Only a
    // playing buffer has a cursor that can run ahead; during a fill the
    // buffer stands still.
    buffer->GetStatus(&status);
    if (!firstFill && (status & plat::audio::kStatusPlaying) != 0) {
      const uint32_t w = writeThird * third;
      uint32_t shift = 0;
      // With thirds of 1000 bytes and third 1 due, a play cursor at 1500 is inside it and the
      // shift of 2 leads to third 0. With play at 900 and the write cursor at 1100, a shift of 1
      // to third 2 is enough.
      if (play >= w && play < w + third && play != w) {
        shift = 2;
      } else if (write >= w && write < w + third) {
        shift = 1;
      }
      if (shift != 0) {
        WriteDebug("Uh oh.  Decompression buffer filling into playback region.  Attempting to fix.\n");
        DebugPrintf("Original Write Position: %d   Play Position: %d  Write Cursor: %d\n", int(w), int(play),
                    int(write));
        writeThird = (writeThird + shift) % 3;
      }
    }
    const uint32_t current = writeThird;
    if (dataThisPass) lastDataThird = current;
    writeThird = (current + 1) % 3;

    if (state.abort) break;
    void* first = nullptr;
    void* second = nullptr;
    uint32_t firstBytes = 0, secondBytes = 0;
    if (Failed(buffer->Lock(current * third, third, &first, &firstBytes, &second, &secondBytes))) {
      WriteDebug("Vorbis - Thread2 - Lock failed");
    } else {
      firstBytes = std::min(firstBytes, third);
      std::memcpy(first, area.data(), firstBytes);
      if (second != nullptr && secondBytes > 0)
        std::memcpy(second, area.data() + firstBytes, std::min(secondBytes, third - firstBytes));
      if (Failed(buffer->Unlock(first, firstBytes, second, secondBytes)))
        WriteDebug("Vorbis - Thread2 - Unlock failed");
    }
    state.lastThird = current;
    ++state.thirdsWritten;

    if (firstFill) {
      firstFill = false;
      // Notifications from before the refill are old news.
      state.event.Reset();
      writeThird = 1;
      if (!state.abort) buffer->SetCurrentPosition(0);
    }
    if (state.filling) {
      // Cleared before wantPlaying is read. A Resume that still found filling set has already
      // stored wantPlaying, so its start is not lost.
      state.filling = false;
      if (state.abort) break;
      if (state.wantPlaying) buffer->Play(0, state.playFlags);
    }
  }
  if (opened) ov_clear(&decoder);
  state.abort = true;
  state.ended = true;
}

}  // namespace

CVorbisActiveSound::CVorbisActiveSound(const ActiveSoundDesc& request,
                                       std::unique_ptr<plat::audio::Buffer> buffer)
    : CActiveSound(request, std::move(buffer)) {}

CVorbisActiveSound::~CVorbisActiveSound() {
  // The thread uses the buffer that the base class owns, so it has to end first. With the stream
  // gone, the Stop inside Release also reaches the buffer directly.
  AbortStream();
  CVorbisActiveSound::Release();
}

// The bytes are read in place and remembered for ReviveEndedStream, so they must outlive the
// stream. Null data leaves a running stream as it is.
void CVorbisActiveSound::StartStream(const void* data, unsigned length) {
  if (data == nullptr) return;
  AbortStream();
  m_Data = data;
  m_Length = length;
  auto state = std::make_unique<VorbisStreamState>();
  state->reader = {static_cast<const uint8_t*>(data), length, 0, &state->abort};
  state->buffer = m_Desc.m_Buffer;
  state->requestLoops = m_Desc.m_Loop;
  // These offsets must match the bufferSize / 3 of the thread, or it would wake away from the
  // edges of its thirds.
  for (uint32_t i = 0; i < 3; ++i) state->positions[i] = {i * kVorbisThird, &state->event};
  plat::audio::Notify* notify = m_Desc.m_Buffer != nullptr ? m_Desc.m_Buffer->GetNotify() : nullptr;
  if (notify == nullptr) {
    plat::debug::OutputDebugString(DirectSoundErrorText(plat::audio::kErrNoInterface));
  } else {
    const plat::audio::Result result = notify->SetNotificationPositions(3, state->positions);
    if (Failed(result)) plat::debug::OutputDebugString(DirectSoundErrorText(result));
  }
  m_Stream = std::move(state);
  m_Thread = std::thread(StreamThread, m_Stream.get());
}

void CVorbisActiveSound::AbortStream() {
  if (m_Stream == nullptr) return;
  // Raised before the event, so that the thread sees it on waking.
  m_Stream->abort = true;
  m_Stream->event.Set();
  if (m_Thread.joinable()) m_Thread.join();
  // The buffer forgets the event before the event goes.
  if (m_Desc.m_Buffer != nullptr && m_Desc.m_Buffer->GetNotify() != nullptr)
    m_Desc.m_Buffer->GetNotify()->SetNotificationPositions(0, nullptr);
  m_Stream.reset();
}

void CVorbisActiveSound::RequestRefill() {
  if (m_Stream == nullptr) return;
  m_Stream->refillRequest = true;
  m_Stream->event.Set();
}

// Takes effect when a looping file next reaches its end; a stream on its last pass does not look
// at it. A second call before then replaces the first. hasNext is raised last so that the thread
// finds the fields complete.
void CVorbisActiveSound::QueueNext(const void* data, unsigned length, bool loops) {
  if (m_Stream == nullptr || data == nullptr) return;
  {
    std::lock_guard lock(m_Stream->nextLock);
    m_Stream->nextData = static_cast<const uint8_t*>(data);
    m_Stream->nextLength = length;
    m_Stream->nextLoops = loops;
  }
  m_Stream->hasNext = true;
}

void CVorbisActiveSound::ReviveEndedStream() {
  // StartStream makes a new state with default flags, so Restart calls this before it sets
  // playFlags and startTime.
  if (m_Stream != nullptr && m_Stream->ended) StartStream(m_Data, m_Length);
}

// Needs a stream, and wantPlaying set beforehand: during a fill this does nothing and the thread
// goes by that flag.
void CVorbisActiveSound::PlayBuffer() {
  if (m_Stream->filling || m_Desc.m_Buffer == nullptr) return;
  m_Desc.m_Buffer->Play(0, m_Stream->playFlags);
}

void CVorbisActiveSound::StopBuffer() {
  if (m_Stream->filling || m_Desc.m_Buffer == nullptr) return;
  m_Desc.m_Buffer->Stop();
}

void CVorbisActiveSound::Pause() {
  if (m_Stream == nullptr || m_Desc.m_Paused) return;
  m_Desc.m_Paused = true;
  m_Stream->wantPlaying = false;
  StopBuffer();
}

void CVorbisActiveSound::Resume() {
  if (m_Stream == nullptr || !m_Desc.m_Paused) return;
  m_Desc.m_Paused = false;
  m_Stream->wantPlaying = true;
  PlayBuffer();
}

bool CVorbisActiveSound::Restart(float startSeconds) {
  if (m_Stream == nullptr) return false;
  // Asked before the revival and the stop below, either of which would change the answer.
  const bool wasPlaying = IsPlaying();
  ReviveEndedStream();
  // The ring buffer has to loop whether or not the file does; repeats of the file are up to the
  // thread's loopFlags.
  m_Stream->playFlags |= plat::audio::kPlayLooping;
  m_Stream->wantPlaying = false;
  StopBuffer();
  m_Stream->startTime = double(startSeconds);
  RequestRefill();
  if (wasPlaying) {
    m_Stream->wantPlaying = true;
    PlayBuffer();
  }
  return false;
}

void CVorbisActiveSound::Play() {
  if (m_Stream == nullptr) return;
  Restart(0.0f);
  if (m_Desc.m_Buffer != nullptr) m_Desc.m_Buffer->SetCurrentPosition(0);
  m_Stream->wantPlaying = true;
  PlayBuffer();
}

void CVorbisActiveSound::Stop() {
  if (m_Stream == nullptr) {
    if (m_Desc.m_Buffer != nullptr) m_Desc.m_Buffer->Stop();
    return;
  }
  // The thread is not ended here, so Play can use the same stream again.
  m_Stream->wantPlaying = false;
  StopBuffer();
}

void CVorbisActiveSound::Release() {
  CVorbisActiveSound::Stop();
  AbortStream();
  CActiveSound::Release();
}

bool CVorbisActiveSound::IsPlaying() {
  if (m_Stream == nullptr) return CActiveSound::IsPlaying();
  // The buffer is stopped during a fill and its own status would say no; wantPlaying tells whether
  // it is about to start.
  if (m_Stream->filling) return m_Stream->wantPlaying;
  if (m_Stream->ended) return false;
  return CActiveSound::IsPlaying();
}

bool CVorbisActiveSound::Restore() {
  // A refill seeks to startTime, so the sound resumes from there and not from where it was.
  ReviveEndedStream();
  RequestRefill();
  return true;
}
