#pragma once
// The scene's surroundings as the renderer reads them while a level or a 3D
// interface is drawn: its fog, its reflection maps and refraction material,
// its two wind layers and the game time the wave warp runs on. The level's
// environment (above this library) fills one in and hands it over with
// CD3DRasterizer::SetRenderEnvironment; null means no environment.

#include <cstdint>

#include "core/math/Orientation.h"

class CMaterial;
namespace plat::gfx {
class BaseTexture;
}

struct CRenderFog {
  bool m_On = false;
  // Constant fog ignores elevation.
  bool m_Constant = true;
  float m_Visibility = 100000.0f;
  float m_VisibilityReciprocal = 1.0f / 100000.0f;
  float m_OffsetCoefficient = 0.0f;
  float m_StartElevation = 0.0f;
  float m_EndElevation = 0.0f;
  float m_ElevationDensity = 0.0f;
};

// One wind layer: its frame and three strengths.
struct CRenderWindLayer {
  COrientation m_Frame;
  float m_U = 1.0f;
  float m_V = 1.0f;
  float m_W = 0.0f;
};

class CRenderEnvironment {
 public:
  CRenderEnvironment() { m_Wind[0].m_Frame.SetIdentity(), m_Wind[1].m_Frame.SetIdentity(); }
  virtual ~CRenderEnvironment() = default;

  // The reflection manager's cube map for an instance's reflection slot.
  virtual plat::gfx::BaseTexture* GetReflectionCube(int32_t /*slot*/) { return nullptr; }

  // Null: no fog state.
  const CRenderFog* m_Fog = nullptr;
  bool m_HasReflections = false;
  // The reflection manager's material for refracting parts.
  CMaterial* m_RefractionMaterial = nullptr;
  bool m_HasWind = false;
  CRenderWindLayer m_Wind[2];
  double m_GameTime = 0.0;

  bool IsFogOn() const { return m_Fog != nullptr && m_Fog->m_On; }
};
