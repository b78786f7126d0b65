#pragma once
// The environment a scene is drawn in, as the renderer reads it: its fog
// state, its reflection manager (cube maps and the refraction material), its
// wind controller's two layers and the game time the wave warp runs on. The
// scene's CEnvironmentContext (a level, a 3D interface scene) implements it
// above this library; the render context hands the current one to the
// renderer's SetEnvironment whenever it changes, so the renderer always reads
// the very environment the level installed. Null means no environment.

#include <cstdint>

#include "core/math/Orientation.h"
#include "render/device/FogState.h"

class CMaterial;
namespace plat::gfx {
class BaseTexture;
}

// One wind layer: its frame and three strengths (amplitude, inverse
// amplitude, weight).
struct CRenderWindLayer {
  CRenderWindLayer() { m_Frame.SetIdentity(); }
  COrientation m_Frame;
  float m_U = 1.0f;
  float m_V = 1.0f;
  float m_W = 0.0f;
};

class CRenderEnvironment {
 public:
  virtual ~CRenderEnvironment() = default;

  // Null without a fog state.
  virtual const CFogState* GetEnvironmentFog() const = 0;
  virtual bool HasReflectionManager() const = 0;
  // The reflection manager's cube map for an instance's reflection slot.
  virtual plat::gfx::BaseTexture* GetReflectionCube(int32_t slot) = 0;
  // The reflection manager's material for refracting parts.
  virtual CMaterial* GetRefractionMaterial() = 0;
  virtual bool HasWindController() const = 0;
  // Layer 0 or 1 of the wind controller; the defaults without one.
  virtual CRenderWindLayer GetWindLayer(int32_t index) const = 0;
  // The game world's total game time in seconds.
  virtual double GetGameTime() const = 0;

  // The fog state when it is on, else null.
  const CFogState* GetActiveFog() const {
    const CFogState* fog = GetEnvironmentFog();
    return fog != nullptr && fog->m_Enabled != 0 ? fog : nullptr;
  }
};
