// Wave files as the resource table hands them to the sound code: any bytes
// are read, and whatever loads is made into a buffer on the null output.

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/audio/null/NullAudio.h"
#include "platform/debug/Debug.h"
#include "sound/SoundMan.h"
#include "sound/WaveFile.h"

namespace {

CSoundMan* Manager() {
  static CSoundMan* manager = [] {
    setenv("VN_HEADLESS", "1", 1);
    plat::debug::SetEchoToStderr(false);
    static CSoundMan made;
    made.Init(nullptr, nullptr, nullptr);
    return &made;
  }();
  return manager;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CSoundMan* manager = Manager();
  CWaveFile wave;
  if (!wave.Load(data, static_cast<uint32_t>(size))) return 0;
  ActiveSoundDesc request;
  if (size > 0 && (data[0] & 1) != 0) request.SetPosition(C3DVector(1, 2, 3));
  std::unique_ptr<plat::audio::Buffer> buffer = wave.CreateBuffer(request, manager);
  if (buffer != nullptr) {
    plat::audio::NullBufferState state;
    plat::audio::GetNullBufferState(buffer.get(), &state);
    if (state.data->size() != wave.GetDataSize()) std::abort();
  }
  return 0;
}
