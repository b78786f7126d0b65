#pragma once
// The bitmap layers edited together, owned by the group, which saves them
// back as a set: each to its own level path (no prefix), as numbered pictures
// "<prefix>NN.tga" (pictures), or as one ".mob" bundle of textures (bundle).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CBitmapLayerDescriptor;

enum BitmapLayerGroupKind : uint32_t {
  kLayerGroupPictures = 1,
  kLayerGroupBundle = 2,
};

class CBitmapLayerGroup {
 public:
  CBitmapLayerGroup();
  virtual ~CBitmapLayerGroup();
  CBitmapLayerGroup(const CBitmapLayerGroup&) = delete;
  CBitmapLayerGroup& operator=(const CBitmapLayerGroup&) = delete;

  // Saves every layer; false when any save failed.
  virtual bool SaveCache();

  // Appends the layer (null entries are kept as gaps) and sets its group.
  void AddLayer(std::unique_ptr<CBitmapLayerDescriptor> layer);
  size_t GetNumLayers() const { return m_Layers.size(); }
  CBitmapLayerDescriptor* GetLayer(size_t index) const {
    return index < m_Layers.size() ? m_Layers[index].get() : nullptr;
  }

  const std::string& GetPrefix() const { return m_Prefix; }
  void SetPrefix(const std::string& prefix) { m_Prefix = prefix; }
  uint32_t GetKind() const { return m_Kind; }
  void SetKind(uint32_t kind) { m_Kind = kind; }
  // Writes the level's ground cache again; the level hands it over when it
  // keeps one ("ProceduralGroundCache").
  void SetGroundCacheWriter(std::function<void()> writer) { m_GroundCacheWriter = std::move(writer); }

 protected:
  bool SaveLayers();

 private:
  bool SavePictures();
  bool SaveBundle();

  std::vector<std::unique_ptr<CBitmapLayerDescriptor>> m_Layers;
  std::string m_Prefix;
  uint32_t m_Kind = kLayerGroupPictures;
  std::function<void()> m_GroundCacheWriter;
};
