/*
 * Draws a textured quad at a mesh joint, coloured by a trigger value. Attach decodes the record
 * into members, and Render and GetBounds then read the joint's transform afresh on each call, so
 * the sprite follows the animation without a Tick of its own. The orientation type picks the shape
 * in both, and the two switches have to stay in step. Serialize is the authoring counterpart and
 * must write the fields in the order Attach reads them.
 */
#include "framework/attach/AttachSprite.h"

#include <algorithm>

#include "core/diag/DebugLog.h"
#include "core/text/KeyValueParser.h"
#include "framework/triggers/Trigger.h"
#include "framework/world/GameWorld.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/RenderContext.h"

void CAttachSprite::Attach(CAttachObjectCarrier* carrier, CMeshInstance* instance, int32_t joint,
                           const uint8_t* record, size_t size) {
  m_Carrier = carrier;
  m_Instance = instance;
  m_Joint = joint;
  // Cleared first, because the other members keep their old values when the record is rejected;
  // the other methods test this flag before using them.
  m_HasRecord = false;
  if (record == nullptr || size < kAttachSpriteRecordSize) {
    DebugPrintf("CAttachSprite: record in %s is cut short\n",
                instance != nullptr ? instance->GetSourceMeshName() : "");
    return;
  }
  // Seven four-byte fields follow the 24-byte trigger reference, the last one ending at byte 52.
  m_Ref.FromBytes(record, size);
  m_TextureIndex = attachbytes::U32(record + 24);
  m_HalfWidth = attachbytes::F32(record + 28);
  m_HalfHeight = attachbytes::F32(record + 32);
  m_ForwardOffset = attachbytes::F32(record + 36);
  m_OffColor = attachbytes::U32(record + 40);
  m_OnColor = attachbytes::U32(record + 44);
  m_OrientType = attachbytes::I32(record + 48);
  m_HasRecord = true;
}

// Blends each of the four bytes on its own, alpha included, and the conversion drops the fraction
// toward zero. From 200 to 100 at v = 0.25 the step is -25, giving 175; from 0 to 255 at 0.5 it is
// 127.
uint32_t CAttachSprite::BlendColor(uint32_t off, uint32_t on, float v) {
  uint32_t result = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const int a = static_cast<int>((off >> shift) & 0xFF);
    const int b = static_cast<int>((on >> shift) & 0xFF);
    const float product = static_cast<float>(b - a) * v;
    // v is a trigger value of 0..1, but the product is held before the
    // conversion so that no value can make it undefined.
    const int step = static_cast<int>(std::clamp(product, -255.0f, 255.0f));
    const int c = std::clamp(a + step, 0, 255);
    result |= static_cast<uint32_t>(c) << shift;
  }
  return result;
}

void CAttachSprite::Render(CRenderContext* context) {
  if (!m_HasRecord || context == nullptr || m_Instance == nullptr) return;
  const float v = m_Ref.Evaluate(GetGameWorld(), m_Carrier, m_Instance);
  // Written as a negated test so that a NaN value also returns here, before it can reach the
  // blend.
  if (!(v > 0.0f)) return;
  const uint32_t colour = BlendColor(m_OffColor, m_OnColor, v);
  // The top byte is alpha; a fully transparent result skips the texture and joint work.
  if ((colour >> 24) == 0) return;
  CTexture* texture = nullptr;
  // An index outside the mesh's textures leaves the pointer null, and the quad is still submitted.
  if (m_Instance->m_pSourceMesh != nullptr && m_TextureIndex < m_Instance->m_pSourceMesh->m_NumTextures)
    texture = m_Instance->GetTexture(m_TextureIndex);
  COrientation joint;
  m_Instance->GetJointTransform(m_Joint, joint);
  const C3DVector& position = joint.position;
  static const float kFullUV[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  // An orientation type not listed draws nothing, and GetBounds leaves its box as constructed.
  switch (m_OrientType) {
    case kSpriteCameraFacing:
      // Only the joint's position matters here, not its rotation. The centre is shifted against
      // the view direction by the forward offset, which the other two shapes ignore.
      context->DrawBillboard(position - context->GetViewDirection() * m_ForwardOffset,
                             C3DVector(0.0f, m_HalfWidth, 0.0f), C3DVector(0.0f, 0.0f, -m_HalfHeight), texture,
                             colour);
      break;
    case kSpriteStrip:
      context->DrawBeamSegment(position + joint.rows[2] * m_HalfHeight, position - joint.rows[2] * m_HalfHeight,
                               m_HalfWidth, texture, colour, colour, kFullUV[0], kFullUV[1], kFullUV[2],
                               kFullUV[3]);
      break;
    case kSpriteJointFixed:
      context->DrawBeam3D(position, joint.rows[1] * m_HalfWidth, joint.rows[2] * -m_HalfHeight, texture,
                          colour, kFullUV[0], kFullUV[1], kFullUV[2], kFullUV[3]);
      break;
    default:
      break;
  }
}

CBox CAttachSprite::GetBounds() {
  CBox box;
  if (!m_HasRecord || m_Instance == nullptr) return box;
  COrientation joint;
  m_Instance->GetJointTransform(m_Joint, joint);
  const C3DVector& p = joint.position;
  switch (m_OrientType) {
    case kSpriteCameraFacing:
      box.SetFromCenterRadius(p, std::max(m_HalfWidth, m_HalfHeight));
      break;
    // Boxes of the half width around the same two end points that Render passes on, merged into
    // one.
    case kSpriteStrip: {
      CBox other;
      box.SetFromCenterRadius(p + joint.rows[2] * m_HalfHeight, m_HalfWidth);
      other.SetFromCenterRadius(p - joint.rows[2] * m_HalfHeight, m_HalfWidth);
      box.Union(other);
      break;
    }
    case kSpriteJointFixed: {
      const C3DVector w = joint.rows[1] * m_HalfWidth;
      const C3DVector h = joint.rows[2] * m_HalfHeight;
      // Both signs of each half extent are used, so the minus that Render puts on the height makes
      // no difference here.
      const C3DVector corners[4] = {p + w + h, p + w - h, p - w + h, p - w - h};
      box.SetFromPointArray(corners, 4);
      break;
    }
    default:
      break;
  }
  return box;
}

void CAttachSprite::CollectLocalTriggerIds(std::set<uint32_t>& ids) {
  // The flag test keeps a rejected record from reporting the id of an earlier one.
  if (m_HasRecord && m_Ref.m_LocalId != 0) ids.insert(static_cast<uint32_t>(m_Ref.m_LocalId));
}

bool CAttachSprite::Serialize(std::vector<uint8_t>& out, const char* text, const CShadedMesh* markerMesh,
                              const COrientation& transform) {
  if (text == nullptr) return false;
  TriggerEventRef ref;
  ref.Read(text);
  ref.AppendTo(out);
  CBox box;
  // The size is measured after the marker's transform, so rotation and scale in it count toward
  // the sprite's extents.
  if (markerMesh != nullptr) markerMesh->m_Bounds.SetFromTransformedBox(box, transform);
  // The marker mesh's textures are the first of the mesh they are exported into.
  attachbytes::PutU32(out, 0);
  // Y gives the half width and Z the half height, while the largest X becomes the forward offset.
  // A box from -2 to 4 in Y gives a half width of 3; that its middle lies at 1 is not stored.
  attachbytes::PutF32(out, 0.5f * (box.max.y - box.min.y));
  attachbytes::PutF32(out, 0.5f * (box.max.z - box.min.z));
  attachbytes::PutF32(out, box.max.x);
  attachbytes::PutU32(out, GetKeyValueColor(text, "colorOff", 0xFFFFFFFFu));
  attachbytes::PutU32(out, GetKeyValueColor(text, "colorOn", 0xFFFFFFFFu));
  attachbytes::PutI32(out, ReadMarkerInt(text, "orientType"));
  return true;
}
