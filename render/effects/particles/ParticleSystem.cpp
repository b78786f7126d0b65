/*
 * Runs a particle system: sets it up from a loaded definition, then emits, ages, moves, confines
 * and draws its particles. Records lie end to end in one byte buffer and are chained by index into
 * a live list and a free list, so a particle keeps its index for life. Create must come first: it
 * sizes the buffer, binds the modules and sorts them by role. Tick then ages and moves particles
 * before running generators, update modules and the range check, while Emit takes a slot and hands
 * the new record to the init modules. Optional world hooks supply visibility, light and tick rate.
 */
#include "render/effects/particles/ParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "core/diag/DebugLog.h"
#include "core/diag/DebugSwitches.h"
#include "core/files/FileUtils.h"
#include "core/params/StringParamDef.h"
#include "core/resources/ResourceTable.h"
#include "core/text/Tokenizer.h"
#include "platform/input/Keyboard.h"
#include "platform/rand/Rand.h"
#include "render/device/Texture.h"
#include "render/effects/particles/ParticleModule.h"
#include "render/effects/particles/ParticleRecords.h"
#include "render/effects/particles/ParticleSystemManager.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/UnitDirectionTable.h"
#include "render/scene/XFormNode.h"

namespace {

// The callers treat the result as lying between 0 and 1, so a variance multiplied by it only ever
// adds to the base value and averages half of itself.
float Unit() {
  return float(plat::rand::Rand()) / float(plat::rand::RandMax);
}

// Gives a copy of the record's leading fields. Changes to the copy count only once StoreBlock
// writes it back.
ParticleStateRecord LoadHead(const uint8_t* record) {
  return LoadBlock<ParticleStateRecord>(record);
}

// Without the clamp the later cast to uint8_t would wrap: an overbright 300 would come out as 44.
int32_t Channel(int32_t value) {
  return std::clamp(value, 0, 255);
}

// What a tick's emitter velocity divides by when no world says otherwise:
// the world's fixed tick of 0.033 seconds.
constexpr float kDefaultTicksPerSecond = 1.0f / 0.033f;

}  // namespace

// prevNext holds the address of whichever pointer leads to this slot, be it a list head or another
// slot's next, so the slot leaves its list without knowing which list that is. Clearing both links
// makes a second call harmless.
void CParticleTagSlot::Unlink() {
  if (prevNext != nullptr) *prevNext = next;
  if (next != nullptr) next->prevNext = prevNext;
  next = nullptr;
  prevNext = nullptr;
  frameStamp = -1;
}

// One set of hooks serves every system. A hook may be left null, so test each one before calling
// it, as Tick and Emit do.
ParticleWorldHooks& GetParticleWorldHooks() {
  static ParticleWorldHooks hooks;
  return hooks;
}

CParticleSystem::CParticleSystem() = default;

CParticleSystem::~CParticleSystem() {
  Release();
}

// The request is remembered in the member, so it works before or after Create: Create calls
// MarkPlacedByOwner again once it has a definition.
void CParticleSystem::SetPlacedByOwner() {
  m_PlacedByOwner = true;
  MarkPlacedByOwner();
}

void CParticleSystem::MarkPlacedByOwner() {
  // The marks hold for every system sharing the definition.
  if (!m_PlacedByOwner || m_Definition == nullptr) return;
  m_Definition->EmitterReference.TagRender = 1;
  m_Definition->EmitterReference.TickGeneratorsSeparate = 1;
}

COrientation CParticleSystem::GetLocalTransform() const {
  COrientation local = m_LocalRotation;
  local.position = m_LocalPosition;
  return local;
}

// A missing definition or a negative size in it both give 0, which Tick, Emit and GetRecord take
// as "no usable records".
uint32_t CParticleSystem::GetParticleStateSize() const {
  return m_Definition != nullptr ? uint32_t(std::max(m_Definition->ParticleStateSize, 0)) : 0u;
}

// Null means the index lies outside the records made so far. A dead particle's slot still yields
// its record, so a non-null result does not say that the particle is alive.
uint8_t* CParticleSystem::GetRecord(int32_t index) {
  uint32_t size = GetParticleStateSize();
  if (index < 0 || size == 0 || (size_t(index) + 1) * size > m_Particles.size()) return nullptr;
  return m_Particles.data() + size_t(index) * size;
}

// Being marked as registered is what makes Release take the system out of the manager again.
void CParticleSystem::SetRegistration(std::list<CParticleSystem*>::iterator node) {
  m_ManagerNode = node;
  m_Registered = true;
}

bool CParticleSystem::IsGlobalNamed(const char* name) const {
  if (m_Definition == nullptr || m_Definition->EmitterReference.IsGlobal == 0) return false;
  const char* own = m_Definition->Name != nullptr ? m_Definition->Name : "";
  return EqualNoCase(own, name);
}

// A path that cannot be registered returns before Create, so whatever the system held stays in
// place. A failure after that point has already released the old contents.
bool CParticleSystem::CreateByName(const char* path, CXFormNode* sceneNode,
                                   const COrientation& localTransform, float scale, bool registerSystem) {
  CResourceTable* resources = GetResourceTable();
  int32_t index = resources != nullptr ? resources->Register(path) : -1;
  if (index < 0) {
    std::string folder;
    GetCurrentDirectoryString(folder);
    DebugPrintf("Particle System '%s' not found! -- Current Directory: %s\n", path != nullptr ? path : "",
                folder.c_str());
    return false;
  }
  Create(index, sceneNode, localTransform, scale, registerSystem);
  return m_Definition != nullptr && GetParticleStateSize() != 0;
}

// Without a scene node the local position is taken as the world position.
C3DVector CParticleSystem::ComputeEmitterWorldPosition() const {
  if (m_SceneNode == nullptr) return m_LocalPosition;
  return m_SceneNode->GetWorldTransform().TransformPoint(m_LocalPosition);
}

void CParticleSystem::GetWorldTransform(COrientation& out) const {
  COrientation local = GetLocalTransform();
  out = m_SceneNode != nullptr ? m_SceneNode->GetWorldTransform().Compose(local) : local;
}

// Can be called again on a system in use, since it releases the old state first. When the
// definition cannot be loaded the system stays empty, and Tick, Emit and Render do nothing on it.
void CParticleSystem::Create(int32_t definitionIndex, CXFormNode* sceneNode,
                             const COrientation& localTransform, float scale, bool registerSystem) {
  Release();
  CResourceTable* resources = GetResourceTable();
  m_DefinitionIndex = definitionIndex;
  m_Definition =
      resources != nullptr ? static_cast<ParticleSystemRecord*>(resources->Get(definitionIndex)) : nullptr;
  // Must come before AllocateSlots, which reads TagRender to decide whether tag slots are made at
  // all.
  MarkPlacedByOwner();
  if (registerSystem) GetParticleSystemManager()->RegisterSystem(this);

  m_LocalRotation = localTransform;
  // The rotation is stored with a zero position because the position is kept apart;
  // GetLocalTransform joins the two again.
  m_LocalRotation.position = C3DVector();
  m_LocalPosition = localTransform.position;
  m_EmitterVelocity = C3DVector();
  m_SceneNode = sceneNode;
  m_MeshInstance = dynamic_cast<CMeshInstance*>(sceneNode);
  emissionScale = scale;
  emitScalar = 1.0f;
  emitterColor = CColor(0xFFFFFFFFu);
  tagObject = nullptr;
  // Seeds the position that the first Tick measures from, so that placing the system does not
  // count as emitter movement.
  m_EmitterWorldPosition = ComputeEmitterWorldPosition();
  if (m_Definition == nullptr) return;

  AllocateSlots(GetParticleSystemManager()->GetDetailLevel());
  m_FreeHead = m_LiveHead = -1;
  m_LiveCount = 0;
  elapsedTime = 0.0f;

  CParticleSystemManager* manager = GetParticleSystemManager();
  uint32_t count = m_Definition->Modules.m_Count;
  const uint8_t* entries = m_Definition->Modules.m_Elements;
  for (uint32_t i = 0; entries != nullptr && i < count; ++i) {
    auto entry = LoadBlock<ParamReferenceValue>(entries + size_t(i) * sizeof(ParamReferenceValue));
    // Read out of the packed record: a reference to its pointer would be misaligned.
    void* const params = entry.m_Data;
    CParticleModule* module = manager->GetModulePrototype(uint32_t(entry.m_Kind));
    if (module == nullptr) continue;
    uint32_t flags = module->GetUsageFlags();
    if ((flags & kModulePerSystem) != 0) {
      // A module with per-system state gets its own instance, owned by m_OwnInstances; the others
      // run on the manager's prototype, shared between systems. Bind sees this system with its
      // definition and slots ready, but with only the earlier modules in its lists.
      std::unique_ptr<CParticleModule> own = module->CreateSystemInstance();
      if (own != nullptr) {
        own->Bind(params, this);
        module = own.get();
        m_OwnInstances.push_back(std::move(own));
      }
    }
    // The role lists hold this position, which indexes m_Modules and m_ModuleParams alike, so
    // those two must grow together. It is not the entry number i: an unknown module is skipped and
    // takes no position. A module with several flags enters several lists.
    auto position = uint32_t(m_Modules.size());
    m_Modules.push_back(module);
    m_ModuleParams.push_back(params);
    if ((flags & kModuleInitParticle) != 0) m_InitModules.push_back(position);
    if ((flags & kModuleUpdate) != 0) m_UpdateModules.push_back(position);
    if ((flags & kModuleRender) != 0) m_RenderModules.push_back(position);
    if ((flags & kModuleGenerator) != 0) m_GeneratorModules.push_back(position);
  }
  BuildFrames();
}

// Fills the list of animation frames, in playing order, from the material's bitmap. Needs
// m_Definition and m_DefinitionIndex to be set.
void CParticleSystem::BuildFrames() {
  m_Frames.clear();
  CResourceTable* resources = GetResourceTable();
  const ParticleMaterialRecord& material = m_Definition->MaterialSettings;
  const char* source = material.SourceBitmap;
  if (resources != nullptr && source != nullptr && source[0] != 0) {
    int32_t index = resources->Register(source);
    if (index < 0) {
      // Texture paths are written relative to the definition's own folder.
      const char* own = resources->GetPath(m_DefinitionIndex);
      std::string folder = own != nullptr ? own : "";
      // For a definition at "fx/fire/big.def" and the bitmap "smoke.tga" this tries
      // "fx/fire/smoke.tga". With no separator in the path it tries "./smoke.tga".
      size_t cut = folder.find_last_of("/\\");
      folder = cut != std::string::npos ? folder.substr(0, cut + 1) : std::string("./");
      index = resources->Register((folder + source).c_str());
    }
    if (index >= 0) {
      uint32_t n = resources->GetCount(index);
      void** textures = resources->GetArray(index);
      for (uint32_t i = 0; textures != nullptr && i < n && i < kMostTextureFrames; ++i) {
        auto* texture = static_cast<CTexture*>(textures[i]);
        if (texture != nullptr) texture->SetFlags(0x300, 0, 0, true);
        m_Frames.push_back(texture);
      }
    }
  }
  auto blend = uint32_t(material.TextureBlendMode) & 3u;
  for (CTexture* frame : m_Frames) {
    if (frame == nullptr) continue;
    // The old blend bits have to be cleared before the new mode is ORed in, or the two would mix:
    // mode 1 over a leftover 2 would read as 3. The flags sit on the texture object itself, not on
    // this system.
    frame->SetFlagWord(frame->GetFlags() & ~(1u | (3u << 20)));
    frame->UpdateDerivedFlags();
    frame->SetFlagWord(frame->GetFlags() | (blend << 20));
    frame->UpdateDerivedFlags();
    frame->SetFlagWord(frame->GetFlags() | 0x1000u);
    frame->UpdateDerivedFlags();
  }
  if (material.AnimateTextures != 0) {
    size_t n = m_Frames.size();
    if (material.AnimateTexturesPingPong != 0 && n > 2) {
      // Four frames 0 1 2 3 become 0 1 2 3 2 1. The two end frames are left out of the way back,
      // so neither shows twice in a row when the sequence repeats. The n > 2 test also keeps n - 2
      // from wrapping below zero.
      for (size_t i = n - 2; i >= 1; --i) m_Frames.push_back(m_Frames[i]);
    }
    int32_t loops = material.NumTextureAnimationLoops;
    size_t sequence = m_Frames.size();
    if (sequence > 1 && loops > 1) {
      // The loop count comes from the file: a huge one would build a frame
      // list of any size.
      size_t most = std::max<size_t>(1, kMostTextureFrames / sequence);
      if (size_t(loops) > most) {
        DebugPrintf("Particle System %s: NumTextureAnimationLoops %d capped at %zu\n",
                    m_Definition->Name != nullptr ? m_Definition->Name : "", loops, most);
        loops = int32_t(most);
      }
      m_Frames.reserve(sequence * size_t(loops));
      for (int32_t loop = 1; loop < loops; ++loop) {
        for (size_t i = 0; i < sequence; ++i) m_Frames.push_back(m_Frames[i]);
      }
    }
  }
  // The list holds at least one entry after this, even if that entry is null. Other entries may be
  // null too, so users of a frame must test it.
  if (m_Frames.empty()) m_Frames.push_back(nullptr);
}

// The slots are reset first because their links may run into lists held by others, which would be
// left pointing into freed memory once m_TagSlots is cleared. Per-system module instances are
// destroyed here, along with whatever they own.
void CParticleSystem::Release() {
  ResetSlots();
  m_TagSlots.clear();
  m_TagSlots.shrink_to_fit();
  m_OwnInstances.clear();
  m_Modules.clear();
  m_ModuleParams.clear();
  m_InitModules.clear();
  m_UpdateModules.clear();
  m_RenderModules.clear();
  m_GeneratorModules.clear();
  if (m_Registered) GetParticleSystemManager()->UnregisterSystem(this);
  m_Definition = nullptr;
}

// clear() keeps the buffer's capacity, and both lists go back to -1, the mark for an empty list.
void CParticleSystem::ResetSlots() {
  for (CParticleTagSlot& slot : m_TagSlots) slot.Unlink();
  m_Particles.clear();
  m_LiveCount = 0;
  m_FreeHead = m_LiveHead = -1;
}

void CParticleSystem::AllocateSlots(float detail) {
  ResetSlots();
  if (m_Definition == nullptr) return;
  const ParticleSpawnRecord& spawn = m_Definition->SpawnSettings;
  // The detail level blends the two counts: 100 low and 300 high at detail 0.5 give 200. With 300
  // low and 100 high the difference wraps to 4294967096, which the cap below has to catch.
  uint32_t difference = uint32_t(spawn.MaxParticlesHighDetail) - uint32_t(spawn.MaxParticlesLowDetail);
  double wanted = double(spawn.MaxParticlesLowDetail) + double(difference) * double(detail);
  wanted = std::trunc(wanted);
  // The counts come from the file; an unsigned difference under a higher
  // low-detail count, or a huge count, would size records past any use.
  uint32_t count = 0;
  // The negated comparison also catches NaN, which fails every comparison. NaN and negative counts
  // end as 0, and Emit then refuses every particle.
  if (wanted > double(kMostParticlesPerSystem) || !(wanted >= 0.0)) {
    DebugPrintf("Particle System %s: %.0f particles capped at %u\n",
                m_Definition->Name != nullptr ? m_Definition->Name : "", wanted, kMostParticlesPerSystem);
    count = wanted >= 0.0 ? kMostParticlesPerSystem : 0u;
  } else {
    count = uint32_t(wanted);
  }
  m_MaxCount = count;
  // Room for the records of every particle the system may hold, taken now:
  // an emission in play never allocates, whatever emitted before it.
  m_Particles.reserve(size_t(m_MaxCount) * GetParticleStateSize());
  m_TagSlots.clear();
  if (m_Definition->EmitterReference.TagRender != 0) m_TagSlots.assign(m_MaxCount, CParticleTagSlot{});
  // A lifespan is drawn between LifeSpan and LifeSpan * (1 + LifeVariance), so the mean takes half
  // the variance. With 200 particles, a LifeSpan of 2 and a variance of 0.5, the mean is 2.5
  // seconds and the rate 80 per second, which just keeps the system full.
  float meanLife = spawn.LifeSpan * (1.0f + 0.5f * spawn.LifeVariance);
  m_EmissionRate = meanLife > 0.0f ? float(m_MaxCount) / meanLife : 0.0f;
}

void* CParticleSystem::ModuleParams(size_t position) const {
  return m_ModuleParams[position];
}

// The order matters: dead slots are freed before the generators run, so they can be refilled in
// the same tick, and a particle born here is not aged or moved until the next one.
void CParticleSystem::Tick(float dt) {
  uint32_t size = GetParticleStateSize();
  if (m_Definition == nullptr || size == 0) return;
  if (emissionScale > 0.0f || m_LiveCount != 0) {
    C3DVector old = m_EmitterWorldPosition;
    m_EmitterWorldPosition = ComputeEmitterWorldPosition();
    auto* rate = GetParticleWorldHooks().ticksPerSecond;
    // The displacement is scaled by the tick rate, not divided by dt. At the default rate a move
    // of 0.1 units in one tick gives about 3.03 units per second.
    m_EmitterVelocity = (m_EmitterWorldPosition - old) * (rate != nullptr ? rate() : kDefaultTicksPerSecond);
  }
  elapsedTime += dt;

  // previous is the last survivor passed, whose link must change when a particle after it dies.
  // With the live list 5, 3, 1 and particle 3 dying, record 5 is linked to 1 and 3 becomes the
  // head of the free list.
  int32_t previous = -1;
  int32_t index = m_LiveHead;
  while (index != -1) {
    uint8_t* record = m_Particles.data() + size_t(index) * size;
    ParticleStateRecord head = LoadHead(record);
    int32_t next = head.next;
    head.life -= dt * head.agingRate;
    if (head.life <= 0.0f) {
      if (previous == -1) {
        m_LiveHead = next;
      } else {
        // Writes the link alone: next is the first field of a record.
        StoreBlock(m_Particles.data() + size_t(previous) * size, next);
      }
      --m_LiveCount;
      // The slot must leave its tag list on death, or that list would go on showing a dead
      // particle and later whichever one reuses the index.
      if (!m_TagSlots.empty() && size_t(index) < m_TagSlots.size()) m_TagSlots[size_t(index)].Unlink();
      head.next = m_FreeHead;
      m_FreeHead = index;
      StoreBlock(record, head);
    } else {
      if (size >= 44) {
        C3DVector velocity = LoadBlock<C3DVector>(record + kParticleVelocityOffset);
        for (int axis = 0; axis < 3; ++axis) head.position[axis] += velocity[axis] * dt;
      }
      StoreBlock(record, head);
      previous = index;
    }
    index = next;
  }

  if (emissionScale > 0.0f && m_Definition->EmitterReference.TickGeneratorsSeparate == 0) {
    for (uint32_t position : m_GeneratorModules)
      m_Modules[position]->Update(this, ModuleParams(position), dt);
  }
  // Tested after the generators, so particles born in this tick get their first module update at
  // once.
  if (m_LiveHead != -1) {
    for (uint32_t position : m_UpdateModules) m_Modules[position]->Update(this, ModuleParams(position), dt);
  }
  ApplyRange();
}

// The range is an axis-aligned box around the emitter's world position, not a sphere. When both
// modes are set, clipping wins.
void CParticleSystem::ApplyRange() {
  const ParticleRangeRecord& range = m_Definition->RangeSettings;
  bool clip = range.ClipParticlesWithinRange != 0;
  bool wrap = range.WrapParticlesWithinRange != 0;
  if (!clip && !wrap) return;
  uint32_t size = GetParticleStateSize();
  float lo[3];
  float hi[3];
  for (int axis = 0; axis < 3; ++axis) {
    lo[axis] = m_EmitterWorldPosition[axis] - range.Range;
    hi[axis] = m_EmitterWorldPosition[axis] + range.Range;
  }
  for (int32_t index = m_LiveHead; index != -1;) {
    uint8_t* record = m_Particles.data() + size_t(index) * size;
    ParticleStateRecord head = LoadHead(record);
    bool outside = false;
    for (int axis = 0; axis < 3; ++axis) {
      if (head.position[axis] < lo[axis] || head.position[axis] > hi[axis]) outside = true;
    }
    if (outside && clip) {
      // The particle is only marked here and stays in the live list, so the link already read into
      // head still leads on.
      KillParticle(record);
    } else if (outside) {
      for (int axis = 0; axis < 3; ++axis) {
        float width = hi[axis] - lo[axis];
        float& p = head.position[axis];
        if (!(width > 0.0f)) continue;
        // Whole widths are added, so a far particle returns in one step. With bounds -10 and 10, a
        // particle at -25 is 15 below, ceil(15 / 20) is 1, and it lands at -5; one at 37 moves
        // back by two widths to -3.
        if (p < lo[axis]) p += std::ceil((lo[axis] - p) / width) * width;
        if (p > hi[axis]) p -= std::ceil((p - hi[axis]) / width) * width;
      }
      StoreBlock(record, head);
    }
    index = head.next;
  }
}

// Leaves just enough life for the next Tick to retire the particle: at a dt of 0.033 the life goes
// from 0.0001 to below zero. Unlinking and freeing the slot thus stay in one place, and walks over
// the live list are not disturbed.
void CParticleSystem::KillParticle(uint8_t* record) {
  if (record == nullptr) return;
  ParticleStateRecord head = LoadHead(record);
  head.life = 0.0001f;
  head.agingRate = 1.0f;
  StoreBlock(record, head);
}

void CParticleSystem::Render(CRenderContext* context) {
  if (m_Definition == nullptr) return;
  for (uint32_t position : m_RenderModules)
    m_Modules[position]->Render(this, ModuleParams(position), context);
  if (DebugSwitches::EngineDiagnostics && plat::input::IsKeyHeld('D')) {
    for (uint32_t position : m_GeneratorModules)
      m_Modules[position]->RenderDebug(context, this, ModuleParams(position));
  }
}

// Returns the new particle's index, or -1 when it is refused. The refusals all come before the
// lists are touched, so a refused emission leaves the particles as they were. A scalar under the
// minimum is refused, while one over the maximum is lowered to it.
int32_t CParticleSystem::Emit(const COrientation& transform, const C3DVector& velocity, float scalar,
                              CParticleTagSlot** tagList, CColor color) {
  if (m_Definition == nullptr) return -1;
  const ParticleEmitterRecord& emitter = m_Definition->EmitterReference;
  const ParticleSpawnRecord& spawn = m_Definition->SpawnSettings;
  if (scalar < emitter.MinEmitScalar) return -1;
  if (scalar > emitter.MaxEmitScalar) scalar = emitter.MaxEmitScalar;
  uint32_t stateSize = GetParticleStateSize();
  if (stateSize < sizeof(ParticleStateRecord)) return -1;

  float size = spawn.ParticleSize;
  if (emitter.ScaleInitialSizeByEmitter != 0) size *= scalar;
  size *= 1.0f + spawn.SizeVariance * Unit();

  auto& hooks = GetParticleWorldHooks();
  if (m_Definition->RangeSettings.VisCheckOnCreation != 0 && hooks.isVisibleForEmit != nullptr &&
      !hooks.isVisibleForEmit(transform.position, size, m_Definition->RangeSettings.VisCheckExtraRange))
    return -1;

  int32_t index;
  if (m_FreeHead != -1) {
    index = m_FreeHead;
    // A dead record keeps the next free index in its first field. Read it before the record is
    // filled again.
    m_FreeHead = LoadBlock<int32_t>(m_Particles.data() + size_t(index) * stateSize);
  } else if (m_LiveCount >= m_MaxCount) {
    return -1;
  } else {
    // With the free list empty every record made so far is live, so the new one goes at the end.
    // The count test above keeps it within the room AllocateSlots reserved.
    index = int32_t(m_Particles.size() / stateSize);
    m_Particles.resize(m_Particles.size() + stateSize, 0);
    uint8_t* fresh = m_Particles.data() + size_t(index) * stateSize;
    // These defaults are written only to a brand-new record. A reused one keeps what the last
    // particle left in its module fields, so a module that needs a fresh start must set them in
    // InitParticle.
    if (stateSize >= 48) StoreBlock(fresh + kParticleInverseMassOffset, 1.0f);
    if (stateSize >= 52) StoreBlock(fresh + kParticleStretchOffset, 1.0f);
  }
  uint8_t* record = m_Particles.data() + size_t(index) * stateSize;

  ParticleStateRecord head = LoadHead(record);
  head.life = 1.0f;
  float lifespan = spawn.LifeSpan * (1.0f + spawn.LifeVariance * Unit());
  // Life runs from 1 down to 0 whatever the lifespan: 2 seconds give an aging rate of 0.5. A
  // lifespan of zero or less gives rate 0, and the particle does not age at all.
  head.agingRate = lifespan > 0.0f ? 1.0f / lifespan : 0.0f;
  head.position[0] = transform.position.x;
  head.position[1] = transform.position.y;
  head.position[2] = transform.position.z;
  head.size = size;

  const CColor c1(m_Definition->MaterialSettings.ColorRange1);
  const CColor c2(m_Definition->MaterialSettings.ColorRange2);
  // One t serves all four channels, so the color lies on the line between the two range colors.
  // For a channel from 100 to 200 with t at 0.25 the mix is 125, and an emitter color of 128
  // scales it to 62.
  float t = Unit();
  auto mix = [t](int32_t a, int32_t b, int32_t e) {
    int32_t channel = Channel(a + int32_t(float(b - a) * t));
    return Channel(int32_t(float(channel) * float(e) / 255.0f));
  };
  int32_t red = mix(c1.Red(), c2.Red(), color.Red());
  int32_t green = mix(c1.Green(), c2.Green(), color.Green());
  int32_t blue = mix(c1.Blue(), c2.Blue(), color.Blue());
  int32_t alpha = mix(c1.Alpha(), c2.Alpha(), color.Alpha());
  float light[3];
  if (m_Definition->MaterialSettings.LightOnCreation != 0 && hooks.lightAt != nullptr &&
      hooks.lightAt(transform.position, light)) {
    red = Channel(int32_t(float(red) * light[0]));
    green = Channel(int32_t(float(green) * light[1]));
    blue = Channel(int32_t(float(blue) * light[2]));
  }
  CColor result;
  result.Set(uint8_t(red), uint8_t(green), uint8_t(blue), uint8_t(alpha));
  head.color = result.value;

  // New particles go to the front of the live list, so a walk already under way does not meet
  // them.
  head.next = m_LiveHead;
  StoreBlock(record, head);
  if (stateSize >= 44) {
    C3DVector v = velocity;
    if (emitter.AddEmitterVelocity != 0) v += m_EmitterVelocity;
    StoreBlock(record + kParticleVelocityOffset, v);
  }
  m_LiveHead = index;
  ++m_LiveCount;

  if (!m_TagSlots.empty() && tagList != nullptr && size_t(index) < m_TagSlots.size()) {
    CParticleTagSlot& slot = m_TagSlots[size_t(index)];
    slot.Unlink();
    // Puts the slot at the front of the caller's list. The old first slot must have its prevNext
    // moved to this slot's next, or its later Unlink would write to the wrong pointer.
    slot.next = *tagList;
    if (slot.next != nullptr) slot.next->prevNext = &slot.next;
    slot.prevNext = tagList;
    *tagList = &slot;
  }

  // Runs last, so that init modules find the record complete and already in the live and tag lists
  // and can override what was set above.
  for (uint32_t position : m_InitModules) {
    m_Modules[position]->InitParticle(this, ModuleParams(position), record, index, transform, velocity,
                                      tagList);
  }
  return index;
}

// Finds the first module with the generator flag and the name of prototype 0. Names are compared
// because the module may be a per-system instance and not the prototype itself. The size check
// guards the cast, and the result points at the module's parameters, not at a copy.
VolumeGeneratorRecord* CParticleSystem::GetGeneratorParams() const {
  if (m_Definition == nullptr) return nullptr;
  CParticleModule* generator = GetParticleSystemManager()->GetModulePrototype(0);
  for (size_t i = 0; i < m_Modules.size(); ++i) {
    if ((m_Modules[i]->GetUsageFlags() & kModuleGenerator) == 0) continue;
    if (std::strcmp(m_Modules[i]->GetName(), generator->GetName()) != 0) continue;
    if (m_ModuleParams[i] == nullptr || generator->paramDef == nullptr ||
        generator->paramDef->GetValueSize() != sizeof(VolumeGeneratorRecord))
      return nullptr;
    return static_cast<VolumeGeneratorRecord*>(m_ModuleParams[i]);
  }
  return nullptr;
}

// The random point is scaled into the box axis by axis: with Min -1, Max 3 and a coordinate of
// 0.25 the offset is 0. Without a usable generator the offset is zero.
C3DVector CParticleSystem::RandomOffsetInEmitBox() const {
  const VolumeGeneratorRecord* generator = GetGeneratorParams();
  if (generator == nullptr) return C3DVector();
  const C3DVector unit = RandomPointInGeometry(generator->GeometryType);
  const ParticleBoxRecord& box = generator->EmitBox;
  C3DVector offset(box.Min[0] + unit.x * (box.Max[0] - box.Min[0]), box.Min[1] + unit.y * (box.Max[1] - box.Min[1]),
                   box.Min[2] + unit.z * (box.Max[2] - box.Min[2]));
  // The push goes in any direction by up to BoundaryVariance, so the result may lie outside the
  // box.
  if (generator->BoundaryVariance != 0.0f)
    offset += RandomUnitDirection() * (Unit() * generator->BoundaryVariance);
  return offset;
}

// The box starts at the emitter, so it includes that point even when the particles are far off,
// and an empty system gives a box of no size there. It is then grown on every side by the largest
// particle size: an emitter at 0 and particles at 2 and 5 with sizes 0.5 and 1 span -1 to 6.
void CParticleSystem::ComputeParticleBounds(CBox& out) const {
  out = CBox(m_EmitterWorldPosition, m_EmitterWorldPosition);
  uint32_t size = GetParticleStateSize();
  float largest = 0.0f;
  for (int32_t index = m_LiveHead; index != -1 && size != 0;) {
    ParticleStateRecord head = LoadHead(m_Particles.data() + size_t(index) * size);
    C3DVector p(head.position[0], head.position[1], head.position[2]);
    out.min = C3DVector(std::min(out.min.x, p.x), std::min(out.min.y, p.y), std::min(out.min.z, p.z));
    out.max = C3DVector(std::max(out.max.x, p.x), std::max(out.max.y, p.y), std::max(out.max.z, p.z));
    largest = std::max(largest, head.size);
    index = head.next;
  }
  C3DVector grow(largest, largest, largest);
  out.min = out.min - grow;
  out.max = out.max + grow;
}

// The remainder keeps the index inside the table, so the result is one of a fixed set of
// directions.
C3DVector RandomUnitDirection() {
  return GetUnitDirectionTable()[size_t(plat::rand::Rand()) % kUnitDirectionCount];
}
