/*
 * Draws groups of distant mesh instances as pictures on quads turned to the camera, with a box
 * tree over the instances to choose the groups. AddObject discards the tree, and the next Select
 * or UpdateAlphaCheck builds it or loads it from its cache. Select cuts the tree into at most one
 * node per section, renders new or dirty sections into their textures, and lists the nodes too
 * near for a picture. RenderNear then draws that list as meshes and RenderSections draws the
 * quads, so both rely on a Select before them. Moving or removing a member marks the section
 * showing it dirty.
 */
#include "render/effects/ImposterSet.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/diag/DebugLog.h"
#include "core/diag/Profiler.h"
#include "core/math/Camera.h"
#include "core/math/Intersection.h"
#include "core/spatial/BoundedObject.h"
#include "core/spatial/BoxHierarchy.h"
#include "core/spatial/SpacialQuery.h"
#include "platform/gfx/Types.h"
#include "render/device/RasterizerInterface.h"
#include "render/device/Texture.h"
#include "render/device/TextureBitmap.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/RenderContext.h"

namespace {

// Ties a profiler section to a C++ scope, so the early returns in Select and RenderSection still
// close it. The name is kept as a pointer and must outlive the scope; the callers here pass
// literals.
class CProfileScope {
 public:
  explicit CProfileScope(const char* name) : m_Name(name) { GetProfiler().BeginSection(name, 0x1004); }
  ~CProfileScope() { GetProfiler().EndSection(m_Name, 0x1004); }
  CProfileScope(const CProfileScope&) = delete;
  CProfileScope& operator=(const CProfileScope&) = delete;

 private:
  const char* m_Name;
};

// Leaves taller than this fade for the strategy camera's see-through check.
constexpr float kFadeHeight = 4.0f;

C3DVector BoxCentre(const CBox& box) {
  return (box.min + box.max) * 0.5f;
}

float LargestExtent(const CBox& box) {
  const C3DVector e = box.max - box.min;
  return std::max(e.x, std::max(e.y, e.z));
}

// Smallest power of two not below n, with its exponent in levels: 5 gives 8 and 3, while 0 and 1
// both give 1 and 0.
uint32_t SmallestPowerAtLeast(uint32_t n, uint32_t& levels) {
  uint32_t p = 1;
  levels = 0;
  while (p < n) {
    p <<= 1;
    ++levels;
  }
  return p;
}

}  // namespace

// The set is its own renderable source, which is why Init prepares it and RenderSections draws it
// by passing this.
CImposterSet::CImposterSet() {
  m_pSource = this;
}

// Instances are not owned. Setting their index back to -1 lets them join another set, since
// AddObject refuses an instance that has an index.
CImposterSet::~CImposterSet() {
  for (ImposterSection& section : m_Sections)
    if (section.texture != nullptr) section.texture->Release();
  for (ImposterObjectEntry& entry : m_Objects)
    if (entry.instance != nullptr) entry.instance->m_ImposterIndex = -1;
}

// Sizes everything from the section and quad counts, makes one texture and one material per
// section, and has the renderer prepare the set as a source. A texture that cannot be made is
// logged and set-up goes on.
CImposterSet* CImposterSet::Init(uint32_t sections, uint32_t quadsPerSection, uint32_t textureSize,
                                 float minDistance, float angleThreshold, const char* cachePath) {
  DebugPrintf("CImposterSet: Initializing - %d sections, %d quads!\n", int(sections), int(quadsPerSection));
  // A section's vertices are addressed with 16-bit indexes.
  const uint32_t quadLimit = sections != 0 ? 0xFFFFu / (4u * sections) : 0u;
  // With 32 sections the limit is 65535 / 128 = 511 quads, which makes 65408 vertices in all, so
  // the largest index GetSectionTriangle writes still fits 16 bits.
  if (quadsPerSection > quadLimit) {
    DebugPrintf("CImposterSet: %u quads per section exceed the index range, %u used\n", quadsPerSection,
                quadLimit);
    quadsPerSection = quadLimit;
  }
  m_SectionCount = sections;
  m_QuadsPerSection = quadsPerSection;
  m_TextureSize = textureSize;
  m_FrameCounter = 0;
  m_DrawOrder.assign(sections, 0);
  m_CachePath = cachePath != nullptr ? cachePath : "";
  m_MinDistance = minDistance;
  m_AngleThreshold = angleThreshold;

  CRasterizerInterface* renderer = GetRasterizer();
  m_Sections.clear();
  m_Sections.resize(sections);
  m_Materials.clear();
  // Candidate formats for the render target. The first five entries mix layouts with and without
  // alpha bits, and the whole list goes to the renderer for each section.
  const std::vector<uint32_t> formats{
      plat::gfx::ToU32(plat::gfx::Format::A8R8G8B8), plat::gfx::ToU32(plat::gfx::Format::A4R4G4B4),
      plat::gfx::ToU32(plat::gfx::Format::A1R5G5B5), plat::gfx::ToU32(plat::gfx::Format::X1R5G5B5),
      plat::gfx::ToU32(plat::gfx::Format::R5G6B5),   plat::gfx::ToU32(plat::gfx::Format::X8R8G8B8)};
  std::vector<uint32_t> pixels(size_t(textureSize) * textureSize, 0u);
  for (ImposterSection& section : m_Sections) {
    section.texture = std::make_unique<CTexture>();
    CTexture& texture = *section.texture;
    texture.Create(pixels.data(), 4, textureSize, textureSize, 0x00FF0000u, 0x0000FF00u, 0x000000FFu,
                   0xFF000000u, 0, "Imposter Texture", true);
    // Texels no tree covered keep alpha 0 (the clear colour's): an alpha
    // reference of 1 leaves them out, or each cell would show as a solid
    // rectangle of the clear colour.
    texture.SetFlags(0x100, 1, 50, false);
    const bool made =
        renderer != nullptr && texture.GetBitmap() != nullptr &&
        renderer->CreateCustomTextureOfFormats(texture.GetBitmap(), formats, textureSize, textureSize, 1,
                                               true, false, false, false, false) >= 0 &&
        texture.GetBitmap()->GetDeviceTexture() != nullptr;
    if (!made) DebugPrintf("CImposterSet: No Custom Texture!\n");
    texture.SetFlagWord((texture.GetFlags() & ~0x3C0001u) | 0x30000u);
    texture.UpdateDerivedFlags();
    auto material = std::make_unique<CMaterial>();
    material->SetTexture(&texture);
    material->m_Flags |= kMaterialSelfLit;
    m_Materials.push_back(std::move(material));
    section.texelSize = textureSize != 0 ? 1.0f / float(textureSize) : 0.0f;
    section.quads.reserve(quadsPerSection);
    // Reserves for the square grid LayoutCells will use at a full section, which is at least 2 by
    // 2 once there are two quads; 10 quads need a 4 by 4 grid.
    uint32_t g = 1;
    while (g * g < quadsPerSection) ++g;
    section.cells.reserve(size_t(std::max(g, 2u)) * std::max(g, 2u));
  }

  // Every section owns a fixed range of m_QuadsPerSection quads, used or not. GetSectionTriangle
  // counts on this when it works out a section's first vertex.
  m_VertexCount = sections * m_QuadsPerSection * 4;
  m_TriangleCount = sections * m_QuadsPerSection * 2;
  m_SourceFlags = kSourceDefaultPool;
  m_Bounds = CBox(C3DVector(-1, -1, -1), C3DVector(1, 1, 1));
  m_Centre.Set(0, 0, 0);
  m_Radius = (m_Bounds.max - m_Bounds.min).Length() * 0.5f;
  m_OriginRadius = m_Radius;
  if (m_TriangleCount != 0 && renderer != nullptr) {
    const std::vector<CRenderableSource*> sources{this};
    renderer->PrepareSources(sources);
  }
  m_FadeOpacity = 0.2f;
  m_FadeRate = 1.0f;

  // The cut lists never hold more nodes than the larger of the two limits, so reserving them here
  // spares Select from growing them during a frame.
  const size_t scratch = size_t(std::max(sections, m_QuadsPerSection)) + 2;
  m_Heap.reserve(scratch);
  m_Cut.reserve(scratch);
  m_SubCut.reserve(scratch);
  m_Reface.reserve(sections);
  m_Needing.reserve(sections);
  m_Refill.reserve(sections);
  return this;
}

// --- members

void CImposterSet::AddObject(CMeshInstance* instance) {
  if (instance == nullptr || instance->m_ImposterIndex != -1) return;
  instance->m_ImposterIndex = int32_t(m_Objects.size());
  m_Objects.push_back(ImposterObjectEntry{instance, kImposterNoIndex});
  Reset();
}

// Climbs from a node to the nearest ancestor, itself included, that holds a section: node 9 looks
// at 9, 4, 1 and 0. Gives kImposterNoIndex if even the root has none.
uint32_t CImposterSet::OwningSection(uint32_t node) const {
  for (;;) {
    if (m_Nodes[node].section != kImposterNone) return m_Nodes[node].section;
    if (node == 0) return kImposterNoIndex;
    node = (node - 1) / 2;
  }
}

// Empties the member's slot instead of erasing it, because the other instances hold indexes into
// m_Objects; CompactObjects closes the gaps at the next build. The tree stays, with the leaf made
// invalid and the boxes above it left as they were.
void CImposterSet::RemoveObject(CMeshInstance* instance) {
  if (instance == nullptr) return;
  const int32_t index = instance->m_ImposterIndex;
  if (index < 0 || size_t(index) >= m_Objects.size() || m_Objects[size_t(index)].instance != instance) return;
  instance->m_ImposterIndex = -1;
  ImposterObjectEntry& entry = m_Objects[size_t(index)];
  entry.instance = nullptr;
  if (entry.leaf == kImposterNoIndex || entry.leaf >= m_Nodes.size()) return;
  ImposterNode& leaf = m_Nodes[entry.leaf];
  // Tick reads node->object through these sets, so the leaf leaves both before its object is
  // cleared.
  m_Faded.erase(&leaf);
  m_FadingBack.erase(&leaf);
  leaf.object = nullptr;
  leaf.valid = 0;
  // A quad mark means the leaf lies under a rendered quad, so the picture still shows the removed
  // member until the section is rendered again.
  if (leaf.quad != kImposterNone) {
    const uint32_t s = OwningSection(entry.leaf);
    if (s < m_Sections.size()) m_Sections[s].dirty = 1;
  }
}

// Follows a member that has moved or changed its bounds, without rebuilding the tree. Which leaves
// share a parent stays as built, so far moves leave large, loose boxes. Does nothing while no tree
// stands, since the build reads fresh bounds anyway.
void CImposterSet::UpdateObject(CMeshInstance* instance) {
  if (instance == nullptr) return;
  const int32_t index = instance->m_ImposterIndex;
  if (index < 0 || size_t(index) >= m_Objects.size()) return;
  const uint32_t leaf = m_Objects[size_t(index)].leaf;
  if (leaf == kImposterNoIndex || leaf >= m_Nodes.size()) return;
  if (m_Nodes[leaf].quad != kImposterNone) {
    const uint32_t s = OwningSection(leaf);
    if (s < m_Sections.size()) m_Sections[s].dirty = 1;
  }
  CBox running;
  instance->GetBounds(running, true);
  m_Nodes[leaf].box = running;
  // Each ancestor becomes the union of its children's current boxes, so boxes can shrink as well
  // as grow. The value in running is always the box of the child just finished: leaf 9 refreshes
  // nodes 4, 1 and 0 in that order.
  for (uint32_t node = leaf; node != 0;) {
    node = (node - 1) / 2;
    for (uint32_t child : {2 * node + 1, 2 * node + 2})
      if (HasChild(node, child)) running.Union(m_Nodes[child].box);
    m_Nodes[node].box = running;
  }
}

// Drops the tree and everything that refers to its nodes, but keeps the members and the section
// textures.
void CImposterSet::Reset() {
  // Fades are undone first: the sets are the only record of which members were made transparent,
  // and their node pointers die with m_Nodes below.
  for (std::set<ImposterNode*>* fades : {&m_Faded, &m_FadingBack}) {
    for (ImposterNode* node : *fades)
      if (node->object != nullptr) node->object->SetOpacityRecursive(1.0f, true);
    fades->clear();
  }
  // Objects have leaves only in a built tree: a level adds its thousands
  // of plants one at a time, each add resetting, and only the first of
  // those resets need visit them.
  if (!m_Nodes.empty())
    for (ImposterObjectEntry& entry : m_Objects) entry.leaf = kImposterNoIndex;
  m_Nodes.clear();
  m_NearNodes.clear();
  for (ImposterSection& section : m_Sections) {
    section.node = kImposterNoIndex;
    section.quads.clear();
    section.cells.clear();
  }
  m_DrawOrderCount = 0;
}

// Closes the gaps left by RemoveObject and renumbers the instances. Build runs it before LoadCache
// because the cache is matched against the object count, and before the bounds are read because it
// leaves no null instance.
void CImposterSet::CompactObjects() {
  size_t kept = 0;
  for (const ImposterObjectEntry& entry : m_Objects) {
    if (entry.instance == nullptr) continue;
    entry.instance->m_ImposterIndex = int32_t(kept);
    m_Objects[kept++] = entry;
  }
  m_Objects.resize(kept);
}

// --- the tree

uint32_t CImposterSet::LeafColour(CMeshInstance* instance) const {
  // Averages the centre texel of the coarsest level of each texture, tinted by the instance
  // colour; a missing texture counts as white. Red bytes of 255 and 51 under a colour of 1 average
  // to about 153.
  const CShadedMesh* mesh = instance->m_pSourceMesh;
  float sum[3] = {0.0f, 0.0f, 0.0f};
  uint32_t slots = 0;
  if (mesh != nullptr) {
    for (uint32_t n = 0; n < mesh->GetTextureCount(); ++n) {
      CTexture* texture = mesh->GetTexture(n);
      uint32_t texel = 0xFFFFFFFFu;
      if (texture != nullptr) {
        const CTextureBitmap* bitmap = texture->GetBitmap();
        const uint32_t levels = bitmap != nullptr ? bitmap->GetDesc().m_LevelCount : 0;
        texture->SamplePixel(texel, 0.5f, 0.5f, levels > 0 ? int32_t(levels - 1) : 0);
      }
      sum[0] += float((texel >> 16) & 0xFF) / 255.0f * instance->m_Colour[0];
      sum[1] += float((texel >> 8) & 0xFF) / 255.0f * instance->m_Colour[1];
      sum[2] += float(texel & 0xFF) / 255.0f * instance->m_Colour[2];
      ++slots;
    }
  }
  if (slots == 0) {
    // A mesh without textures shows its instance colour.
    for (int c = 0; c < 3; ++c) sum[c] = instance->m_Colour[c];
    slots = 1;
  }
  // Alpha is always full. The cache loader takes a node with alpha 0 as one that stayed empty, so
  // a real node must not have it.
  uint32_t colour = 0xFF000000u;
  for (int c = 0; c < 3; ++c) {
    const float v = 255.0f * sum[c] / float(slots);
    const uint32_t byte = v >= 255.0f ? 255u : (v > 0.0f ? uint32_t(v) : 0u);
    colour |= byte << (16 - 8 * c);
  }
  return colour;
}

// Makes the tree as an array in which node i has children 2i + 1 and 2i + 2. A matching cache file
// replaces the work; otherwise the new tree is saved for the next load.
void CImposterSet::Build() {
  Reset();
  CompactObjects();
  if (m_Objects.empty()) return;
  DebugPrintf("CImposterSet: Setting up Imposters for %d Objects!\n", int(m_Objects.size()));
  if (LoadCache()) {
    DebugPrintf("ImposterSet: Loaded From File.\n");
    return;
  }
  DebugPrintf("ImposterSet: Building AABB BSP Tree...\n");
  const uint32_t n = uint32_t(m_Objects.size());
  std::vector<CBox> boxes(n);
  for (uint32_t i = 0; i < n; ++i) m_Objects[i].instance->GetBounds(boxes[i], true);
  std::vector<uint32_t> order(n);
  BuildBoxHierarchy(boxes.data(), n, order.data());

  uint32_t levels = 0;
  // Leaves start at the power of two minus one. Five objects give 8 - 1 = 7 inner nodes and leaves
  // 7 to 11; node 5 then has one child and node 6 none. A single object is both root and leaf.
  const uint32_t inner = SmallestPowerAtLeast(n, levels) - 1;
  m_Nodes.assign(size_t(n) + inner, ImposterNode{});
  for (uint32_t i = 0; i < n; ++i) {
    ImposterNode& leaf = m_Nodes[inner + i];
    // The hierarchy's order maps leaf position to object, so neighbouring leaves, which share
    // parents, come from the same part of it. The entry remembers its leaf for later moves and
    // removals.
    ImposterObjectEntry& entry = m_Objects[order[i]];
    leaf.box = boxes[order[i]];
    leaf.object = entry.instance;
    leaf.valid = 1;
    leaf.colour = LeafColour(entry.instance);
    entry.leaf = inner + i;
  }
  // Children have higher indexes than their parent, so counting down finishes both before the
  // parent reads them.
  for (uint32_t node = inner; node-- > 0;) {
    uint32_t count = 0;
    uint32_t sum[3] = {0, 0, 0};
    CBox box;
    for (uint32_t child : {2 * node + 1, 2 * node + 2}) {
      if (!HasChild(node, child)) continue;
      const ImposterNode& c = m_Nodes[child];
      if (count == 0)
        box = c.box;
      else
        box.Union(c.box);
      for (int k = 0; k < 3; ++k) sum[k] += (c.colour >> (16 - 8 * k)) & 0xFF;
      ++count;
    }
    // An inner node above no leaf stays invalid, like node 6 with five objects, and SelectCut and
    // GatherLeaves pass over such a node.
    if (count == 0) continue;
    ImposterNode& target = m_Nodes[node];
    target.box = box;
    target.valid = 1;
    // Each child weighs the same, however many members it covers; the division drops the fraction.
    target.colour = 0xFF000000u | ((sum[0] / count) << 16) | ((sum[1] / count) << 8) | (sum[2] / count);
  }
  DebugPrintf("ImposterSet: Done Building AABB BSP Tree.\n");
  if (!m_CachePath.empty()) DebugPrintf("ImposterSet: Saving to File.\n");
  SaveCache();
}

void CImposterSet::InvalidateAll() {
  for (ImposterSection& section : m_Sections) section.dirty = 1;
}

// --- choosing the cut

float CImposterSet::GetViewSize(const CCamera& camera, ImposterNode& node) const {
  const C3DVector centre = BoxCentre(node.box);
  const bool perspective = camera.m_Orthographic == 0;
  const C3DVector direction =
      perspective ? centre - camera.m_Orientation.position : camera.m_Orientation.rows[0];
  node.billboard.SetIdentity();
  node.billboard.position = centre;
  node.billboard.LookAt(centre + direction, true);
  node.box.SetFromInverseTransformedBox(node.localBox, node.billboard);
  const float e = LargestExtent(node.box);
  // Extent over the distance to the near side: 10 across at 105 away gives 10 / (105 - 5) = 0.1.
  // The floor of 0.01 covers a camera at or inside the box. An orthographic view has no distance
  // falloff and uses the extent itself.
  const float size = perspective ? e / std::max(direction.Length() - e * 0.5f, 0.01f) : e;
  // Leaves get a negative size so that they sort below every group that can still be split.
  return node.object != nullptr ? -size : size;
}

bool CImposterSet::IsVisible(const ImposterNode& node, CSpacialQuery* visibility) const {
  if (visibility == nullptr) return true;
  // The query tests whatever g_QueryBounds points to, so a temporary object carries the node's
  // box. Stored results are switched off as they would concern this temporary, and all three
  // globals are put back for the caller.
  CBoundedBase tested;
  tested.m_Bounds = node.box;
  CBoundedBase* const previous = g_QueryBounds;
  const bool store = g_QueryStoreResults, use = g_QueryUseStored;
  g_QueryStoreResults = g_QueryUseStored = false;
  g_QueryBounds = &tested;
  const bool visible = visibility->Evaluate();
  g_QueryBounds = previous;
  g_QueryStoreResults = store;
  g_QueryUseStored = use;
  return visible;
}

// Starts from one node and keeps replacing the largest-looking group with its children until the
// limit, the threshold or the leaves stop it. The result in out is ordered by size, groups before
// single members, and nodes too near go to m_NearNodes instead. A threshold of 0 turns that stop
// off.
float CImposterSet::SelectCut(uint32_t start, uint32_t limit, float threshold, CSpacialQuery* visibility,
                              const CCamera& camera, std::vector<ImposterNode*>& out) {
  out.clear();
  m_Heap.clear();
  if (start >= m_Nodes.size() || m_Nodes[start].valid == 0) return 0.0f;
  const auto less = [](const HeapEntry& a, const HeapEntry& b) { return a.size < b.size; };
  const bool perspective = camera.m_Orthographic == 0;
  const C3DVector eye = camera.m_Orientation.position;
  // Depth of the node's centre along its own line of sight; adding localBox.min.x or max.x gives
  // the front or the back of its box.
  const auto depthOf = [&](const ImposterNode& node) {
    return (node.billboard.position - eye).Dot(node.billboard.rows[0]);
  };
  ImposterNode* root = &m_Nodes[start];
  m_Heap.push_back({root, GetViewSize(camera, *root)});
  while (!m_Heap.empty()) {
    const HeapEntry top = m_Heap.front();
    // With leaf sizes negative, a leaf on top means no group is left to split.
    if (top.node->object != nullptr) break;
    if (threshold > 0.0f && top.size < threshold) break;
    const uint32_t index = GetNodeIndex(top.node);
    HeapEntry kept[2];
    uint32_t keptCount = 0;
    for (uint32_t child : {2 * index + 1, 2 * index + 2}) {
      if (!HasChild(index, child)) continue;
      ImposterNode& c = m_Nodes[child];
      if (!IsVisible(c, visibility)) continue;
      const float size = GetViewSize(camera, c);
      // A child that lies wholly within the minimum distance leaves the cut at once and takes no
      // place under the limit.
      if (perspective && depthOf(c) + c.localBox.max.x <= m_MinDistance) {
        m_NearNodes.push_back(&c);
        continue;
      }
      kept[keptCount++] = {&c, size};
    }
    // Splitting removes one node and adds the kept children: 8 nodes with 2 children become 9,
    // which a limit of 8 forbids. With one kept child the count stays the same, and with none the
    // node simply goes.
    if (m_Heap.size() + keptCount - 1 > limit) break;
    std::pop_heap(m_Heap.begin(), m_Heap.end(), less);
    m_Heap.pop_back();
    for (uint32_t k = 0; k < keptCount; ++k) {
      m_Heap.push_back(kept[k]);
      std::push_heap(m_Heap.begin(), m_Heap.end(), less);
    }
  }
  float largest = 0.0f;
  while (!m_Heap.empty()) {
    std::pop_heap(m_Heap.begin(), m_Heap.end(), less);
    const HeapEntry entry = m_Heap.back();
    m_Heap.pop_back();
    // A node that only reaches into the minimum distance goes too: at a minimum of 30, a box from
    // depth 25 to 40 passes the test above, and ends here if it was not split further.
    if (perspective && depthOf(*entry.node) + entry.node->localBox.min.x < m_MinDistance) {
      m_NearNodes.push_back(entry.node);
      continue;
    }
    out.push_back(entry.node);
    largest = std::max(largest, std::fabs(entry.size));
  }
  return largest;
}

// Cosine between the present line of sight to the section's node and the one stored at its last
// render or reface: 1 is no turn, 0 a right angle. Zero-length directions also give 0.
float CImposterSet::SectionViewCosine(uint32_t s, const CCamera& camera) const {
  const ImposterSection& section = m_Sections[s];
  const ImposterNode& node = m_Nodes[section.node];
  const C3DVector direction = camera.m_Orthographic == 0 ? BoxCentre(node.box) - camera.m_Orientation.position
                                                         : camera.m_Orientation.rows[0];
  const C3DVector& forward = section.storedFrame.rows[0];
  const float lengths = direction.Length() * forward.Length();
  return lengths > 0.0f ? direction.Dot(forward) / lengths : 0.0f;
}

// Compares depth along the camera's forward axis. The eye's own offset would be the same for every
// node and is left out.
void CImposterSet::SortNearestFirst(ImposterNode** first, ImposterNode** last, const CCamera& camera) const {
  const C3DVector axis = camera.m_Orientation.rows[0];
  std::sort(first, last, [&axis](const ImposterNode* a, const ImposterNode* b) {
    return BoxCentre(a->box).Dot(axis) < BoxCentre(b->box).Dot(axis);
  });
}

// Frees a section for another node. The marks are cleared through section.quads, so that list must
// be emptied last; otherwise moved members would go on looking for a section that no longer shows
// them.
void CImposterSet::ReleaseSection(uint32_t s) {
  ImposterSection& section = m_Sections[s];
  if (section.node < m_Nodes.size()) {
    m_Nodes[section.node].section = kImposterNone;
    m_Nodes[section.node].quad = kImposterNone;
  }
  section.node = kImposterNoIndex;
  for (ImposterNode* quad : section.quads) MarkQuads(GetNodeIndex(quad), kImposterNone);
  section.quads.clear();
  section.cells.clear();
}

// Writes the quad number, or none, onto a whole subtree, so that a leaf can tell directly whether
// a picture shows it. It uses the shared m_WalkStack and must not be called in the middle of
// another walk over it.
void CImposterSet::MarkQuads(uint32_t start, uint16_t quad) {
  m_WalkStack.clear();
  m_WalkStack.push_back(&m_Nodes[start]);
  while (!m_WalkStack.empty()) {
    ImposterNode* node = m_WalkStack.back();
    m_WalkStack.pop_back();
    node->quad = quad;
    const uint32_t index = GetNodeIndex(node);
    for (uint32_t child : {2 * index + 1, 2 * index + 2})
      if (HasChild(index, child)) m_WalkStack.push_back(&m_Nodes[child]);
  }
}

// The frame's main step: choose the nodes, give them sections, render or reface those, then write
// the buffers and the draw order. It works without a context too; quads and cells are then laid
// out but no texture is drawn.
void CImposterSet::Select(CRenderContext* context, const CCamera& camera, CSpacialQuery* visibility,
                          float time) {
  m_Refilled = m_Rendered = 0;
  if (m_Objects.empty() || m_SectionCount == 0) return;
  if (m_Nodes.empty()) Build();
  if (m_Nodes.empty()) return;
  m_Time = time;
  m_NearNodes.clear();
  {
    CProfileScope scope("ImposterSelect");
    SelectCut(0, m_SectionCount, 0.0f, visibility, camera, m_Cut);
    ++m_FrameCounter;
    m_Reface.clear();
    m_Needing.clear();
    for (ImposterNode* node : m_Cut) {
      if (node->section != kImposterNone && m_Sections[node->section].dirty == 0) {
        ImposterSection& section = m_Sections[node->section];
        // The stamp marks the section as used this frame. A dirty section gets none, so the loop
        // below releases it and its node takes a free section like a new one.
        section.frameStamp = m_FrameCounter;
        if (SectionViewCosine(node->section, camera) > m_AngleThreshold) m_Reface.push_back(node->section);
      } else {
        m_Needing.push_back(GetNodeIndex(node));
      }
    }
    for (uint32_t s = 0; s < m_SectionCount; ++s)
      if (m_Sections[s].node != kImposterNoIndex && m_Sections[s].frameStamp != m_FrameCounter)
        ReleaseSection(s);
    if (m_Reface.empty() && m_Needing.empty()) return;
    uint32_t next = 0;
    // There is always room: the cut holds at most m_SectionCount nodes and unstamped sections were
    // just released. Setting the section's node makes it count as taken when next moves on.
    for (uint32_t node : m_Needing) {
      while (next < m_SectionCount && m_Sections[next].node != kImposterNoIndex) ++next;
      if (next >= m_SectionCount) break;
      m_Nodes[node].section = uint16_t(next);
      m_Nodes[node].quad = kImposterNone;
      m_Sections[next].node = node;
      m_Sections[next].frameStamp = m_FrameCounter;
    }
  }
  CRasterizerInterface* renderer = context != nullptr ? context->GetRasterizer() : nullptr;
  m_Refill.clear();
  {
    CCamera saved;
    float savedViewport[6] = {0, 0, 0, 0, 0, 0};
    if (context != nullptr) {
      // RenderSection sets its own cameras and viewports on the context, so the caller's are kept
      // here and put back after the last section.
      saved = context->GetCamera();
      std::copy(context->m_Viewport, context->m_Viewport + 6, savedViewport);
    }
    for (uint32_t node : m_Needing) {
      if (m_Nodes[node].section == kImposterNone) continue;
      RenderSection(context, camera, node, m_Nodes[node].section);
      m_Refill.push_back(m_Nodes[node].section);
    }
    if (renderer != nullptr && !m_Needing.empty())
      renderer->SetTextureRenderTarget(nullptr, 0, 0xFFFFFFFFu, true);
    if (context != nullptr) context->SetCamera(saved, savedViewport);
  }
  {
    CProfileScope scope("ImposterBuffers");
    for (uint32_t s : m_Reface) {
      RefaceSection(s, camera);
      m_Refill.push_back(s);
    }
    // One write over the refilled sections' span: a write may have to wait
    // for the draws issued so far (the reflection views' imposters), and
    // the sections between them are written as they already are.
    if (renderer != nullptr && !m_Refill.empty()) {
      const auto [low, high] = std::minmax_element(m_Refill.begin(), m_Refill.end());
      renderer->UpdateSourceBuffer(this, *low, *high);
    }
    m_Refilled = uint32_t(m_Refill.size());
  }
  // Draw order: the used sections nearest first, then the free ones.
  m_Cut.clear();
  for (uint32_t s = 0; s < m_SectionCount; ++s)
    if (m_Sections[s].node != kImposterNoIndex) m_Cut.push_back(&m_Nodes[m_Sections[s].node]);
  const C3DVector axis =
      context != nullptr ? context->GetCamera().m_Orientation.rows[0] : camera.m_Orientation.rows[0];
  std::sort(m_Cut.begin(), m_Cut.end(), [&axis](const ImposterNode* a, const ImposterNode* b) {
    return BoxCentre(a->box).Dot(axis) < BoxCentre(b->box).Dot(axis);
  });
  // The node gives back its section number. With four sections of which 1 and 3 are used and 3 is
  // nearer, the order becomes 3, 1, 2, 0 and the count 2.
  m_DrawOrderCount = uint32_t(m_Cut.size());
  for (uint32_t i = 0; i < m_DrawOrderCount; ++i) m_DrawOrder[i] = m_Cut[i]->section;
  uint32_t back = m_SectionCount;
  for (uint32_t s = 0; s < m_SectionCount; ++s)
    if (m_Sections[s].node == kImposterNoIndex) m_DrawOrder[--back] = s;
}

// Splits a square texture into the smallest square grid that holds n cells, filled row by row. For
// 5 quads in 256 texels the grid is 3 by 3 with a step of 85.33, and cell 4 spans 85 to 170 both
// ways. Grid places beyond n stay default cells.
void CImposterSet::LayoutCells(uint32_t n, uint32_t size, std::vector<ImposterCell>& cells) {
  uint32_t g = 1;
  if (n > 1) {
    g = 2;
    while (g * g < n) ++g;
  }
  cells.assign(size_t(g) * g, ImposterCell{});
  const float step = float(size) / float(g);
  const int32_t last = int32_t(size) - 1;
  for (uint32_t i = 0; i < n; ++i) {
    ImposterCell& cell = cells[i];
    const uint32_t col = i % g, row = i / g;
    cell.x0 = int32_t(float(col) * step);
    cell.y0 = int32_t(float(row) * step);
    // The right and bottom cells are held to the last texel: a single cell over 256 texels would
    // otherwise end at 256.
    cell.x1 = std::min(int32_t(float(cell.x0) + step), last);
    cell.y1 = std::min(int32_t(float(cell.y0) + step), last);
  }
}

void CImposterSet::StoreViewFrame(ImposterSection& section, const ImposterNode& node,
                                  const CCamera& camera) const {
  section.storedFrame = node.billboard;
  if (camera.m_Orthographic == 0)
    section.storedFrame.position = camera.m_Orientation.position;
  else
    section.storedFrame.position = BoxCentre(node.box) - camera.m_Orientation.rows[0] * 100000.0f;
}

// Renders a node's subtree into its section's texture: a second cut picks the quads, each gets a
// grid cell, and the members below it are drawn there with a camera fitted to its box.
void CImposterSet::RenderSection(CRenderContext* context, const CCamera& camera, uint32_t nodeIndex,
                                 uint32_t s) {
  ImposterSection& section = m_Sections[s];
  ImposterNode& node = m_Nodes[nodeIndex];
  section.dirty = 0;
  section.renderTime = m_Time;
  StoreViewFrame(section, node, camera);
  {
    CProfileScope scope("ImposterSubSelect");
    // No visibility query here: the picture is kept for later frames, when members hidden now may
    // have come into view.
    SelectCut(nodeIndex, m_QuadsPerSection, 0.0f, nullptr, camera, m_SubCut);
    // Sorting must come before the quads are numbered, since a quad's position in the list also
    // picks its cell and its vertices.
    SortNearestFirst(m_SubCut.data(), m_SubCut.data() + m_SubCut.size(), camera);
    section.quads.assign(m_SubCut.begin(), m_SubCut.end());
    // The quads belong to the section from now on, drawn or not: a member
    // that moves under one makes the section dirty.
    for (size_t i = 0; i < section.quads.size(); ++i) MarkQuads(GetNodeIndex(section.quads[i]), uint16_t(i));
  }
  {
    CProfileScope scope("ImposterUVCoverage");
    LayoutCells(uint32_t(section.quads.size()), m_TextureSize, section.cells);
  }
  CProfileScope scope("ImposterTexture");
  ++m_Rendered;
  CRasterizerInterface* renderer = context != nullptr ? context->GetRasterizer() : nullptr;
  if (renderer == nullptr || section.texture == nullptr ||
      !renderer->SetTextureRenderTarget(section.texture.get(), 0, 0xFFFFFFFFu, true))
    return;
  const float size = float(m_TextureSize);
  const float whole[6] = {0.0f, 0.0f, 0.0f, size, size, 1.0f};
  context->SetCamera(context->GetCamera(), whole);
  if (!context->BeginScene(whole, renderer, true)) return;
  // The background is the node's average colour at three quarters, 200 becoming 150, with alpha
  // left at 0 so that the texture's alpha reference drops texels no member covered.
  uint32_t clear = 0;
  for (int c = 0; c < 3; ++c)
    clear |= uint32_t(float((node.colour >> (16 - 8 * c)) & 0xFF) * 0.75f) << (16 - 8 * c);
  context->Clear(true, true, clear);
  for (size_t i = 0; i < section.quads.size(); ++i) {
    ImposterNode& quad = *section.quads[i];
    const ImposterCell& cell = section.cells[i];
    const C3DVector e = quad.localBox.max - quad.localBox.min;
    CCamera view;
    view.m_Orientation = quad.billboard;
    // The camera stands on the front face of the box and looks through to the back. A box of 4
    // deep, 6 wide and 8 high gets a far plane of 4.001, a size of 6.001 and an aspect of about
    // 0.75; the small additions keep flat boxes from giving zero ranges or a division by zero.
    view.m_Orientation.position = quad.billboard.position + quad.billboard.rows[0] * quad.localBox.min.x;
    view.m_Near = 0.0f;
    view.m_Far = e.x + 0.001f;
    view.EnableOrthographic();
    view.SetOrthoSize(e.y + 0.001f);
    view.SetAspect(e.y / (e.z + 0.001f));
    const float viewport[6] = {float(cell.x0), float(cell.y0), 0.0f, float(cell.x1), float(cell.y1), 1.0f};
    context->SetCamera(view, viewport);
    m_WalkStack.clear();
    m_WalkStack.push_back(&quad);
    while (!m_WalkStack.empty()) {
      ImposterNode* walk = m_WalkStack.back();
      m_WalkStack.pop_back();
      if (walk->object != nullptr) {
        CProfileScope draw("ImposterDrawMesh");
        context->DrawMesh(walk->object);
      }
      const uint32_t index = GetNodeIndex(walk);
      for (uint32_t child : {2 * index + 1, 2 * index + 2})
        if (HasChild(index, child)) m_WalkStack.push_back(&m_Nodes[child]);
    }
    // Flushed once per cell, before the next one changes the camera and viewport.
    context->Flush();
  }
  context->EndScene();
}

// Turns the section's quads to the camera while the texture keeps its picture. Select must rewrite
// the vertex buffer afterwards, as the corners are computed from the billboards.
void CImposterSet::RefaceSection(uint32_t s, const CCamera& camera) {
  ImposterSection& section = m_Sections[s];
  StoreViewFrame(section, m_Nodes[section.node], camera);
  for (ImposterNode* quad : section.quads) GetViewSize(camera, *quad);
}

// --- drawing

void CImposterSet::GatherLeaves(ImposterNode* start, CSpacialQuery* visibility,
                                std::vector<CMeshInstance*>& out) {
  m_WalkStack.clear();
  m_WalkStack.push_back(start);
  while (!m_WalkStack.empty()) {
    ImposterNode* node = m_WalkStack.back();
    m_WalkStack.pop_back();
    if (node->valid == 0) continue;
    if (node->object != nullptr) out.push_back(node->object);
    const uint32_t index = GetNodeIndex(node);
    for (uint32_t child : {2 * index + 1, 2 * index + 2})
      if (HasChild(index, child) && IsVisible(m_Nodes[child], visibility))
        m_WalkStack.push_back(&m_Nodes[child]);
  }
}

// Draws as real meshes the members under the near nodes that the last Select collected, nearest
// first along the context camera's axis.
void CImposterSet::RenderNear(CRenderContext* context, CSpacialQuery* visibility) {
  if (context == nullptr) return;
  m_NearObjects.clear();
  if (m_SectionCount == 0) {
    // A set without sections (a level that asks for no imposter nodes)
    // still owns its members' drawing: every member is near.
    for (const ImposterObjectEntry& entry : m_Objects)
      if (entry.instance != nullptr) m_NearObjects.push_back(entry.instance);
  }
  for (ImposterNode* node : m_NearNodes) GatherLeaves(node, visibility, m_NearObjects);
  const C3DVector axis = context->GetCamera().m_Orientation.rows[0];
  std::sort(m_NearObjects.begin(), m_NearObjects.end(), [&axis](CMeshInstance* a, CMeshInstance* b) {
    return a->GetWorldTransform().position.Dot(axis) < b->GetWorldTransform().position.Dot(axis);
  });
  for (CMeshInstance* instance : m_NearObjects) context->DrawMesh(instance);
}

void CImposterSet::RenderSections(CRenderContext* context) {
  if (context != nullptr && m_DrawOrderCount != 0) context->DrawRenderableInstance(this, kDrawOpaqueNow);
}

// --- the strategy camera's see-through check

void CImposterSet::UpdateAlphaCheck(GenericIntersection& volume, float opacity, float rate) {
  if (m_Objects.empty() || m_SectionCount == 0) return;
  if (m_Nodes.empty()) Build();
  if (m_Nodes.empty()) return;
  m_FadeOpacity = opacity;
  m_FadeRate = rate;
  m_Gathered.clear();
  m_WalkStack.clear();
  if (m_Nodes[0].valid != 0) m_WalkStack.push_back(&m_Nodes[0]);
  while (!m_WalkStack.empty()) {
    ImposterNode* node = m_WalkStack.back();
    m_WalkStack.pop_back();
    if (!volume.TestBox(node->box)) continue;
    if (node->object != nullptr) {
      // Only single members are gathered, and only if taller than kFadeHeight; low plants stay
      // opaque inside the volume.
      if (node->box.max.z - node->box.min.z > kFadeHeight) m_Gathered.push_back(node);
      continue;
    }
    const uint32_t index = GetNodeIndex(node);
    for (uint32_t child : {2 * index + 1, 2 * index + 2})
      if (HasChild(index, child)) m_WalkStack.push_back(&m_Nodes[child]);
  }
  // Sorted by address only to allow the binary search below.
  std::sort(m_Gathered.begin(), m_Gathered.end());
  for (auto it = m_Faded.begin(); it != m_Faded.end();) {
    if (!std::binary_search(m_Gathered.begin(), m_Gathered.end(), *it)) {
      m_FadingBack.insert(*it);
      it = m_Faded.erase(it);
    } else {
      ++it;
    }
  }
  // A node is in one fade set at a time: entering the volume again halfway through fading back
  // turns the fade round from its present opacity.
  for (ImposterNode* node : m_Gathered) {
    m_Faded.insert(node);
    m_FadingBack.erase(node);
  }
}

// Moves opacities by rate times seconds. At rate 1, a floor of 0.2 and steps of 0.25 s, a gathered
// member goes 1, 0.75, 0.5, 0.25, 0.2 and stays there until UpdateAlphaCheck releases it. One
// fading back leaves its set on the tick after it reaches 1.
void CImposterSet::Tick(float seconds) {
  for (auto it = m_FadingBack.begin(); it != m_FadingBack.end();) {
    ImposterNode* node = *it;
    CMeshInstance* object = node->object;
    if (object != nullptr && object->GetOpacity() < 1.0f) {
      object->SetOpacityRecursive(std::min(1.0f, object->GetOpacity() + seconds * m_FadeRate), true);
      node->fading = 1;
      ++it;
    } else {
      node->fading = 0;
      it = m_FadingBack.erase(it);
    }
  }
  for (auto it = m_Faded.begin(); it != m_Faded.end();) {
    ImposterNode* node = *it;
    CMeshInstance* object = node->object;
    if (object != nullptr) {
      object->SetOpacityRecursive(std::max(m_FadeOpacity, object->GetOpacity() - seconds * m_FadeRate), true);
      node->fading = 1;
      ++it;
    } else {
      node->fading = 0;
      it = m_Faded.erase(it);
    }
  }
}

// --- the quads' vertices

uint32_t CImposterSet::GetSectionFaceCount(uint32_t s) const {
  return s < m_Sections.size() ? 2 * uint32_t(m_Sections[s].quads.size()) : 0;
}

uint32_t CImposterSet::GetSectionVertexCount(uint32_t s) const {
  return s < m_Sections.size() ? 4 * uint32_t(m_Sections[s].quads.size()) : 0;
}

// Two triangles share a quad's four vertices. With 100 quads per section, triangle 3 of section 1
// starts at (100 + 1) * 4 = 404 and uses 404, 406 and 407.
void CImposterSet::GetSectionTriangle(uint32_t s, uint32_t t, uint16_t* out3) const {
  const uint32_t b = (s * m_QuadsPerSection + t / 2) * 4;
  out3[0] = uint16_t(b);
  out3[1] = uint16_t((t & 1) == 0 ? b + 1 : b + 2);
  out3[2] = uint16_t((t & 1) == 0 ? b + 2 : b + 3);
}

void CImposterSet::GetVertexPosition(uint32_t s, uint32_t v, C3DVector* out) const {
  *out = C3DVector();
  if (s >= m_Sections.size() || v / 4 >= m_Sections[s].quads.size()) return;
  const ImposterNode& node = *m_Sections[s].quads[v / 4];
  const uint32_t k = v % 4;
  const CBox& local = node.localBox;
  const C3DVector d = local.max - local.min;
  // Depth of the quad within its box: the middle for a single member, nearer the front for a
  // group.
  const float f = node.object != nullptr ? 0.5f : 0.15f;
  // Corners 0 to 3 run (max y, min z), (max y, max z), (min y, max z), (min y, min z).
  // GetVertexChannel must keep the same order, or the pictures would appear turned or mirrored.
  const float a = k <= 1 ? 1.0f : 0.0f;
  const float b = (k == 1 || k == 2) ? 1.0f : 0.0f;
  *out = node.billboard.TransformPoint(
      C3DVector(local.min.x + d.x * f, local.min.y + d.y * a, local.min.z + d.z * b));
}

void CImposterSet::GetVertexNormal(uint32_t s, uint32_t v, C3DVector* out) const {
  *out = C3DVector(0, 0, 1);
  if (s >= m_Sections.size() || v / 4 >= m_Sections[s].quads.size()) return;
  *out = m_Sections[s].quads[v / 4]->billboard.rows[0] * -1.0f;
}

// Vertices are plain white, and texture coordinates come from the quad's cell. A vertex beyond the
// cells still answers true, with coordinates of 0; channels other than these two answer false.
bool CImposterSet::GetVertexChannel(uint32_t s, uint32_t v, uint32_t channel, void* out) const {
  if (channel == kChannelColour) {
    *static_cast<uint32_t*>(out) = 0xFFFFFFFFu;
    return true;
  }
  if (channel != kChannelTexture0) return false;
  float* uv = static_cast<float*>(out);
  uv[0] = uv[1] = 0.0f;
  if (s >= m_Sections.size() || v / 4 >= m_Sections[s].cells.size()) return true;
  const ImposterSection& section = m_Sections[s];
  const ImposterCell& cell = section.cells[v / 4];
  const uint32_t k = v % 4;
  // Half a texel is added to aim at texel centres: x0 = 85 in a 256 texture gives 85.5 / 256,
  // about 0.334.
  uv[0] = (float(k <= 1 ? cell.x0 : cell.x1) + 0.5f) * section.texelSize;
  uv[1] = (float((k == 0 || k == 3) ? cell.y1 : cell.y0) + 0.5f) * section.texelSize;
  return true;
}

CTexture* CImposterSet::GetTexture(uint32_t s) const {
  return s < m_Sections.size() ? m_Sections[s].texture.get() : nullptr;
}

bool CImposterSet::GetSectionBounds(uint32_t s, CBox& out) const {
  // A free section has no node and so no bounds.
  if (s >= m_Sections.size() || m_Sections[s].node >= m_Nodes.size()) return false;
  const CBox& box = m_Nodes[m_Sections[s].node].box;
  // A quad turned towards the camera reaches at most half its box's
  // diagonal from its centre, which lies in the section's box.
  const C3DVector half = (box.max - box.min) * 0.5f;
  const float reach = half.Length();
  out = CBox(box.min - C3DVector(reach, reach, reach), box.max + C3DVector(reach, reach, reach));
  return true;
}
