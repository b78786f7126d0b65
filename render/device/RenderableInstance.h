#pragma once
// A placed drawing of a renderable source as the renderer reads it: the
// source, the world transform, colour and opacity, the light state and the
// per-part choices of material, lightmap and texture transform. Mesh
// instances, terrain and imposters derive from it.
//
// The class lives with the renderer because the renderer's shaders read it.
// The scene node part (parent, local transform, control operations) belongs
// to the scene library's node; here it is reduced to the world transform the
// node keeps up to date, reached through GetWorldTransform.

#include <cstdint>
#include <vector>

#include "core/math/Orientation.h"

class CLight;
class CMaterial;
class CRenderableSource;
class CTexture;

class CRenderableInstance {
 public:
  CRenderableInstance() { m_WorldTransform.SetIdentity(); }
  CRenderableInstance(const CRenderableInstance&) = delete;
  CRenderableInstance& operator=(const CRenderableInstance&) = delete;
  virtual ~CRenderableInstance() = default;

  // The node's name; null for unnamed nodes.
  virtual const char* GetName() const { return nullptr; }
  virtual void OnOpacityChanged() {}
  // Appends the lights that reach the instance.
  virtual void CollectLights(std::vector<CLight*>* /*lights*/) {}
  virtual bool IsSectionDrawn(uint32_t /*section*/, uint32_t /*frame*/) const { return true; }
  virtual CTexture* GetSectionTexture(uint32_t /*section*/) const { return nullptr; }
  virtual CTexture* GetSectionLightmap(uint32_t /*section*/) const { return nullptr; }
  virtual const COrientation* GetSectionTextureTransform(uint32_t /*section*/) const { return nullptr; }

  // What the renderer hands a shader with each part: the part's material.
  virtual CMaterial* GetSectionMaterial(uint32_t /*section*/) const { return nullptr; }
  // The world transform, brought up to date first.
  virtual const COrientation& GetWorldTransform() { return m_WorldTransform; }
  virtual float GetOpacity() const { return m_Colour[3]; }
  // The skinning transform of a skeleton joint, brought up to date first;
  // null for a joint the instance does not have.
  virtual const COrientation* GetJointSkinningTransform(int32_t /*joint*/) { return nullptr; }

  bool IsWorldMirrored() { return GetWorldTransform().CheckHandedness(); }
  // One step of the instance's random state, once for every draw.
  void NextRandom() { m_RandomState = m_RandomState * 1664525u + 1013904223u; }

  COrientation m_WorldTransform;
  CRenderableSource* m_pSource = nullptr;  // not owned
  int32_t m_ImposterIndex = -1;
  // The instance's slot in the reflection manager's cube maps.
  int32_t m_ReflectionSlot = -1;
  void* m_pSkeletonNodes = nullptr;
  // Read by the lighting code; the scale also sizes the wave warp.
  float m_Scale = 1.0f;
  uint32_t m_LightWord = 0;
  CTexture* m_pShadowTexture = nullptr;
  // The depth of the instance's projected shadow, in shadow radii.
  float m_ShadowDepthFactor = 1.5f;
  uint32_t m_bCastsShadow = 1;
  float m_Colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float m_FadeFactor = 1.0f;
  float m_RequestedOpacity = 1.0f;
  // The cached light state; null when the instance takes no lights.
  void* m_pLightState = nullptr;
  uint8_t m_bHidden = 0;
  uint8_t m_bLocalLights = 1;
  uint32_t m_RandomState = 0;
  // Changed whenever what a shader sends per instance must be sent again.
  uint32_t m_ChangeStamp = 0;
};
