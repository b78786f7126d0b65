#pragma once
// One paintable bitmap layer of the terrain: a texture with a placement over
// the world (a transform from world into layer coordinates 0..1 and its
// inverse), a name for the editor, and the operations a brush stroke drives:
// merging a stroke into the texture, applying a painted rectangle to the
// terrain at once, and saving the layer back to the level's files.

#include <cstdint>
#include <string>
#include <vector>

#include "core/math/Orientation.h"

class CBitmapEditorInterface;
class CBitmapLayerGroup;
class CTexture;
class CTextureMergeOp;

// A rectangle of layer pixels, x0 <= x < x1 and y0 <= y < y1.
struct BitmapPixelRect {
  int32_t x0 = 0;
  int32_t y0 = 0;
  int32_t x1 = 0;
  int32_t y1 = 0;
  bool IsEmpty() const { return x1 <= x0 || y1 <= y0; }
};

// The 32-bit ARGB texels of a texture's first level, or null when it holds
// no texels in memory in that form.
uint32_t* TexturePixels32(CTexture* texture, int32_t& width, int32_t& height);
// Marks a texture's pixels changed: the device copy is made again from them.
void MarkTexturePixelsChanged(CTexture* texture);
// The box of the terrain's ground (the patches' control points, without the
// plants standing on them); an empty box without patches.
class CBox;
class CRenderablePatchGrid;
CBox TerrainGroundBox(const CRenderablePatchGrid& grid);

class CBitmapLayerDescriptor {
 public:
  CBitmapLayerDescriptor();
  virtual ~CBitmapLayerDescriptor();
  CBitmapLayerDescriptor(const CBitmapLayerDescriptor&) = delete;
  CBitmapLayerDescriptor& operator=(const CBitmapLayerDescriptor&) = delete;

  // Writes the layer to the path (texture-file form here; the terrain's
  // layers write Targa pictures). Null or empty: the layer's own level path.
  virtual bool Save(const char* path);
  // Appends the texture in the texture-file compression kind given, when the
  // layer has content.
  virtual bool WriteTexture(std::vector<uint8_t>& out, int32_t kind);
  virtual bool HasContent() const { return true; }
  virtual void BeginEdit() {}
  virtual void EndEdit() {}
  // Brings the terrain up to date with the painted rectangle.
  virtual void ApplyRegion(const BitmapPixelRect& rect) { (void)rect; }
  // The layer becomes the editor's current one: it fills the palette and
  // chooses the controls.
  virtual void ActivateInEditor(CBitmapEditorInterface* editor) { (void)editor; }

  // Every pixel of the rectangle (clipped to the three textures) of dest
  // becomes op.Merge(stroke pixel, stroke-start pixel, weight); false without
  // a texture or its pixels.
  bool CopyRegion(const CTextureMergeOp& op, const BitmapPixelRect& rect, CTexture* stroke,
                  CTexture* strokeStart, CTexture* dest, float weight);
  // The colour (red, green, blue, alpha 0..1) of the texel under a layer
  // point; all 0 without a texture.
  void PointToPixel(float out[4], float x, float y) const;

  // Releases an owned old texture, takes the new one and its size where the
  // layer has none; the new texture's texels stay in memory after uploads.
  void SetTexture(CTexture* texture, bool owned);
  CTexture* GetTexture() const { return m_Texture; }
  bool OwnsTexture() const { return m_OwnsTexture; }

  void SetLayerToWorld(const COrientation& layerToWorld, bool setInverse);
  void SetWorldToLayer(const COrientation& worldToLayer, bool setInverse);
  const COrientation& GetLayerToWorld() const { return m_LayerToWorld; }
  const COrientation& GetWorldToLayer() const { return m_WorldToLayer; }
  // True once the layer is placed over the terrain.
  bool IsOverTerrain() const { return m_OverTerrain; }

  CBitmapLayerGroup* GetGroup() const { return m_Group; }
  void SetGroup(CBitmapLayerGroup* group) { m_Group = group; }
  const std::string& GetName() const { return m_Name; }
  void SetName(const std::string& name) { m_Name = name; }
  int32_t GetWidth() const { return m_Width; }
  int32_t GetHeight() const { return m_Height; }
  void SetSize(int32_t width, int32_t height) {
    m_Width = width;
    m_Height = height;
  }

 protected:
  // Writes the texture as an uncompressed Targa picture (beside, then
  // renamed); reports a file that cannot be created.
  bool SaveTargaTo(const std::string& path);
  void ReleaseTexture();

 private:
  COrientation m_LayerToWorld;
  COrientation m_WorldToLayer;
  bool m_OverTerrain = false;
  CBitmapLayerGroup* m_Group = nullptr;
  CTexture* m_Texture = nullptr;
  bool m_OwnsTexture = false;
  std::string m_Name;
  int32_t m_Width = -1;
  int32_t m_Height = -1;
};
