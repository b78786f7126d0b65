/*
 * Turns one mesh face, or three given corners, into a triangle that queries can hit, with flags
 * worked out from its material, texture and owner. Init calls Begin to wipe the previous face,
 * reads the new one through the node hooks, and must apply the material's clearing bits before it
 * tests what is left of the flags. Intersect tests the geometry first and only then looks up a
 * texel, since the lookup needs the hit's u and v. A free-standing triangle has no node, so its
 * lookups give opaque white.
 */
#include "physics/TerrainPolygon.h"

#include "core/materials/MaterialType.h"
#include "core/math/Intersection.h"
#include "physics/CollisionNodeHooks.h"
#include "platform/debug/Debug.h"

namespace {

// Material bits of the first flag word.
constexpr uint32_t kMaterialNotSolid = 0x300001;
constexpr uint32_t kMaterialNotRendered = 0x800400;
constexpr uint32_t kMaterialNotPlain = 0x800;
constexpr uint32_t kMaterialNotQueryable = 0x1000;
constexpr uint32_t kMaterialKeepOnFlag = 0x2000;
constexpr uint32_t kMaterialWaterLike = 0x4000;
constexpr uint32_t kMaterialNotGround = 0x400 | kMaterialWaterLike;
// Bits of the texture's flag word.
constexpr uint32_t kTextureAlpha = 0x100000;
constexpr uint32_t kTextureHidden = 0x10000;
// Owner bits that shape the polygon's render flags.
constexpr uint32_t kOwnerBit10 = 0x400;
constexpr uint32_t kOwnerBit11 = 0x800;
constexpr uint32_t kOwnerBit12 = 0x1000;
// A texel at or below this alpha lets an alpha-tested query through.
constexpr uint32_t kAlphaTestCut = 64;
// The first texel must be above this alpha for the face to be solid.
constexpr uint8_t kSolidAlpha = 230;

void Put(uint32_t& flags, uint32_t bit, bool on) {
  flags = on ? (flags | bit) : (flags & ~bit);
}

}  // namespace

CTerrainPolygon::CTerrainPolygon(const C3DVector& p0, const C3DVector& p1, const C3DVector& p2,
                                 uint32_t material)
    : m_Corners{p0, p1, p2} {
  m_pMaterial = &GetMaterialTypeRecord(material);
  // Corners (0,0,0), (1,0,0), (0,1,0) give the normal (0,0,1); swapping the last two turns it
  // round.
  m_Normal = Normalized(CrossProduct(p1 - p0, p2 - p0));
  m_Bounds.SetFromTriangle(p0, p1, p2);
  m_Flags = kTerrainPolygonClass | kCollisionPlainTriangle;
  if (m_pMaterial->index == kMaterialWater) m_Flags |= kCollisionWater;
}

uint32_t CTerrainPolygon::GetMaterialIndex() const {
  return m_pMaterial != nullptr ? m_pMaterial->index : 0;
}

void CTerrainPolygon::Begin(CXFormNode* node, int32_t index, CBoundedObject* owner, bool hasMaterial,
                            uint32_t materialFlags, uint32_t textureFlags) {
  // A slot's polygons are set up again for other faces: nothing of the
  // previous face may survive but the hierarchy's own bit.
  m_Flags &= kBoundedRegistered;
  m_pOwner = owner;
  m_pNode = node;
  m_Face = index;
  m_HasMaterial = hasMaterial;
  // Zero words make the later bit tests fail without asking m_HasMaterial again.
  m_MaterialFlags = hasMaterial ? materialFlags : 0;
  m_TextureFlags = hasMaterial ? textureFlags : 0;
  // The top byte of the first word picks the record: 0x05000000 gives material 5.
  m_pMaterial = &GetMaterialTypeRecord(hasMaterial ? m_MaterialFlags >> 24 : 0);
}

void CTerrainPolygon::Init(CXFormNode* node, int32_t face, CBoundedObject* owner) {
  const CollisionNodeHooks& hooks = GetCollisionNodeHooks();
  CollisionFace data;
  if (hooks.face == nullptr || !hooks.face(node, uint32_t(face), data)) data = CollisionFace();
  Begin(node, face, owner, data.hasMaterial, data.materialFlags, data.textureFlags);
  m_Corners[0] = data.corners[0];
  m_Corners[1] = data.corners[1];
  m_Corners[2] = data.corners[2];
  m_Normal = data.normal;

  const bool materialSolid = !m_HasMaterial || (m_MaterialFlags & kMaterialNotSolid) == 0;
  Put(m_Flags, kCollisionPlainTriangle, (m_TextureFlags & kTextureAlpha) == 0);
  SetCollisionFlags(true, false, false, false, true, false);

  const uint32_t ownerFlags = owner != nullptr ? owner->GetFlags() : 0;
  if (owner != nullptr) m_Flags |= kCollisionOwned;
  // With a material the corner alpha must be above 230, so 231 can count as solid and 230 cannot;
  // a face without one needs no alpha.
  bool solid = (!m_HasMaterial || data.cornerAlpha > kSolidAlpha) && materialSolid;
  // An owner without bit 0x1000 overrules the material.
  if (owner != nullptr && (ownerFlags & kOwnerBit12) == 0) solid = false;
  const bool partial = hooks.partialRender != nullptr && hooks.partialRender(node);
  SetFlags(partial, true, owner == nullptr || (ownerFlags & kOwnerBit10) == 0, solid, false);
  if (owner != nullptr && (ownerFlags & kOwnerBit11) != 0) m_Flags &= ~uint32_t(kBoundedDrawFlag10000000);

  if (m_MaterialFlags & kMaterialNotRendered) m_Flags &= ~uint32_t(kBoundedRenderable);
  if (m_MaterialFlags & kMaterialNotPlain) m_Flags &= ~uint32_t(kCollisionPlainTriangle);
  if (m_MaterialFlags & kMaterialNotQueryable) m_Flags &= ~uint32_t(kCollisionQueryable);
  if (m_MaterialFlags & kMaterialWaterLike) m_Flags |= kCollisionWater;
  if (m_TextureFlags & kTextureHidden)
    m_Flags &= ~uint32_t(kBoundedDrawFlag10000000 | kBoundedDrawFlag800 | kBoundedDrawFlag400);
  if (m_pMaterial->index == kMaterialWater) m_Flags |= kCollisionWater;

  // Tested after the material had its chance to clear the queryable bit; moved up, it could mark
  // as ground a face the material makes unqueryable.
  if (m_Flags & kCollisionQueryable) {
    m_Flags |= kBoundedRayNoBoxTest;
    if (m_HasMaterial && (m_MaterialFlags & kMaterialNotGround) == 0) m_Flags |= kCollisionGround;
  }
  m_Flags |= kBoundedRayNoBoxTest;
  // Goes by the owner passed in. One that the hook supplies below sets neither this bit nor the
  // owned bit, and its flags do not shape the render bits.
  if (owner != nullptr) m_Flags |= kCollisionOwnerSet;

  CBox box;
  box.SetFromTriangle(m_Corners[0], m_Corners[1], m_Corners[2]);
  NotifyHierarchy(box);
  // Without a given owner the face takes the object its node reports for it.
  if (m_pOwner == nullptr && hooks.faceOwner != nullptr) m_pOwner = hooks.faceOwner(node, uint32_t(face));
  m_Flags |= kCollisionPolygonReady;
}

void CTerrainPolygon::AddToPartialRender(CRenderContext*) {
  const CollisionNodeHooks& hooks = GetCollisionNodeHooks();
  // A missing hook, a face without a node and a negative index are reported like the hook's own
  // answer 1; answers other than 1 and 2 print nothing.
  const int result = hooks.addPartialFace != nullptr && m_pNode != nullptr && m_Face >= 0
                         ? hooks.addPartialFace(m_pNode, uint32_t(m_Face))
                         : 1;
  if (result == 1) {
    plat::debug::OutputDebugString("Error! Trying to partial render a non-partial render mesh!\n");
  } else if (result == 2) {
    plat::debug::OutputDebugString("Error - Adding active face twice in partial render!\n");
  }
}

bool CTerrainPolygon::Intersect(GenericIntersection& query) {
  const bool twoSided =
      (m_Flags & kCollisionPlainTriangle) == 0 || (query.flags & terrainquery::kTwoSided) != 0;
  const bool hit =
      twoSided ? query.TestTriangleTwoSided(m_Corners[0], m_Corners[1], m_Corners[2], m_Normal, false, 0)
               : query.TestTriangle(m_Corners[0], m_Corners[1], m_Corners[2], m_Normal, false, 0);
  if (!hit) return false;

  const CollisionNodeHooks& hooks = GetCollisionNodeHooks();
  auto texel = [&]() -> uint32_t {
    // White with alpha 255 passes the alpha test, so a face whose colour cannot be read still
    // stops the query.
    if (hooks.faceColour == nullptr || m_pNode == nullptr) return 0xFFFFFFFFu;
    return hooks.faceColour(m_pNode, uint32_t(m_Face), query.hit.u, query.hit.v);
  };
  if (query.flags & terrainquery::kSurfaceColour) query.hit.colour.value = texel();
  // Runs after the surface colour: without an alpha texture the colour stays and only its alpha is
  // forced to 255.
  if (query.flags & terrainquery::kAlphaColour) {
    if (m_HasMaterial && (m_TextureFlags & kTextureAlpha) != 0)
      query.hit.colour.value = texel();
    else
      query.hit.colour.value |= 0xFF000000u;
  }
  if (query.flags & terrainquery::kAlphaTest) {
    if (!m_HasMaterial) return true;
    if ((m_MaterialFlags & kMaterialKeepOnFlag) != 0 && (query.flags & terrainquery::kKeepFlagged) != 0)
      return true;
    // Alpha 64 lets the query through and 65 stops it. On a false result the hit record is already
    // filled, so callers take it only on true, as TestQuery does.
    return (texel() >> 24) > kAlphaTestCut;
  }
  return true;
}
