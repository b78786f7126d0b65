/*
 * Manages one placed plant: its mesh instance, its place in the terrain's imposter set, the part
 * that draws into the ground, and its byte record. The imposter set is handed the raw instance
 * pointer, so the plant has to leave the set before its instance is destroyed or replaced; the
 * destructor, move assignment, SetMeshInstance and Reset all begin with that step. Joining is a
 * separate call, made once m_Terrain and an instance are in place. Deserialize reads and checks
 * the complete record before it calls Reset, so a refused record leaves the plant as it was.
 */
#include <cmath>

#include "core/diag/DebugLog.h"
#include "render/scene/CachedLightState.h"
#include "render/scene/ImposterObjectSet.h"
#include "render/scene/MeshInstance.h"
#include "render/terrain/DecorationGDI.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "render/terrain/TerrainColorEntry.h"
#include "render/terrain/TerrainDecorationInfo.h"
#include "render/terrain/TerrainDecorationReader.h"
#include "render/terrain/TerrainDecorationRecords.h"

namespace {
constexpr uint8_t kDecorationVersion = 3;
}  // namespace

CTerrainDecoration::CTerrainDecoration() = default;

CTerrainDecoration::~CTerrainDecoration() {
  LeaveImposters();
}

// The part points back at the record it belongs to, so it follows the move.
CTerrainDecoration::CTerrainDecoration(CTerrainDecoration&& other) noexcept {
  *this = std::move(other);
}

CTerrainDecoration& CTerrainDecoration::operator=(CTerrainDecoration&& other) noexcept {
  if (this == &other) return *this;
  // This plant's old instance must leave the set while m_Instance and m_Terrain still name it; the
  // move of m_OwnedInstance below destroys it.
  LeaveImposters();
  m_FoliageColor = other.m_FoliageColor;
  m_Color = other.m_Color;
  m_Instance = other.m_Instance;
  m_GroundPosition = other.m_GroundPosition;
  m_Terrain = other.m_Terrain;
  m_Info = other.m_Info;
  m_Flags = other.m_Flags;
  m_Size = other.m_Size;
  m_GroundMarker = other.m_GroundMarker;
  // Only the ownership moves; the instance keeps its address, so an imposter set that holds its
  // pointer needs no update.
  m_OwnedInstance = std::move(other.m_OwnedInstance);
  m_GDI = std::move(other.m_GDI);
  m_Bounds = other.m_Bounds;
  m_BoundsValid = other.m_BoundsValid;
  if (m_GDI) m_GDI->SetDecoration(this);
  // With its pointer cleared, the source's destructor finds nothing to take out of the imposter
  // set and the moved plant keeps its membership.
  other.m_Instance = nullptr;
  other.m_GroundMarker = nullptr;
  other.m_BoundsValid = false;
  return *this;
}

// Null is accepted and leaves the plant without an instance. The new instance is not joined to the
// imposter set here.
void CTerrainDecoration::SetMeshInstance(std::unique_ptr<CMeshInstance> instance) {
  LeaveImposters();
  m_OwnedInstance = std::move(instance);
  m_Instance = m_OwnedInstance.get();
  m_BoundsValid = false;
  // The footprint marker is drawn into the ground only, never in the scene.
  m_GroundMarker = m_Instance != nullptr ? m_Instance->FindAttachedOnJoint("JOINT_GROUND") : nullptr;
  if (m_GroundMarker != nullptr) m_GroundMarker->SetVisible(false, true);
  if (m_GDI) m_GDI->m_Draws = m_GroundMarker != nullptr ? 1 : 0;
}

void CTerrainDecoration::JoinImposters() {
  // An index of -1 stands for an instance that is in no set, so calling this twice does not add it
  // twice.
  if (m_Instance == nullptr || m_Instance->m_ImposterIndex != -1 || m_Terrain == nullptr) return;
  if (CImposterObjectSet* set = m_Terrain->GetImposterSet()) set->AddObject(m_Instance);
}

void CTerrainDecoration::LeaveImposters() {
  if (m_Instance == nullptr || m_Instance->m_ImposterIndex == -1 || m_Terrain == nullptr) return;
  if (CImposterObjectSet* set = m_Terrain->GetImposterSet()) set->RemoveObject(m_Instance);
}

void CTerrainDecoration::RefreshImposter() {
  if (m_Instance == nullptr || m_Instance->m_ImposterIndex == -1 || m_Terrain == nullptr) return;
  if (CImposterObjectSet* set = m_Terrain->GetImposterSet()) set->UpdateObject(m_Instance);
}

void CTerrainDecoration::SetColour(CColor colour) {
  // The colour is kept even without an instance, so that Serialize can still write it.
  m_Color = colour.value;
  if (m_Instance == nullptr) return;
  m_Instance->SetColor(float(colour.Red()) / 255.0f, float(colour.Green()) / 255.0f,
                       float(colour.Blue()) / 255.0f, true);
  m_Instance->SetOpacity(float(colour.Alpha()) / 255.0f);
  // This comes after the colour and opacity are set, so the imposter set is told of the instance
  // in its new state.
  RefreshImposter();
}

const CBox& CTerrainDecoration::GetBounds() {
  // The box is measured once and reused until SetMeshInstance, Reset or a move clears the flag.
  // Without an instance the flag stays clear, so the default box returned then is not kept once an
  // instance arrives.
  if (!m_BoundsValid) {
    m_Bounds = m_Instance != nullptr ? m_Instance->GetBounds(true) : CBox();
    m_BoundsValid = m_Instance != nullptr;
  }
  return m_Bounds;
}

CDecorationGDI* CTerrainDecoration::GetGDI() {
  if (!m_GDI) {
    m_GDI = CreateDecorationGDI(this);
    // The part is made on first use, possibly after the mesh was set, so it has to pick up here
    // the marker state that SetMeshInstance would otherwise have given it.
    m_GDI->m_Draws = m_GroundMarker != nullptr ? 1 : 0;
  }
  return m_GDI.get();
}

// The ground part and m_Terrain are kept, so the same plant can be filled again on the same
// terrain.
void CTerrainDecoration::Reset() {
  LeaveImposters();
  m_OwnedInstance.reset();
  m_Instance = nullptr;
  m_GroundMarker = nullptr;
  if (m_GDI) m_GDI->m_Draws = 0;
  m_Info = nullptr;
  m_Flags = 0;
  m_Size = 1.0f;
  m_Color = 0xFFFFFFFFu;
  m_FoliageColor = 0;
  m_BoundsValid = false;
}

// A plant without an instance counts as not removed.
bool CTerrainDecoration::IsRemoved() const {
  return m_Instance != nullptr && m_Instance->m_bHidden != 0;
}

float CTerrainDecoration::GetOpacity() const {
  return m_Instance != nullptr ? m_Instance->GetOpacity() : 0.0f;
}

float CTerrainDecoration::GetTrunkRadius() const {
  return m_Info != nullptr ? m_Info->m_WalkRadius : 0.0f;
}

void CTerrainDecoration::SetRemoved(bool removed) {
  if (m_Instance != nullptr) m_Instance->SetVisible(!removed, true);
}

void CTerrainDecoration::Serialize(std::vector<uint8_t>& out) {
  using namespace bytefields;
  PutSaveableHeader(out);
  out.push_back(kDecorationVersion);
  PutU32(out, m_Color);
  // The plant kind is saved as its foliage colour and index, since a pointer means nothing in a
  // later run. Without a kind, the colour read from an earlier record is passed on and the index
  // is -1, for which GetPlant returns null on loading.
  PutU32(out, m_Info != nullptr ? m_Info->m_Color.value : m_FoliageColor);
  PutU32(out, uint32_t(m_Info != nullptr ? m_Info->m_PlantIndex : -1));
  out.push_back(m_Instance != nullptr ? 1 : 0);
  if (m_Instance != nullptr) {
    const COrientation& t = m_Instance->GetLocalTransform();
    for (const C3DVector& row : t.rows) PutVector(out, row);
    PutVector(out, t.position);
  }
  // The instance's cached lighting, so that a level loaded from the cache
  // starts from the light its plants last had.
  std::unique_ptr<CCachedLightState> none;
  // The light slot is written even without an instance, because a version 3 reader expects it in
  // every record.
  WriteLightStateSlot(m_Instance != nullptr ? m_Instance->m_OwnLightState : none, out);
  PutF32(out, m_Size);
}

bool CTerrainDecoration::Deserialize(bytefields::Cursor& in, const CTerrainDecorationReader* reader) {
  // The shared header comes before the version byte here, unlike in the colour entry and plant
  // kind records, which start with their version.
  if (!ReadSaveableHeader(in)) return false;
  const uint8_t version = in.U8();
  if (!in.Ok() || version > kDecorationVersion) return false;
  uint32_t colour = 0xFFFFFFFFu;
  // Versions 0 and 2 hold no colour, and their plants stay opaque white.
  if (version == 1 || version == 3) colour = in.U32();
  const uint32_t key = in.U32();
  const int32_t plant = int32_t(in.U32());
  const uint8_t hasInstance = in.U8();
  if (!in.Ok() || hasInstance > 1) return false;
  COrientation transform;
  if (hasInstance != 0) {
    for (C3DVector& row : transform.rows) row = ReadVector(in);
    transform.position = ReadVector(in);
  }
  // The stored lighting is read after the instance is made (below); the
  // size behind it waits until then.
  std::unique_ptr<CCachedLightState> lighting;
  if (version == 3 && !ReadLightStateSlot(lighting, in, true)) return false;
  // Records before version 2 hold no size, so it is taken from the scale in the first row: a row
  // of (0, 2, 0) gives 2.
  float size = hasInstance != 0 ? transform.rows[0].Length() : 1.0f;
  if (version >= 2) size = in.F32();
  if (!in.Ok() || !std::isfinite(size)) return false;
  for (const C3DVector& row : transform.rows)
    if (!std::isfinite(row.x) || !std::isfinite(row.y) || !std::isfinite(row.z)) return false;
  if (!std::isfinite(transform.position.x) || !std::isfinite(transform.position.y) ||
      !std::isfinite(transform.position.z))
    return false;

  Reset();
  // The key is kept even if no foliage type matches it, so saving the plant again does not lose
  // it.
  m_FoliageColor = key;
  if (reader != nullptr)
    if (const CTerrainColorEntry* entry = reader->GetType(reader->FindEntry(CColor(key))))
      m_Info = entry->GetPlant(plant);
  if (hasInstance != 0) {
    auto instance = std::make_unique<CMeshInstance>();
    // A mesh that cannot be loaded, or an unknown plant kind, does not fail the record: the plant
    // stays without an instance and the result is still true.
    if (m_Info != nullptr && instance->InitFromMeshName(m_Info->m_MeshPath.c_str(), &transform, nullptr)) {
      SetMeshInstance(std::move(instance));
    } else {
      DebugPrintf("Error in CPatchDecoration::Serialize, could not load source mesh for: %s\n",
                  m_Info != nullptr ? m_Info->m_MeshPath.c_str() : "(no plant)");
    }
  }
  // The instance takes the stored lighting in place of the state it was
  // made with (none stored: it has none), its lights found in the level's
  // list.
  if (m_Instance != nullptr && version == 3) {
    if (lighting) lighting->PostLoad();
    m_Instance->AdoptLightState(std::move(lighting));
  }
  // Colour and size are set last, because Reset put both back to their defaults and SetColour can
  // only tint an instance that already exists.
  SetColour(CColor(colour));
  m_Size = size;
  if (m_GDI) m_GDI->m_HasShadow = m_Info != nullptr && m_Info->m_CastsShadow ? 1 : 0;
  return true;
}
