// The renderer modules: camera-facing, fixed-direction, velocity-directed
// and motion-blurred quads, through the render context's particle
// primitives.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/math/Color.h"
#include "render/device/RasterizerInterface.h"
#include "render/device/ScreenGrid.h"
#include "render/effects/particles/ParticleModuleKinds.h"
#include "render/effects/particles/ParticleModuleRecords.h"
#include "render/scene/RenderContext.h"

namespace particles {
namespace {

// What every renderer asks of a particle: whether it is drawn this frame,
// and with which frame texture.
class CDrawFilter {
 public:
  // The frame list and tag slots are held by reference, so a filter is built afresh inside each
  // Render call and dropped with it.
  CDrawFilter(CParticleSystem* system, CRenderContext* context)
      : m_System(system),
        m_Frames(system->GetFrames()),
        m_Tags(system->GetTagSlots()),
        m_Animate(system->GetDefinition()->MaterialSettings.AnimateTextures != 0),
        m_Frame(int32_t(context->GetFrameNumber())) {}

  // With no tag slots every live particle is drawn. Otherwise only one whose slot was stamped with
  // this frame's number is, and an index past the slots is skipped.
  bool Drawn(int32_t index) const {
    if (m_Tags.empty()) return true;
    return size_t(index) < m_Tags.size() && m_Tags[size_t(index)].frameStamp == m_Frame;
  }
  CTexture* Texture(int32_t index, const ParticleStateRecord& head) const {
    const size_t n = m_Frames.size();
    if (n <= 1) return n == 1 ? m_Frames[0] : nullptr;
    if (m_Animate) {
      // Life falling from 1 to 0 walks the frames once: with 4 frames, life 0.6 gives 1.6, so
      // frame 1. Life 0 gives 4, which the clamp below brings back to the last frame; life above 1
      // stays on frame 0.
      auto frame = size_t(std::max(0.0f, (1.0f - head.life) * float(n)));
      return m_Frames[std::min(frame, n - 1)];
    }
    // Without animation the particle's index picks the texture, so it keeps one frame for as long
    // as it holds that index.
    return m_Frames[size_t(index) % n];
  }

 private:
  CParticleSystem* m_System;
  const std::vector<CTexture*>& m_Frames;
  const std::vector<CParticleTagSlot>& m_Tags;
  bool m_Animate;
  int32_t m_Frame;
};

C3DVector Unitised(const C3DVector& v) {
  float length = v.Length();
  // A near-zero vector is returned as it came instead of being divided by its tiny length, so
  // callers get a zero-sized axis and not infinities.
  if (length < 0.000001f) length = 1.0f;
  return v * (1.0f / length);
}

// The screen grid's records, kept between frames (storage freed at exit).
std::vector<ParticleScreenRecord>& GridRecords() {
  static std::vector<ParticleScreenRecord> records;
  return records;
}
std::vector<ParticleScreenRecord*>& GridPointers() {
  static std::vector<ParticleScreenRecord*> pointers;
  return pointers;
}

// Projects the live particles to screen records and hands them to the grid as points. In camera
// space x is the depth, and y and z are the screen axes, both subtracted because they run against
// screen x and y.
void PlotOnGrid(CParticleSystem* system, CRenderContext* context, CScreenGrid* grid) {
  const CCamera& camera = context->GetCamera();
  const ProjectionConstants& p = context->GetProjection();
  const float n = camera.m_Near, f = camera.m_Far;
  const float zmin = context->m_Viewport[2], zmax = context->m_Viewport[5];
  auto& records = GridRecords();
  auto& pointers = GridPointers();
  // Both lists get their full size before the loop, because the pointers aim into records and a
  // later growth would leave them dangling.
  records.resize(system->GetLiveCount());
  pointers.resize(system->GetLiveCount());
  size_t at = 0;
  ForEachLive(system, [&](int32_t, uint8_t* record) {
    if (at >= records.size()) return;
    const ParticleStateRecord head = ReadHead(record);
    const C3DVector c = camera.m_Orientation.InverseTransformPoint(HeadPosition(head));
    ParticleScreenRecord& out = records[at];
    out.colour = head.color;
    // A point at or before the near plane cannot be projected, as its depth may be zero or
    // negative. It still takes a record, marked by an rhw of -FLT_MAX.
    if (c.x <= n) {
      out.x = out.y = 0.0f;
      out.z = FLT_MIN;
      out.rhw = -FLT_MAX;
    } else if (camera.m_Orthographic == 0) {
      out.rhw = 1.0f / c.x;
      out.x = p.centreX - c.y * p.focal * out.rhw;
      out.y = p.centreY - c.z * p.aspectFix * p.focal * out.rhw;
      // Depth runs from zmin at the near plane to zmax at the far one, and not linearly: with n =
      // 1, f = 101 and x = 2 the fraction is (101 - 50.5) / 100 = 0.505. Equal planes would divide
      // by zero, so they give zmin.
      out.z = f != n ? zmin + (zmax - zmin) * (f - n * f / c.x) / (f - n) : zmin;
    } else {
      out.x = p.centreX - c.y * p.orthoScale;
      out.y = p.centreY - c.z * p.aspectFix * p.orthoScale;
      out.z = f != n ? zmin + (zmax - zmin) * (c.x - n) / (f - n) : zmin;
      out.rhw = n != 0.0f ? 1.0f / n : 0.0f;
    }
    pointers[at] = &records[at];
    ++at;
  });
  // Drops the slots the loop did not fill, so the grid receives only pointers set in this call.
  pointers.resize(at);
  grid->SplatPoints16(nullptr, pointers);
}

// Draws quads that face the camera. The size of the particle's record decides which optional
// fields exist, and so which of three drawing calls is used.
class CStandardSpriteRenderer : public CModuleKind {
 public:
  using CModuleKind::CModuleKind;
  void Render(CParticleSystem* system, void*, CRenderContext* context) override {
    if (context == nullptr) return;
    CRasterizerInterface* rasterizer = context->GetRasterizer();
    CScreenGrid* grid = rasterizer != nullptr ? rasterizer->GetScreenGrid() : nullptr;
    // Outside a scene, with the grid enabled, the particles are splatted as points and no quads
    // are drawn; the tag filter and textures play no part there.
    if (rasterizer != nullptr && !rasterizer->IsInScene() && grid != nullptr && grid->IsEnabled()) {
      PlotOnGrid(system, context, grid);
      return;
    }
    const uint32_t size = system->GetParticleStateSize();
    const CDrawFilter filter(system, context);
    ForEachLive(system, [&](int32_t index, uint8_t* record) {
      if (!filter.Drawn(index)) return;
      const ParticleStateRecord head = ReadHead(record);
      CTexture* texture = filter.Texture(index, head);
      const C3DVector position = HeadPosition(head);
      const float sz = head.size;
      if (size >= 108) {
        float m[3][3];
        std::memcpy(m, record + kParticleMatrixOffset, sizeof(m));
        const float stretch = ReadFloat(record, kParticleStretchOffset);
        // The second and third columns of the particle's matrix are the quad's axes; the first is
        // not needed. Stretch lengthens the second axis only.
        const C3DVector second(m[0][1], m[1][1], m[2][1]), third(m[0][2], m[1][2], m[2][2]);
        context->DrawParticleQuads(position, second * (sz * stretch), third * sz, texture, head.color);
      } else if (size >= 52) {
        const float ls = sz * ReadFloat(record, kParticleStretchOffset);
        const float angle = size >= 60 ? ReadFloat(record, kParticleAngleOffset) : 0.0f;
        const float c = std::cos(angle), s = std::sin(angle);
        // Two perpendicular screen axes turned by the angle. With size 2, stretch 3 and angle 0
        // they are (-6, 0) and (0, -2).
        const float a[2] = {-ls * c, -ls * s};
        const float b[2] = {sz * s, -sz * c};
        context->DrawParticleQuadsSorted(position, a, b, texture, head.color);
      } else {
        context->DrawParticleBatch(position, sz, texture, head.color);
      }
    });
  }
};

// Draws quads along the two axes given in the parameters. The axes are worked out once per call
// and shared by all particles, which add only their size, stretch and angle.
class CFixedDirectionRenderer : public CModuleKind {
 public:
  using CModuleKind::CModuleKind;
  void Render(CParticleSystem* system, void* params, CRenderContext* context) override {
    FixedDirectionRecord p;
    if (context == nullptr || !ReadParams(params, p)) return;
    const COrientation& camera = context->GetCamera().m_Orientation;
    C3DVector up = ToVector(p.UpVector), left = ToVector(p.LeftVector);
    // Object axes go through the system's transform into world space first, then fall through to
    // the next step with the world ones. Camera axes skip both, so all kinds end in the camera's
    // frame.
    if (p.OrientType == kOrientObject) {
      COrientation world;
      system->GetWorldTransform(world);
      up = world.RotateVector(up);
      left = world.RotateVector(left);
    }
    if (p.OrientType != kOrientCamera) {
      up = camera.InverseRotateVector(up);
      left = camera.InverseRotateVector(left);
    }
    if (p.LeftVectorFacingCamera != 0)
      left = Unitised(CrossProduct(up, C3DVector(1.0f, 0.0f, 0.0f))) * FastLength(left);
    const uint32_t size = system->GetParticleStateSize();
    const CDrawFilter filter(system, context);
    ForEachLive(system, [&](int32_t index, uint8_t* record) {
      if (!filter.Drawn(index)) return;
      const ParticleStateRecord head = ReadHead(record);
      CTexture* texture = filter.Texture(index, head);
      const C3DVector position = HeadPosition(head);
      const float stretch = size >= 52 ? ReadFloat(record, kParticleStretchOffset) : 1.0f;
      if (size >= 60) {
        const float angle = ReadFloat(record, kParticleAngleOffset);
        const float c = std::cos(angle), s = std::sin(angle);
        // Turns both axes within their own plane, and stretch stays with the second: at a quarter
        // turn they become -up and -left.
        context->DrawParticleQuads(position, -(left * c + up * s) * head.size,
                                   (up * c - left * s) * (head.size * stretch), texture, head.color);
      } else {
        context->DrawParticleQuads(position, left * head.size, up * (head.size * stretch), texture, head.color);
      }
    });
  }
};

// Draws each particle as a beam along its velocity, with a width at right angles to both that
// direction and PlaneDirection.
class CDirectedSpriteRenderer : public CModuleKind {
 public:
  using CModuleKind::CModuleKind;
  void Render(CParticleSystem* system, void* params, CRenderContext* context) override {
    DirectedRendererRecord p;
    const uint32_t size = system->GetParticleStateSize();
    // The velocity takes bytes 32 to 43, so a shorter record has none to read and nothing is
    // drawn.
    if (context == nullptr || !ReadParams(params, p) || size < 44) return;
    COrientation world;
    if (p.OrientType == kOrientObject) system->GetWorldTransform(world);
    const COrientation& camera = context->GetCamera().m_Orientation;
    const C3DVector plane = ToVector(p.PlaneDirection);
    const CDrawFilter filter(system, context);
    static constexpr float kFull[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    ForEachLive(system, [&](int32_t index, uint8_t* record) {
      if (!filter.Drawn(index)) return;
      const ParticleStateRecord head = ReadHead(record);
      // Only the direction of the velocity counts; the length comes from size and stretch, so
      // speed does not lengthen the beam. A particle at rest gets a zero-length one.
      C3DVector d = Unitised(ReadVector(record, kParticleVelocityOffset)) * head.size;
      if (size >= 52) d = d * ReadFloat(record, kParticleStretchOffset);
      C3DVector turned = d;
      if (p.OrientType == kOrientCamera) turned = camera.RotateVector(d);
      if (p.OrientType == kOrientObject) turned = world.RotateVector(d);
      const C3DVector s = Unitised(CrossProduct(turned, plane)) * head.size;
      context->DrawBeam3D(HeadPosition(head), s, d, filter.Texture(index, head), head.color, kFull[0], kFull[1],
                          kFull[2], kFull[3]);
    });
  }
};

// head + (tail - head) x t per channel, clamped.
uint32_t Mix(uint32_t head, uint32_t tail, float t) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    // Signed values are needed because the tail may be darker than the head: 200 towards 100 at t
    // = 0.25 is 200 - 25 = 175. The top byte is blended like the others.
    const int32_t a = int32_t((head >> shift) & 0xFFu), b = int32_t((tail >> shift) & 0xFFu);
    const int32_t c = std::clamp(a + int32_t(float(b - a) * t), 0, 255);
    out |= uint32_t(c) << shift;
  }
  return out;
}

// Scales the low three channels and keeps the top byte: a channel of 200 at factor 0.25 becomes
// 50.
uint32_t Faded(uint32_t colour, float factor) {
  uint32_t out = colour & 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const auto c = std::clamp(int32_t(float((colour >> shift) & 0xFFu) * factor), 0, 255);
    out |= uint32_t(c) << shift;
  }
  return out;
}

// Draws a trail from past positions. Bind sizes a ring of positions per particle, InitParticle
// fills it, Update moves the shared cursor and records, and Render reads from the newest entry
// back to the oldest, as one strip or a row of sprites.
class CMotionBlurRenderer : public CModuleKind {
 public:
  using CModuleKind::CModuleKind;
  // Histories and cursor belong to one system, so each system needs its own instance. The 18 must
  // match this class's case in CreateRendererKind.
  std::unique_ptr<CParticleModule> CreateSystemInstance() override {
    return std::make_unique<CMotionBlurRenderer>(GetParticleModuleInfo(18));
  }
  void Bind(void* params, CParticleSystem* system) override {
    MotionBlurRecord p;
    // Reset before the parameters are read: if that fails, no index is tracked and Render draws
    // nothing.
    m_Cursor = 0;
    m_HistoryCount = 1;
    m_Tracked = 0;
    m_Histories.clear();
    if (!ReadParams(params, p)) return;
    auto* rate = GetParticleWorldHooks().ticksPerSecond;
    const float ticks = rate != nullptr ? rate() : 1.0f / 0.033f;
    // The history covers StreakDelay in ticks, rounded up: 0.5 s at the fallback rate of about
    // 30.3 is 15.15, so 16 entries.
    const double wanted = std::ceil(double(p.StreakDelay) * double(ticks));
    // The delay comes from the file: a huge one would size every history.
    m_HistoryCount = wanted >= 1.0 ? uint32_t(std::min(wanted, 1024.0)) : 1u;
    // One entry is enough for a locked tail: InitParticle writes the birth position and Update
    // then leaves it alone.
    if (p.LockTailPos != 0) m_HistoryCount = 1;
    // The scratch size is the limit on sprites per particle; at 0 Render draws no sprites.
    if (p.RenderAsStreak == 0) m_Scratch.resize(size_t(std::clamp(p.MaxSegments, 0, 1024)));
    // Room for the history of every particle the system may hold, taken
    // now as the system takes its records' (up to a bound: the counts come
    // from the file), so that an emission in play allocates nothing.
    if (system != nullptr)
      m_Histories.reserve(std::min(size_t(system->GetMaxCount()) * m_HistoryCount, kHistoryRoom));
  }
  void InitParticle(CParticleSystem*, void* params, uint8_t* record, int32_t index, const COrientation&,
                    const C3DVector&, CParticleTagSlot**) override {
    MotionBlurRecord p;
    if (!ReadParams(params, p) || index < 0) return;
    // Room grows by one particle at a time, when the next new index turns up. An index further
    // ahead gets no history, and Update and Render pass over it.
    if (size_t(index) == m_Tracked) m_Histories.resize(size_t(++m_Tracked) * m_HistoryCount);
    if (size_t(index) >= m_Tracked) return;
    const C3DVector at = Recorded(p, HeadPosition(ReadHead(record)));
    C3DVector* history = History(index);
    // Every entry starts at the birth position, so a reused index does not trail back to where its
    // former particle was.
    std::fill(history, history + m_HistoryCount, at);
  }
  void Update(CParticleSystem* system, void* params, float) override {
    MotionBlurRecord p;
    if (!ReadParams(params, p) || p.LockTailPos != 0) return;
    // The cursor moves once per update for all particles, before writing. It then marks the newest
    // entry and the one after it the oldest: with 4 entries, 3 wraps to 0 and the oldest is 1.
    m_Cursor = (m_Cursor + 1) % m_HistoryCount;
    ForEachLive(system, [&](int32_t index, uint8_t* record) {
      if (size_t(index) < m_Tracked) History(index)[m_Cursor] = Recorded(p, HeadPosition(ReadHead(record)));
    });
  }
  void Render(CParticleSystem* system, void* params, CRenderContext* context) override {
    MotionBlurRecord p;
    if (context == nullptr || !ReadParams(params, p)) return;
    const CDrawFilter filter(system, context);
    static constexpr float kFull[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    ForEachLive(system, [&](int32_t index, uint8_t* record) {
      if (!filter.Drawn(index) || size_t(index) >= m_Tracked) return;
      const ParticleStateRecord head = ReadHead(record);
      CTexture* texture = filter.Texture(index, head);
      const C3DVector* history = History(index);
      uint32_t tailColour = p.UseTailColor != 0 ? p.TailColor : head.color;
      uint32_t headColour = p.UseHeadColor != 0 ? p.HeadColor : head.color;
      const C3DVector position = HeadPosition(head);
      if (p.RenderAsStreak != 0) {
        // The entry after the cursor is the oldest, hence the tail. With a single entry it is
        // entry 0, which for a locked tail is the birth position.
        const C3DVector tail = Restored(p, history[(m_Cursor + 1) % m_HistoryCount]);
        context->DrawParticleStrip(tail, position, head.size, texture, tailColour, headColour, kFull);
        return;
      }
      // The gap between sprites scales with particle size; zero would be a division by zero
      // further down.
      const float spacing = 2.0f * p.SegmentSpacing * head.size;
      if (spacing == 0.0f || m_Scratch.empty()) return;
      size_t count = 0;
      // Sprites are laid out in the frame the history is kept in, starting from the newest entry;
      // Restored is applied only when drawing.
      m_Scratch[count++] = history[m_Cursor];
      for (uint32_t step = 1; step < m_HistoryCount && count < m_Scratch.size(); ++step) {
        // Adding the count before subtracting keeps the unsigned value from wrapping below zero:
        // cursor 0, step 1 and 4 entries give 3.
        const C3DVector entry = history[(m_Cursor + m_HistoryCount - step) % m_HistoryCount];
        // Measured from the last sprite placed, not from the previous entry, so short moves add up
        // until they exceed the spacing.
        const C3DVector from = m_Scratch[count - 1];
        const C3DVector d = entry - from;
        const float distance = FastLength(d);
        if (!(distance > spacing)) continue;
        // With distance 7 and spacing 2, three sprites go at 2, 4 and 6, and the remaining 1
        // counts towards the next entry. The limit is the room left in the scratch.
        const auto wanted = size_t(std::min(float(m_Scratch.size() - count), std::trunc(distance / spacing)));
        for (size_t k = 1; k <= wanted; ++k) m_Scratch[count++] = from + d * (float(k) * spacing / distance);
      }
      if (p.UniformFade != 0) {
        // Each sprite gets an equal share of the colour, so longer trails have dimmer sprites. The
        // count is at least 1 here, from the newest entry.
        headColour = Faded(headColour, 1.0f / float(count));
        tailColour = Faded(tailColour, 1.0f / float(count));
      }
      for (size_t i = 0; i < count; ++i) {
        // The blend starts at the pure head colour and stops short of the tail's: 4 sprites use 0,
        // 0.25, 0.5 and 0.75.
        context->DrawParticleBatch(Restored(p, m_Scratch[i]), head.size, texture,
                                   Mix(headColour, tailColour, float(i) / float(count)));
      }
    });
  }

 private:
  // Positions are kept in the camera's frame with CameraBlur.
  C3DVector Recorded(const MotionBlurRecord& p, const C3DVector& world) const {
    if (p.CameraBlur == 0) return world;
    COrientation camera;
    auto* source = GetParticleWorldHooks().cameraOrientation;
    // Without a camera the world position is kept; Restored falls back the same way, so the two
    // must be changed together.
    if (source == nullptr || !source(camera)) return world;
    return camera.InverseTransformPoint(world);
  }
  C3DVector Restored(const MotionBlurRecord& p, const C3DVector& kept) const {
    if (p.CameraBlur == 0) return kept;
    COrientation camera;
    auto* source = GetParticleWorldHooks().cameraOrientation;
    if (source == nullptr || !source(camera)) return kept;
    // Uses the camera as it is now, not as it was when recorded, so the trail follows the camera
    // and shows only movement relative to it.
    return camera.TransformPoint(kept);
  }

  // Positions kept beforehand at most (the rest grow as particles come).
  static constexpr size_t kHistoryRoom = size_t(1) << 20;

  // The index must be below m_Tracked, which the callers check first. The pointer holds only until
  // m_Histories next grows.
  C3DVector* History(int32_t index) { return m_Histories.data() + size_t(index) * m_HistoryCount; }

  // The last m_HistoryCount positions of each particle index met so far
  // (m_Tracked of them), one after another, a ring at m_Cursor.
  std::vector<C3DVector> m_Histories;
  // Indices below this have a full ring, so m_Histories holds m_Tracked x m_HistoryCount
  // positions.
  size_t m_Tracked = 0;
  uint32_t m_HistoryCount = 1;
  uint32_t m_Cursor = 0;
  // Sprite positions for one particle at a time, reused across particles and frames; its size is
  // the limit, not the number in use.
  std::vector<C3DVector> m_Scratch;
};

}  // namespace

// Makes the renderer for a registry index, or null for any other kind. The case numbers are
// registry positions, which \".psys\" files store, so they must follow the table's order.
std::unique_ptr<CParticleModule> CreateRendererKind(uint32_t index) {
  const ParticleModuleInfo& info = GetParticleModuleInfo(index);
  switch (index) {
    case 15:
      return std::make_unique<CStandardSpriteRenderer>(info);
    case 16:
      return std::make_unique<CFixedDirectionRenderer>(info);
    case 17:
      return std::make_unique<CDirectedSpriteRenderer>(info);
    case 18:
      return std::make_unique<CMotionBlurRenderer>(info);
    default:
      return nullptr;
  }
}

}  // namespace particles
