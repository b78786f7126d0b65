#pragma once
// A coloured, textured quad or strip at a joint whose colour fades from its
// "off" to its "on" colour with the trigger value.

#include "framework/attach/AttachObject.h"

inline constexpr size_t kAttachSpriteRecordSize = 52;

// Orientation types of a sprite.
inline constexpr int32_t kSpriteCameraFacing = 0;
inline constexpr int32_t kSpriteStrip = 1;
inline constexpr int32_t kSpriteJointFixed = 2;

class CAttachSprite : public CAttachObject {
 public:
  void Render(CRenderContext* context) override;
  CBox GetBounds() override;
  void CollectLocalTriggerIds(std::set<uint32_t>& ids) override;
  void Attach(CAttachObjectCarrier* carrier, CMeshInstance* instance, int32_t joint, const uint8_t* record,
              size_t size) override;
  bool Serialize(std::vector<uint8_t>& out, const char* text, const CShadedMesh* markerMesh,
                 const COrientation& transform) override;

  // Each byte off + (on - off) x v, the product truncated, the sum held to
  // 0..255.
  static uint32_t BlendColor(uint32_t off, uint32_t on, float v);
  bool HasRecord() const { return m_HasRecord; }

 private:
  bool m_HasRecord = false;
  TriggerEventRef m_Ref;
  uint32_t m_TextureIndex = 0;
  float m_HalfWidth = 0.0f;
  float m_HalfHeight = 0.0f;
  float m_ForwardOffset = 0.0f;
  uint32_t m_OffColor = 0xFFFFFFFFu;
  uint32_t m_OnColor = 0xFFFFFFFFu;
  int32_t m_OrientType = kSpriteCameraFacing;
  CAttachObjectCarrier* m_Carrier = nullptr;
  CMeshInstance* m_Instance = nullptr;
  int32_t m_Joint = -1;
};
