#pragma once
// Brushes turn mouse strokes over a bitmap layer (layer points 0..1) into
// pixel changes. A stroke starts on a press inside the layer, paints each
// segment between successive points while the button is held and ends on the
// release. With a merge operation the stroke is painted into a scratch
// texture and merged against a copy of the layer taken at the stroke's start,
// so overlapping parts of one stroke do not add up.

#include <cstdint>
#include <memory>

class CBitmapLayerDescriptor;
class CTexture;
class CTextureMergeOp;
struct UIInputEvent;

// Set on an event whose x and y are a picked layer point.
inline constexpr uint8_t kInputLayerPoint = 0x80;

struct CBaseBrushProperties {
  virtual ~CBaseBrushProperties() = default;
  float radius = 0.5f;  // world units
  float strength = 1.0f;
  float colour[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  uint32_t packedColour = 0;  // 0xAARRGGBB, written by the bitmap editor
};

class CBaseBrush {
 public:
  CBaseBrush();
  virtual ~CBaseBrush();
  CBaseBrush(const CBaseBrush&) = delete;
  CBaseBrush& operator=(const CBaseBrush&) = delete;

  virtual void BeginStroke(CBitmapLayerDescriptor* layer);
  virtual void EndStroke(CBitmapLayerDescriptor* layer);
  virtual void SetStrokeFlag(int32_t flag) { m_StrokeFlag = flag; }
  virtual bool CanPaint(CBitmapLayerDescriptor* layer) const = 0;
  virtual bool HandleInput(CBitmapLayerDescriptor* layer, const UIInputEvent& event) = 0;
  virtual std::unique_ptr<CBaseBrushProperties> CreateProperties() const;

  void SetProperties(std::unique_ptr<CBaseBrushProperties> properties) { m_Properties = std::move(properties); }
  CBaseBrushProperties* GetProperties() const { return m_Properties.get(); }
  // Takes the merge operation; with release the stroke textures go too.
  void SetMergeOp(std::unique_ptr<CTextureMergeOp> op, bool release);
  CTextureMergeOp* GetMergeOp() const { return m_MergeOp.get(); }
  void ReleaseStrokeTextures();
  int32_t GetStrokeFlag() const { return m_StrokeFlag; }
  CTexture* GetBrushTexture() const { return m_BrushTexture; }
  CTexture* GetStrokeTexture() const { return m_StrokeTexture.get(); }
  CTexture* GetStrokeStartTexture() const { return m_StrokeStartTexture.get(); }

 protected:
  void StartStrokeTextures(CBitmapLayerDescriptor* layer);

 private:
  struct TextureDeleter {
    void operator()(CTexture* texture) const;
  };

  std::unique_ptr<CBaseBrushProperties> m_Properties;
  int32_t m_StrokeFlag = 0;
  CTexture* m_BrushTexture = nullptr;  // kept by the resource table
  std::unique_ptr<CTextureMergeOp> m_MergeOp;
  std::unique_ptr<CTexture, TextureDeleter> m_StrokeTexture;
  std::unique_ptr<CTexture, TextureDeleter> m_StrokeStartTexture;
};

// The stroke rule: press, moves and release, each segment handed to Apply.
class CFlowingBrush : public CBaseBrush {
 public:
  bool HandleInput(CBitmapLayerDescriptor* layer, const UIInputEvent& event) override;
  // Paints the segment from a to b (layer points).
  virtual void Apply(CBitmapLayerDescriptor* layer, const float a[2], const float b[2], float pressureA,
                     float pressureB) = 0;

 protected:
  float m_LastPoint[2] = {0.0f, 0.0f};
  float m_LastPressure = 1.0f;
};
