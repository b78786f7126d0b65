// Play requests and the listener: what a request sends to a 3D buffer, how
// the listener follows the camera and measures its velocity, and the
// request's defaults.

#include <gtest/gtest.h>

#include <memory>

#include "core/math/Camera.h"
#include "platform/audio/null/NullAudio.h"
#include "sound/ActiveSoundDesc.h"
#include "sound/SoundMan.h"

using plat::audio::AudioCall;

namespace {

// A mono 3D buffer on a null output, its calls forgotten.
struct Output {
  Output() {
    // 16-bit mono PCM: 2 bytes a frame, so the 200-byte buffer holds 100 frames.
    format.formatTag = 1;
    format.channels = 1;
    format.samplesPerSec = 22050;
    format.bitsPerSample = 16;
    format.blockAlign = 2;
    plat::audio::BufferDesc desc;
    desc.flags = plat::audio::kCaps3D | plat::audio::kCapsVolume;
    desc.bufferBytes = 200;
    desc.format = &format;
    EXPECT_EQ(device.CreateBuffer(desc, &buffer), plat::audio::kOk);
    // Creating the buffer is itself a recorded call; forgetting it leaves the list with only what
    // a test sends afterwards.
    device.ClearCalls();
  }
  plat::audio::WaveFormat format;
  // Declared before the buffer, so the buffer is destroyed first, while its device still exists.
  plat::audio::NullDevice device;
  std::unique_ptr<plat::audio::Buffer> buffer;
};

}  // namespace

// Each case sets the mask by hand on a fresh request and compares the calls in order. The cone
// shows that the way of sending can depend on the apply mode: three separate calls when deferred,
// one call with all parameters when immediate. Position and velocity together also go out as one
// call, while either alone uses its own.
TEST(PositionalSound, Commit3DSendsWhatTheMaskMarks) {
  const struct {
    const char* name;
    uint8_t mask;
    bool deferred;
    std::vector<AudioCall::Kind> calls;
  } cases[] = {
      {"cone, deferred",
       kSoundChangeCone,
       true,
       {AudioCall::SetConeAngles, AudioCall::SetConeOrientation, AudioCall::SetConeOutsideVolume}},
      {"cone, immediate", kSoundChangeCone, false, {AudioCall::SetAllParameters}},
      {"position and velocity",
       kSoundChangePosition | kSoundChangeVelocity,
       true,
       {AudioCall::SetAllParameters}},
      {"position", kSoundChangePosition, true, {AudioCall::SetPosition}},
      {"velocity", kSoundChangeVelocity, false, {AudioCall::SetVelocity}},
      {"distances", kSoundChangeDistance, true, {AudioCall::SetMinDistance, AudioCall::SetMaxDistance}},
      {"mode", kSoundChangeMode, true, {AudioCall::SetMode}},
      {"nothing", 0, true, {}},
      {"an unknown single bit", 32, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new device for each case keeps the calls of one case out of the next.
    Output out;
    ActiveSoundDesc request;
    request.m_ChangeMask = c.mask;
    EXPECT_TRUE(request.Commit3D(out.buffer->Get3D(), c.deferred));
    // A commit uses up the mask, also when it sent nothing, so a second commit without new changes
    // has nothing to send.
    EXPECT_EQ(request.m_ChangeMask, 0);
    std::vector<AudioCall::Kind> sent;
    for (const AudioCall& call : out.device.GetCalls()) {
      sent.push_back(call.kind);
      EXPECT_EQ(call.apply, c.deferred ? plat::audio::Apply::Deferred : plat::audio::Apply::Immediate);
    }
    EXPECT_EQ(sent, c.calls);
  }
}

// A deferred position reaches the null buffer only when the listener commits; until then the
// buffer reports its old parameters.
TEST(PositionalSound, DeferredSettingsWaitForTheCommit) {
  Output out;
  std::unique_ptr<plat::audio::Listener> listener;
  ASSERT_EQ(out.device.CreateListener(&listener), plat::audio::kOk);
  ActiveSoundDesc request;
  request.SetPosition(C3DVector(1, 2, 3));
  // Overwrites whatever the request had marked, so that the position is the only setting sent.
  request.m_ChangeMask = kSoundChangePosition;
  request.Commit3D(out.buffer->Get3D(), true);
  plat::audio::NullBufferState state;
  plat::audio::GetNullBufferState(out.buffer.get(), &state);
  EXPECT_TRUE(state.params.position == (plat::audio::Vector3{0, 0, 0}));
  listener->CommitDeferredSettings();
  plat::audio::GetNullBufferState(out.buffer.get(), &state);
  EXPECT_TRUE(state.params.position == (plat::audio::Vector3{1, -2, 3})) << "world y mirrored";
}

TEST(PositionalSound, RequestDefaultsAndRanges) {
  // Made with a maximum of 50: the minimum is a tenth of it; a reset
  // request has the 3D defaults, 1 to 50.
  ActiveSoundDesc request;
  EXPECT_FLOAT_EQ(request.m_3D.minDistance, 5.0f);
  EXPECT_FLOAT_EQ(request.m_3D.maxDistance, 50.0f);
  request.Reset();
  EXPECT_FLOAT_EQ(request.m_3D.minDistance, 1.0f);
  EXPECT_FLOAT_EQ(request.m_3D.maxDistance, 50.0f);
  EXPECT_EQ(request.m_3D.insideConeAngle, 360u);
  EXPECT_EQ(request.m_ChangeMask, kSoundChangeAll);
  EXPECT_FALSE(request.m_Positional);
  EXPECT_FLOAT_EQ(request.m_Volume, 1.0f);

  // The maximum comes first, then the minimum: here 800 and 200.
  request.SetDistanceRange(800.0f, 200.0f);
  EXPECT_FLOAT_EQ(request.m_3D.minDistance, 200.0f);
  // A minimum of 0 is replaced by a tenth of the maximum: 80 / 10 = 8.
  request.SetDistanceRange(80.0f, 0.0f);
  EXPECT_FLOAT_EQ(request.m_3D.minDistance, 8.0f);
  // A maximum of 0 turns 3D processing off and puts fixed distances in place; the minimum of 5
  // given here is not used.
  request.SetDistanceRange(0.0f, 5.0f);
  EXPECT_EQ(request.m_3D.mode, plat::audio::kMode3DDisable);
  EXPECT_FLOAT_EQ(request.m_3D.maxDistance, 50.0f);
  EXPECT_FLOAT_EQ(request.m_3D.minDistance, 3.0f);

  // Two requests can share a kind of buffer only if they agree on being positional and on
  // frequency control. The position itself does not matter: (5, 5, 5) matches (1, 1, 1).
  ActiveSoundDesc a, b;
  b.SetPosition(C3DVector(1, 1, 1));
  EXPECT_FALSE(a.HasSameBufferKind(b));
  a.SetPosition(C3DVector(5, 5, 5));
  EXPECT_TRUE(a.HasSameBufferKind(b));
  a.m_FrequencyControl = true;
  EXPECT_FALSE(a.HasSameBufferKind(b));
}

TEST(PositionalSound, TheListenerFollowsTheCameraAndMeasuresItsVelocity) {
  CSoundMan man;
  ASSERT_TRUE(man.Init(nullptr, nullptr, nullptr));
  auto* out = dynamic_cast<plat::audio::NullDevice*>(man.GetAudioDevice());
  ASSERT_NE(out, nullptr);
  CCamera camera;
  camera.m_Orientation.position = C3DVector(0, 10, 0);
  // The first update has no earlier position to measure from, so the velocity is zero although the
  // camera is not at the origin.
  man.Tick(0.0f, &camera, 1.0);
  EXPECT_EQ(man.GetListenerVelocity(), C3DVector());
  EXPECT_TRUE(out->GetListenerPosition() == (plat::audio::Vector3{0, -10, 0})) << "committed, y mirrored";

  // 1 unit in 0.1 s: 10 units a second (the jump from rest is within the
  // acceleration bound against the measured velocity on the next step).
  camera.m_Orientation.position = C3DVector(1, 10, 0);
  man.Tick(0.0f, &camera, 1.1);
  camera.m_Orientation.position = C3DVector(2, 10, 0);
  man.Tick(0.0f, &camera, 1.2);
  EXPECT_NEAR(man.GetListenerVelocity().x, 10.0f, 1e-3f);

  // A step of no time measures nothing.
  camera.m_Orientation.position = C3DVector(3, 10, 0);
  // Only 0.00005 s after the last update: the previous position stays at x = 2, so the 1 unit
  // moved is not divided by a tiny time, which would give 20000 units a second.
  man.Tick(0.0f, &camera, 1.20005);
  EXPECT_EQ(man.GetPreviousPosition(), C3DVector(2, 10, 0));

  // A teleport keeps the last accepted velocity.
  camera.m_Orientation.position = C3DVector(5000, 10, 0);
  // Nearly 5000 units in about 0.1 s would be some 50000 units a second; the measurement is
  // rejected and the 10 from before stays.
  man.Tick(0.0f, &camera, 1.3);
  EXPECT_NEAR(man.GetListenerVelocity().x, 10.0f, 1e-3f);

  // Another camera: heard at rest.
  CCamera other = camera;
  // The copy stands at the same point as the first camera, so what differs for the manager is the
  // camera object it is handed.
  man.Tick(0.0f, &other, 1.4);
  EXPECT_EQ(man.GetListenerVelocity(), C3DVector());
}
