/*
 * Places glow sprites at marker joints of meshes and fades each one by whether a ray from the
 * camera reaches it. A scan walks an instance and its attached children, parses each marker's text
 * and enters the new emitter in the world's octree and in one shared list, so the octree must
 * exist first. The update walks that list, tests, fades and draws, and expects m_Visible to be set
 * again before each call. The millisecond clock and the colour cycle are shared by all emitters.
 */
#include "framework/level/GlowEmitters.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "core/math/RayInfo.h"
#include "core/resources/ResourceTable.h"
#include "core/spatial/Octree.h"
#include "core/text/KeyValueParser.h"
#include "framework/level/GameLevel.h"
#include "framework/world/GameWorld.h"
#include "physics/PhysicsWorld.h"
#include "render/device/RasterizerInterface.h"
#include "render/device/Texture.h"
#include "render/scene/LevelJoints.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/RenderContext.h"
#include "render/scene/VisibilityNetwork.h"

namespace {

// Pointers here own nothing: ReadProperties adds an emitter and its destructor takes it out again.
std::vector<CGlowEmitter*>& EmitterList() {
  static std::vector<CGlowEmitter*> list;
  return list;
}

// The pass's clock (whole milliseconds of world time) and colour cycle.
int32_t g_PreviousMs = 0;
uint32_t g_Cycle = 0;

constexpr float kDegreesToRadians = 0.017453292f;
// Seconds of world time between two occlusion rays of one emitter.
constexpr float kRayInterval = 0.25f;
constexpr uint32_t kGlowRayFlags = 0x2A1;
constexpr uint32_t kGlowRayMask = 0x400;

// Bounds the recursion, so a loop among attachments cannot run the stack out.
constexpr int kMaxAttachDepth = 64;

// Without a physics world nothing blocks, so the glow counts as in view.
bool PhysicsRayTest(RayInfo& ray, uint32_t mask) {
  CPhysicsWorld* physics = GetPhysicsWorld();
  if (physics == nullptr) return false;
  CIntersectionHit hit;
  return physics->RayTest(&ray, &hit, mask, false);
}

GlowRayTest& RayTestHook() {
  static GlowRayTest test = PhysicsRayTest;
  return test;
}

// The next "RGBA=" at or after p, letters in any case; null when none.
const char* FindColourKey(const char* p) {
  // Must stay lower case, since the text's letters are folded with 0x20; '=' already has that bit
  // and is unchanged.
  static constexpr char kKey[] = "rgba=";
  for (; p != nullptr && *p != '\0'; ++p) {
    int k = 0;
    while (kKey[k] != '\0' && p[k] != '\0' && (p[k] | 0x20) == kKey[k]) ++k;
    if (kKey[k] == '\0') return p;
  }
  return nullptr;
}

// The four numbers after "RGBA=" at p (missing ones repeat the last given).
void ReadColour(const char* p, float out[4]) {
  // The four letters are copied as the text spells them, so the lookup gets the same case;
  // starting at p makes it read this colour, not an earlier one.
  char key[5];
  std::memcpy(key, p, 4);
  key[4] = '\0';
  GetKeyValueFloat4(p, key, out);
}

// The negated test sends NaN to 0 as well; fractions are cut, so 254.9 gives 254.
uint8_t ToByte(float v) {
  if (!(v > 0.0f)) return 0;
  return v >= 255.0f ? 255 : uint8_t(v);
}

void ScanInstance(CGameLevel& level, CMeshInstance* instance, int depth);

}  // namespace

// Matches anywhere in the text and in any case, even at the end of a longer word such as
// "afterglow=".
bool IsGlowMarkerText(const char* text) {
  static constexpr char kPattern[] = "glow=";
  if (text == nullptr) return false;
  for (const char* p = text; *p != '\0'; ++p) {
    int k = 0;
    while (kPattern[k] != '\0' && p[k] != '\0' && (p[k] | 0x20) == (kPattern[k] | 0x20)) ++k;
    if (kPattern[k] == '\0') return true;
  }
  return false;
}

// An empty test puts the physics ray back.
void SetGlowRayTest(GlowRayTest test) {
  RayTestHook() = test ? std::move(test) : GlowRayTest(PhysicsRayTest);
}

CGlowEmitter::CGlowEmitter() {
  m_JointTransform.SetIdentity();
}

// Keeps the update from meeting a dead pointer; an emitter that never entered the list is simply
// not found. Must not run while the update walks the list, as the erase would invalidate its
// iterators.
CGlowEmitter::~CGlowEmitter() {
  auto& list = EmitterList();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// Every failing return comes before the octree and list entries, so after false the caller still
// owns an unregistered emitter.
bool CGlowEmitter::ReadProperties(CMeshInstance* instance, int32_t joint, const char* text) {
  m_LastTestTime = 0.0f;
  // The clock is shared, so the next update measures its step from zero: at 5000 ms of world time
  // dt is 5000 and any fade under way ends at once.
  g_PreviousMs = 0;
  CGameWorld* world = GetGameWorld();
  COctree* octree = world != nullptr ? world->GetOctree() : nullptr;
  if (octree == nullptr || octree->GetRoot() == nullptr || instance == nullptr || text == nullptr)
    return false;
  if (!ReadGlowMarkerText(text, *this)) return false;
  CResourceTable* resources =
      world->GetResourceTable() != nullptr ? world->GetResourceTable() : GetResourceTable();
  // -1 also stands for a missing table, so past the next check the table is known to exist.
  m_TextureRef = resources != nullptr ? resources->Register(m_Texture.c_str()) : -1;
  if (m_TextureRef == -1) return false;
  // The glow's texture is made ready with the level: its first showing in
  // play then loads nothing.
  CRasterizerInterface* renderer = GetRasterizer();
  if (auto* texture = static_cast<CTexture*>(resources->Get(m_TextureRef));
      renderer != nullptr && texture != nullptr)
    renderer->PrepareTexture(texture);

  m_Alpha = 0;
  m_Instance = instance;
  m_Joint = joint;
  instance->GetJointTransform(joint, m_JointTransform);
  // Bounds and flag are set before the octree takes the object, since an octree places it by its
  // bounds.
  m_Bounds.SetFromCenterRadius(m_JointTransform.position, m_Size);
  m_Flags |= kBoundedRenderable;
  octree->Add(this, true);
  EmitterList().push_back(this);
  return true;
}

bool ReadGlowMarkerText(const char* text, CGlowEmitter& out) {
  const char* glow = text != nullptr ? GetKeyValueString(text, "glow") : nullptr;
  if (glow == nullptr) return false;
  out.m_Texture = std::string("data\\textures\\") + glow;
  out.m_AngularSize = GetKeyValueFloat(text, "fov", 0.0f) * kDegreesToRadians;
  out.m_Size = GetKeyValueFloat(text, "size", 0.0f);
  for (auto& colour : out.m_Colors)
    for (float& channel : colour) channel = 255.0f;
  const char* at = FindColourKey(text);
  int found = 0;
  // Colours after the third are ignored; with none given, all three frames stay at 255.
  while (at != nullptr && found < 3) {
    ReadColour(at, out.m_Colors[found]);
    ++found;
    // Steps over the five characters of "RGBA=" so that the same key is not found again.
    at = FindColourKey(at + 5);
  }
  // One colour holds for all three frames; with two, the third repeats the
  // second.
  for (int i = std::max(found, 1); i < 3; ++i)
    std::copy(out.m_Colors[i - 1], out.m_Colors[i - 1] + 4, out.m_Colors[i]);
  return true;
}

const std::vector<CGlowEmitter*>& GetGlowEmitters() {
  return EmitterList();
}

// Meant to run once a frame, as each call advances the clock and the colour cycle. Without a
// context the fades still move, but no ray is cast and nothing is drawn.
void UpdateGlowEmitters(CRenderContext* context) {
  CGameWorld* world = GetGameWorld();
  const double seconds = world != nullptr ? world->GetTotalGameTime() : 0.0;
  const int32_t now = int32_t(seconds * 1000.0);
  const int32_t dt = now - g_PreviousMs;
  g_PreviousMs = now;
  g_Cycle = (g_Cycle + 1) % 3;
  const float time = float(seconds);
  const float screenWidth = context != nullptr ? context->m_Viewport[3] - context->m_Viewport[0] : 0.0f;
  CResourceTable* resources = world != nullptr && world->GetResourceTable() != nullptr
                                  ? world->GetResourceTable()
                                  : GetResourceTable();

  for (CGlowEmitter* emitter : EmitterList()) {
    if (emitter->m_Visible) {
      // Consumed here: an emitter not marked again drops to alpha 0 at the next call and later
      // fades in from nothing.
      emitter->m_Visible = false;
      // Between rays the last target alpha stands, so the fade goes on without a new test.
      if (context != nullptr && time - emitter->m_LastTestTime >= kRayInterval) {
        emitter->m_LastTestTime = time;
        const C3DVector eye = context->GetCamera().m_Orientation.position;
        const C3DVector glow = emitter->m_JointTransform.position;
        C3DVector direction = glow - eye;
        const float length = direction.Length();
        // With the eye on the glow there is no direction to normalise; a fixed axis avoids
        // dividing by zero.
        direction = length >= 1e-6f ? direction * (1.0f / length) : C3DVector(1, 0, 0);
        // Stops m_Size short of the glow, so geometry right around it does not hide it: at
        // distance 10 and size 0.5 the ray ends at 9.5.
        RayInfo ray(eye, emitter->m_Size != 0.0f ? glow - direction * emitter->m_Size : glow);
        ray.flags = kGlowRayFlags;
        emitter->m_TargetAlpha = RayTestHook()(ray, kGlowRayMask) ? 0 : 255;
      }
      // One alpha step per millisecond: from 100 towards 255 with dt 16 gives 116, and a full fade
      // takes 255 ms. A clock that ran backwards leaves alpha as it is.
      if (emitter->m_Alpha < emitter->m_TargetAlpha)
        emitter->m_Alpha = std::min(emitter->m_TargetAlpha, emitter->m_Alpha + std::max(dt, 0));
      else
        emitter->m_Alpha = std::max(emitter->m_TargetAlpha, emitter->m_Alpha - std::max(dt, 0));
    } else {
      emitter->m_Alpha = 0;
    }
    if (emitter->m_Alpha == 0 || context == nullptr) continue;

    const float* colour = emitter->m_Colors[g_Cycle];
    // Dividing by 256 makes a full glow 255 * 255 / 256 = 254.
    const uint32_t alpha = uint32_t(colour[3] > 0.0f ? colour[3] : 0.0f) * uint32_t(emitter->m_Alpha) / 256u;
    // Packed as alpha, then channels 0, 1 and 2 downwards. The clamp matters for a colour alpha
    // above 255: 510 would lose its top bit in the shift.
    const uint32_t word = (std::min(alpha, 255u) << 24) | uint32_t(ToByte(colour[0])) << 16 |
                          uint32_t(ToByte(colour[1])) << 8 | uint32_t(ToByte(colour[2]));
    const C3DVector view =
        context->GetCamera().m_Orientation.InverseTransformPoint(emitter->m_JointTransform.position);
    // View x is the depth; a glow nearer than the near plane is not projected and fades in afresh
    // once it is back in front.
    if (view.x < context->GetProjection().near) {
      emitter->m_Alpha = 0;
      continue;
    }
    ViewVertex projected;
    context->ProjectViewVertex(projected, view.x, view.y, view.z, 0);
    // The sprite grows with its fade and ignores distance: width 1280, angular size 0.1 and alpha
    // 128 give a half extent of 64 pixels.
    const float half = screenWidth * emitter->m_AngularSize * float(emitter->m_Alpha) / 256.0f;
    auto* texture =
        resources != nullptr ? static_cast<CTexture*>(resources->Get(emitter->m_TextureRef)) : nullptr;
    context->DrawSprite(projected.sx - half, projected.sy - half, projected.sx + half, projected.sy + half,
                        texture, word);
  }
}

namespace {

void ScanInstance(CGameLevel& level, CMeshInstance* instance, int depth) {
  if (instance == nullptr || depth > kMaxAttachDepth) return;
  const CShadedMesh* mesh = instance->m_pSourceMesh;
  if (mesh != nullptr) {
    const auto& joints = mesh->m_JointRecords;
    for (size_t index = 0; index < joints.size(); ++index) {
      const CMeshJoint joint = joints[index];
      // The text is checked before an emitter is made; the joint's index goes along because the
      // transform is fetched by it.
      if (joint.m_Type != kGlowMarkerJoint || joint.m_Text.empty() || !IsGlowMarkerText(joint.m_Text.c_str()))
        continue;
      auto emitter = std::make_unique<CGlowEmitter>();
      // Once in the octree the level owns it; one that found no place has
      // no one to delete it later.
      if (emitter->ReadProperties(instance, static_cast<int32_t>(index), joint.m_Text.c_str()))
        static_cast<void>(emitter.release());
    }
  }
  for (const CMeshInstance::AttachedEntry& entry : instance->m_Attached)
    ScanInstance(level, entry.m_pInstance, depth + 1);
}

}  // namespace

// Nothing looks for emitters already made, so scanning the same instance twice gives each marker
// two glows.
void CGameLevel::ScanGlowMarkers(CMeshInstance* instance) {
  ScanInstance(*this, instance, 0);
}
