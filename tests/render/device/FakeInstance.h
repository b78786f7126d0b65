/*
 * Answers the renderer's questions about an instance from plain containers that a test fills, and
 * logs the calls a shader receives while drawing. A section beyond the end of its vector gets
 * null, so a test sets only the entries it needs. The raw pointers are not owned and must outlive
 * the drawing.
 */
#pragma once
// An instance with settable lights, per-part materials, lightmaps, texture
// transforms and skeleton joints, and a shader that counts its hooks.

#include <map>
#include <vector>

#include "FakeSource.h"
#include "render/device/Material.h"
#include "render/device/RenderableInstance.h"

class CFakeInstance : public CRenderableInstance {
 public:
  explicit CFakeInstance(CRenderableSource* source = nullptr) { m_pSource = source; }

  // Appends, so lights already in the list are kept.
  void CollectLights(std::vector<CLight*>* lights) override {
    lights->insert(lights->end(), m_Lights.begin(), m_Lights.end());
  }
  CMaterial* GetSectionMaterial(uint32_t section) const override {
    return section < m_Materials.size() ? m_Materials[section] : nullptr;
  }
  CTexture* GetSectionLightmap(uint32_t section) const override {
    return section < m_Lightmaps.size() ? m_Lightmaps[section] : nullptr;
  }
  const COrientation* GetSectionTextureTransform(uint32_t section) const override {
    return section < m_TextureTransforms.size() ? m_TextureTransforms[section] : nullptr;
  }
  // The result points into m_Joints; a map keeps its entries in place when others are added, so it
  // stays valid until that joint is removed.
  const COrientation* GetJointSkinningTransform(int32_t joint) override {
    auto found = m_Joints.find(joint);
    return found != m_Joints.end() ? &found->second : nullptr;
  }

  std::vector<CLight*> m_Lights;
  std::vector<CMaterial*> m_Materials;
  std::vector<CTexture*> m_Lightmaps;
  std::vector<const COrientation*> m_TextureTransforms;
  std::map<int32_t, COrientation> m_Joints;
};

// Draws from a buffer kind and records each per-instance and per-part call.
class CCountingShader : public CKindShader {
 public:
  using CKindShader::CKindShader;
  void SetInstance(CRenderableInstance* instance) override { m_Instances.push_back(instance); }
  void SetPart(CRenderableInstance*, int32_t part, CMaterial* material) override {
    m_Parts.push_back(part);
    m_Materials.push_back(material);
  }
  std::vector<CRenderableInstance*> m_Instances;
  // Grows in step with m_Materials: the same index in both belongs to the same SetPart call.
  std::vector<int32_t> m_Parts;
  std::vector<CMaterial*> m_Materials;
};
