#pragma once
// The ground shadow of the static objects for one shadow-casting light over
// the terrain. The terrain makes one per such light and keeps it for the
// level; it remembers its grid, its light and its two sizes. Drawing the
// objects' shadow quads into it is the shadow code's work, which is not
// here yet: updating and drawing do nothing.

#include <cstdint>

class CGroundDrawInterface;
class CLight;
class CPatchChild;
class CRenderContext;
class CRenderablePatchGrid;

class CShadowImposter {
 public:
  CShadowImposter(CRenderablePatchGrid* grid, CLight* light, int32_t quadSize, int32_t textureSize)
      : m_Grid(grid), m_Light(light), m_QuadSize(quadSize), m_TextureSize(textureSize) {}

  void Update(CRenderContext*) {}
  void DrawForPatch(CPatchChild*, CRenderContext*) {}
  // A static object's shadow quads join or leave the imposter.
  void AddObjectQuads(CGroundDrawInterface*) {}
  void RemoveObjectQuads(CGroundDrawInterface*) {}

  CRenderablePatchGrid* GetGrid() const { return m_Grid; }
  CLight* GetLight() const { return m_Light; }
  int32_t GetQuadSize() const { return m_QuadSize; }
  int32_t GetTextureSize() const { return m_TextureSize; }

 private:
  CRenderablePatchGrid* m_Grid;
  CLight* m_Light;
  int32_t m_QuadSize;
  int32_t m_TextureSize;
};
