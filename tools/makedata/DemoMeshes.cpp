// The demo world's meshes, written through the mesh code's own writer:
// trees and brush with level-of-detail steps, the structures (helipad, house,
// fire station; the command post and the camp of the game's structure types)
// with their marker joints, the site mesh that places the first three in
// the clearing as the level's terrain mesh, the sky dome, the shadow texture
// and the unit meshes with the animation sequences the unit actions play.
//
// The meshes are plain coloured shapes: each face has one colour, saved as a
// small texture of that colour (PaintFaceColours). The shapes below are described counter-clockwise seen from
// outside (the sky dome's from inside); faces are stored the other way round,
// clockwise seen from their front, which is the side the renderer draws (it
// culls triangles that run counter-clockwise on the screen). Sequences are a
// table of frame ranges over one key track per animated node, stored as the
// payload of a sequence-table joint (type 63).

#include "tools/makedata/DemoMeshes.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/math/3DVector.h"
#include "core/math/Orientation.h"
#include "render/device/KeyTrack.h"
#include "render/device/Texture.h"
#include "render/scene/AnimSequenceTable.h"
#include "render/scene/LevelJoints.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/SceneLight.h"
#include "render/scene/ShadedMesh.h"
#include "render/scene/SkinData.h"
#include "render/scene/UnitDirectionTable.h"
#include "tools/makedata/DemoWorld.h"

namespace vnmake {

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
// Texture flag: the texture's faces take no vertex lighting.
constexpr uint32_t kTakesNoVertexLight = 0x200;

// Triangles with a colour per face and, for skinned meshes, a bone per vertex.
struct Shape {
  std::vector<C3DVector> positions;
  std::vector<uint16_t> bones;
  struct Face {
    uint16_t v[3];
    uint32_t colour;
  };
  std::vector<Face> faces;
  uint16_t bone = 0;  // the bone of the vertices added next

  uint16_t Vertex(const C3DVector& p) {
    positions.push_back(p);
    bones.push_back(bone);
    return uint16_t(positions.size() - 1);
  }
  // Corners given counter-clockwise seen from the front, stored clockwise.
  void Triangle(uint16_t a, uint16_t b, uint16_t c, uint32_t colour) { faces.push_back({{a, c, b}, colour}); }
  // A quad of corners counter-clockwise seen from its front.
  void Quad(const C3DVector& a, const C3DVector& b, const C3DVector& c, const C3DVector& d, uint32_t colour) {
    const uint16_t i = Vertex(a), j = Vertex(b), k = Vertex(c), l = Vertex(d);
    Triangle(i, j, k, colour);
    Triangle(i, k, l, colour);
  }
  void Box(const C3DVector& lo, const C3DVector& hi, uint32_t colour, uint32_t top) {
    const float x0 = lo.x, y0 = lo.y, z0 = lo.z, x1 = hi.x, y1 = hi.y, z1 = hi.z;
    Quad({x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}, top);
    Quad({x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0}, colour);
    Quad({x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}, colour);
    Quad({x1, y1, z0}, {x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}, colour);
    Quad({x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}, colour);
    Quad({x0, y1, z0}, {x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, colour);
  }
  // A cone (top radius 0) or cylinder along z from base, with sides facets.
  void Frustum(const C3DVector& base, float bottomRadius, float topRadius, float height, int sides,
               uint32_t colour, bool caps) {
    for (int s = 0; s < sides; ++s) {
      const float a0 = 2.0f * kPi * float(s) / float(sides), a1 = 2.0f * kPi * float(s + 1) / float(sides);
      const C3DVector d0(std::cos(a0), std::sin(a0), 0.0f), d1(std::cos(a1), std::sin(a1), 0.0f);
      const C3DVector b0 = base + d0 * bottomRadius, b1 = base + d1 * bottomRadius;
      const C3DVector top = base + C3DVector(0.0f, 0.0f, height);
      if (topRadius <= 0.0f) {
        Triangle(Vertex(b0), Vertex(b1), Vertex(top), colour);
      } else {
        Quad(b0, b1, top + d1 * topRadius, top + d0 * topRadius, colour);
        if (caps) Triangle(Vertex(top), Vertex(top + d0 * topRadius), Vertex(top + d1 * topRadius), colour);
      }
      if (caps) Triangle(Vertex(base), Vertex(b1), Vertex(b0), colour);
    }
  }
  // A rounded lump: a sphere of rings x sides facets squashed to the radii.
  void Lump(const C3DVector& centre, float radius, float height, int rings, int sides, uint32_t colour,
            uint32_t seed) {
    const auto point = [&](int ring, int side) {
      const float polar = kPi * float(ring) / float(rings), azimuth = 2.0f * kPi * float(side) / float(sides);
      // A little unevenness so that crowns are not perfect balls.
      const float wobble =
          ring == 0 || ring == rings
              ? 1.0f
              : 0.85f + 0.3f * float(HashCoordinates(ring, side % sides, seed) % 100u) / 100.0f;
      return centre + C3DVector(std::sin(polar) * std::cos(azimuth) * radius * wobble,
                                std::sin(polar) * std::sin(azimuth) * radius * wobble,
                                std::cos(polar) * height);
    };
    for (int r = 0; r < rings; ++r) {
      for (int s = 0; s < sides; ++s) {
        const C3DVector a = point(r, s), b = point(r + 1, s), c = point(r + 1, s + 1), d = point(r, s + 1);
        if (r == 0) {
          Triangle(Vertex(a), Vertex(b), Vertex(c), colour);
        } else if (r == rings - 1) {
          Triangle(Vertex(a), Vertex(b), Vertex(d), colour);
        } else {
          Quad(a, b, c, d, colour);
        }
      }
    }
  }
  void Append(const Shape& other, const COrientation& place) {
    const uint16_t base = uint16_t(positions.size());
    for (size_t i = 0; i < other.positions.size(); ++i) {
      positions.push_back(place.TransformPoint(other.positions[i]));
      bones.push_back(other.bones[i]);
    }
    for (const Face& f : other.faces)
      faces.push_back(
          {{uint16_t(f.v[0] + base), uint16_t(f.v[1] + base), uint16_t(f.v[2] + base)}, f.colour});
  }
};

uint32_t Shade(uint32_t colour, float factor) {
  const auto channel = [&](int shift) { return int(float((colour >> shift) & 0xFF) * factor); };
  return PackColour(channel(16), channel(8), channel(0), int(colour >> 24));
}

// A mesh node of the shape: positions, faces with corner colours, one texture
// coordinate, face normals, vertex normals, bounds.
void FillNode(CShadedMesh& mesh, const char* name, const Shape& shape) {
  const uint32_t V = uint32_t(shape.positions.size()), F = uint32_t(shape.faces.size());
  mesh.Init(name, V, F, 0, 0, 1, 1);
  mesh.m_AllPositions = shape.positions;
  std::vector<C3DVector> vertexNormals(V);
  mesh.m_AllFaceNormals.resize(F);
  for (uint32_t f = 0; f < F; ++f) {
    const Shape::Face& face = shape.faces[f];
    for (int c = 0; c < 3; ++c) {
      mesh.m_FaceIndices[f].m_Vertices[c] = face.v[c];
      mesh.m_Faces[f].m_Corners[c].m_TexCoord = 0;
      mesh.m_Faces[f].m_Corners[c].m_Colour = face.colour;
    }
    // A face clockwise seen from its front faces out along (c - a) x (b - a).
    const C3DVector& a = shape.positions[face.v[0]];
    C3DVector n = CrossProduct(shape.positions[face.v[2]] - a, shape.positions[face.v[1]] - a);
    const float length = n.Length();
    n = length > 0.0f ? n * (1.0f / length) : C3DVector(0.0f, 0.0f, 1.0f);
    mesh.m_AllFaceNormals[f] = n;
    for (uint16_t v : face.v) vertexNormals[v] = vertexNormals[v] + n;
  }
  mesh.m_Flags |= meshflags::kVertexNormals;
  mesh.m_AllVertexNormalCodes.resize(V);
  for (uint32_t v = 0; v < V; ++v) mesh.m_AllVertexNormalCodes[v] = EncodeNormal(vertexNormals[v]);
  mesh.UpdateBounds();
}

// The renderer takes a mesh's colours from its textures: a face's corner
// colour only seeds the light cache that vertex lighting (or the buffers'
// shaders) replace with light x tint. So every colour the tree's faces
// carry becomes a small texture of that one colour in the root's table,
// each face names its colour's texture, and the corners turn white. One
// colour per texture keeps it exact through block compression and mip
// levels. A self-lit tree (the sky) shows the colours without lighting.
// Colours listed in mirrors get their texture an environment strength: the
// faces of that colour reflect the level's cube map.
struct MirrorColour {
  uint32_t colour;
  float strength;
};

// The physics material (its index in the material table) that the faces of
// a colour stand on; the texture's flag word carries it in its top byte.
struct ColourMaterial {
  uint32_t colour;
  uint32_t material;
};

void PaintFaceColours(std::vector<std::unique_ptr<CShadedMesh>>& nodes, bool selfLit,
                      const std::vector<MirrorColour>& mirrors = {},
                      const std::vector<ColourMaterial>& materials = {}) {
  std::vector<uint32_t> colours;
  for (const auto& node : nodes) {
    for (uint32_t f = 0; f < node->m_FaceCount; ++f) {
      MeshFace& face = node->m_Faces[f];
      const uint32_t colour = face.m_Corners[0].m_Colour;
      const auto found = std::find(colours.begin(), colours.end(), colour);
      face.m_Material = uint32_t(found - colours.begin());
      if (found == colours.end()) colours.push_back(colour);
      for (MeshCorner& corner : face.m_Corners) corner.m_Colour = 0xFFFFFFFFu;
    }
  }
  CShadedMesh& root = *nodes.front();
  const auto count = uint32_t(colours.size());
  root.m_NumTextures = root.m_MaterialCount = count;
  root.m_Textures.assign(count, nullptr);
  root.m_DrawTextures.assign(count, nullptr);
  for (uint32_t i = 0; i < count; ++i) {
    constexpr uint32_t kSide = 8;
    const std::vector<uint32_t> texels(kSide * kSide, colours[i] | 0xFF000000u);
    auto texture = std::make_unique<CTexture>();
    const std::string name = std::string(root.m_Name) + "_colour" + std::to_string(i);
    texture->Create(texels.data(), 4, kSide, kSide, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, 0, name.c_str(),
                    true);
    texture->SetFlags(0, 0, 0, false);
    if (selfLit) texture->SetFlagWord(texture->GetFlags() | kTakesNoVertexLight);
    for (const MirrorColour& mirror : mirrors)
      if ((mirror.colour | 0xFF000000u) == (colours[i] | 0xFF000000u)) texture->SetEnvironmentValue(mirror.strength);
    for (const ColourMaterial& material : materials)
      if ((material.colour | 0xFF000000u) == (colours[i] | 0xFF000000u))
        texture->SetFlagWord((texture->GetFlags() & 0x00FFFFFFu) | (material.material << 24));
    root.SetTexture(i, texture.release());
  }
  root.CopyTexturesToMaterials();
}

// A mesh tree: node 0 is the root, the others hang on its joints.
struct MeshTree {
  std::vector<std::unique_ptr<CShadedMesh>> nodes;
  bool selfLit = false;
  std::vector<MirrorColour> mirrors;
  std::vector<ColourMaterial> materials;

  CShadedMesh& Root() { return *nodes.front(); }
  CShadedMesh& AddRoot(const char* name, const Shape& shape) {
    nodes.push_back(std::make_unique<CShadedMesh>());
    FillNode(*nodes.back(), name, shape);
    return *nodes.back();
  }
  void AddChild(const char* name, const Shape& shape, uint32_t joint) { AddChildTo(Root(), name, shape, joint); }
  // A node hung on a joint of any node of the tree (screens nest their
  // containers so).
  CShadedMesh& AddChildTo(CShadedMesh& parent, const char* name, const Shape& shape, uint32_t joint) {
    nodes.push_back(std::make_unique<CShadedMesh>());
    CShadedMesh& child = *nodes.back();
    FillNode(child, name, shape);
    child.m_Parent = &parent;
    child.m_Root = &Root();
    parent.m_Children.push_back(&child);
    parent.m_ChildJoints.push_back(joint);
    return child;
  }
  bool Save(const std::string& path) {
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    PaintFaceColours(nodes, selfLit, mirrors, materials);
    if (!Root().Save(path.c_str())) return false;
    // Sound triggers of an earlier run would add their joints at this load
    // and be saved with the mesh: the side files are written after the
    // meshes, by their own generator.
    for (const char* side : {"sndt", "snds"})
      std::filesystem::remove(path.substr(0, path.size() - 4) + side, error);
    // What a load would complete (light normals, coverage, vertex-buffer
    // sections) is done once here, so that the game loads the file as it is.
    CShadedMesh loaded;
    if (!loaded.Load(path.c_str(), nullptr, 0, false, false, false)) return false;
    // The load builds the root's sections only; the other nodes (detail
    // steps, attached parts) carry theirs in the file as an exporter writes
    // them, or they would draw through the render context's own vertex
    // pipeline every frame instead of from vertex buffers.
    std::vector<CShadedMesh*> pending(loaded.m_Children.begin(), loaded.m_Children.end());
    while (!pending.empty()) {
      CShadedMesh* node = pending.back();
      pending.pop_back();
      if (node == nullptr) continue;
      pending.insert(pending.end(), node->m_Children.begin(), node->m_Children.end());
      if (node->m_FaceCount != 0 && !node->m_SectionTable)
        node->OptimizeForVertexBuffers(node->m_FaceCount, false, C3DVector(FLT_MAX, FLT_MAX, FLT_MAX), 12);
    }
    return loaded.Save(path.c_str());
  }
};

uint32_t AddNamedJoint(CShadedMesh& mesh, const C3DVector& position, const std::string& text,
                       int32_t bone = -1) {
  return mesh.AddJoint(kIdentity, position, kJointNamed, uint32_t(text.size() + 1), text.c_str(), false,
                       bone);
}

// A marker box (type 50003): the box in the joint's frame, then its name.
void AddMarkerBox(CShadedMesh& mesh, const C3DVector& position, const C3DVector& lo, const C3DVector& hi,
                  const std::string& name) {
  std::vector<uint8_t> payload(24);
  const float box[6] = {lo.x, lo.y, lo.z, hi.x, hi.y, hi.z};
  std::memcpy(payload.data(), box, sizeof(box));
  payload.insert(payload.end(), name.begin(), name.end());
  payload.push_back(0);
  mesh.AddJoint(kIdentity, position, kJointBox, uint32_t(payload.size()), payload.data(), false, -1);
}

// --- trees and brush ---

struct PlantLook {
  const char* name;
  float height;
  float crownRadius;
  uint32_t trunk, crown;
  int kind;  // 0 conifer, 1 broadleaf, 2 brush
};

constexpr PlantLook kPlants[] = {
    {"pine", 14.0f, 3.2f, 0xFF5A4230u, 0xFF2E5A2Cu, 0}, {"fir", 20.0f, 3.8f, 0xFF4E3A2Au, 0xFF24482Au, 0},
    {"oak", 11.0f, 4.5f, 0xFF60483Au, 0xFF3E6A30u, 1},  {"birch", 12.0f, 2.6f, 0xFFD8D4C8u, 0xFF6A9640u, 1},
    {"brush", 1.6f, 1.4f, 0xFF5A4A36u, 0xFF5C7436u, 2}, {"scrub", 1.1f, 1.0f, 0xFF6A5A40u, 0xFF84844Au, 2},
};

// The plant at a detail step: 0 full, 1 coarser, 2 coarsest.
Shape BuildPlant(const PlantLook& look, int step, uint32_t seed) {
  Shape shape;
  const int sides = step == 0 ? 8 : (step == 1 ? 5 : 3);
  const float trunkRadius = look.kind == 2 ? 0.08f : look.height * 0.025f;
  if (look.kind != 2)
    shape.Frustum(C3DVector(), trunkRadius, trunkRadius * 0.6f, look.height * 0.45f, sides, look.trunk,
                  false);
  if (look.kind == 0) {
    // Stacked cones, darker below.
    const int tiers = step == 2 ? 1 : 3;
    for (int t = 0; t < tiers; ++t) {
      const float share = float(t) / float(tiers);
      const float base = look.height * (0.25f + 0.22f * float(t) * (3.0f / float(tiers)));
      const float radius = look.crownRadius * (1.0f - 0.55f * share);
      const float height = look.height - base;
      shape.Frustum(C3DVector(0.0f, 0.0f, base), radius, 0.0f, tiers == 1 ? height : height * 0.7f, sides,
                    Shade(look.crown, 0.8f + 0.2f * share), true);
    }
  } else if (look.kind == 1) {
    const int rings = step == 0 ? 5 : (step == 1 ? 3 : 2);
    shape.Lump(C3DVector(0.0f, 0.0f, look.height * 0.62f), look.crownRadius, look.height * 0.38f, rings,
               sides, look.crown, seed);
  } else {
    const int lumps = step == 0 ? 3 : 1;
    for (int l = 0; l < lumps; ++l) {
      const float angle = 2.0f * kPi * float(l) / 3.0f;
      const C3DVector at =
          lumps == 1 ? C3DVector()
                     : C3DVector(std::cos(angle), std::sin(angle), 0.0f) * (look.crownRadius * 0.4f);
      shape.Lump(at + C3DVector(0.0f, 0.0f, look.height * 0.45f),
                 look.crownRadius * (lumps == 1 ? 1.0f : 0.7f), look.height * 0.5f, step == 0 ? 3 : 2, sides,
                 Shade(look.crown, 0.9f + 0.1f * float(l)), seed + uint32_t(l));
    }
  }
  return shape;
}

bool WritePlants(const std::string& dataFolder) {
  bool ok = true;
  uint32_t seed = 500;
  for (const PlantLook& look : kPlants) {
    MeshTree tree;
    CShadedMesh& root = tree.AddRoot(look.name, BuildPlant(look, 0, seed));
    for (int step = 1; step <= 2; ++step) {
      const float size = kLodStepSizes[step - 1];
      const uint32_t joint =
          root.AddJoint(kIdentity, C3DVector(), kJointLodStep, sizeof(size), &size, false, -1);
      const std::string name = std::string(look.name) + "_LOD" + std::to_string(step);
      tree.AddChild(name.c_str(), BuildPlant(look, step, seed), joint);
    }
    ++seed;
    ok = tree.Save(dataFolder + "/objects/plants/" + look.name + ".mesh") && ok;
  }
  return ok;
}

// --- structures ---

// Joint type of a glow marker (a halo the level draws at the joint).
constexpr uint32_t kGlowMarkerJointType = 50000;

struct StructureMesh {
  Shape shape;
  std::vector<std::pair<C3DVector, std::string>> spots;
  // Glow markers: where a halo hangs and its marker text.
  std::vector<std::pair<C3DVector, std::string>> glows;
  struct Box {
    C3DVector lo, hi;
    std::string name;
  };
  std::vector<Box> boxes;
  // Culling shapes (mesh-shape joints): a convex point set and its role,
  // "region", "portal" or "occluder".
  struct CullShape {
    std::vector<C3DVector> points;
    std::string role;
  };
  std::vector<CullShape> cullShapes;
};

std::vector<C3DVector> BoxPoints(const C3DVector& lo, const C3DVector& hi) {
  std::vector<C3DVector> out;
  for (int mask = 0; mask < 8; ++mask)
    out.emplace_back((mask & 1) ? hi.x : lo.x, (mask & 2) ? hi.y : lo.y, (mask & 4) ? hi.z : lo.z);
  return out;
}

// A mesh-shape joint (type 50007): {u32 1000, u16 vertex count, u16 vertex
// offset, u16 triangle count, u16 triangle offset, u16 0, u16 index offset},
// the property text, then the vertices in the joint's frame. The culling
// shapes carry no triangles.
void AddMeshShape(CShadedMesh& mesh, const C3DVector& position, const std::vector<C3DVector>& points,
                  const std::string& text) {
  std::vector<uint8_t> payload(16, 0);
  payload.insert(payload.end(), text.begin(), text.end());
  payload.push_back(0);
  while (payload.size() % 4 != 0) payload.push_back(0);
  const uint32_t version = 1000;
  const uint16_t head[6] = {uint16_t(points.size()), uint16_t(payload.size()), 0, 0, 0, 0};
  std::memcpy(payload.data(), &version, 4);
  std::memcpy(payload.data() + 4, head, sizeof(head));
  for (const C3DVector& p : points) {
    const float xyz[3] = {p.x, p.y, p.z};
    const auto* bytes = reinterpret_cast<const uint8_t*>(xyz);
    payload.insert(payload.end(), bytes, bytes + sizeof(xyz));
  }
  const uint16_t end = uint16_t(payload.size());
  std::memcpy(payload.data() + 10, &end, 2);
  std::memcpy(payload.data() + 14, &end, 2);
  mesh.AddJoint(kIdentity, position, kJointMeshShape, uint32_t(payload.size()), payload.data(), false, -1);
}

StructureMesh BuildHelipad() {
  StructureMesh s;
  const uint32_t pad = 0xFF6E6E6Cu, paint = 0xFFE8E8E0u;
  s.shape.Box(C3DVector(-7.0f, -7.0f, 0.0f), C3DVector(7.0f, 7.0f, 0.3f), pad, pad);
  // The painted H, a hair above the pad.
  s.shape.Quad({-2.5f, -3.0f, 0.32f}, {-1.5f, -3.0f, 0.32f}, {-1.5f, 3.0f, 0.32f}, {-2.5f, 3.0f, 0.32f},
               paint);
  s.shape.Quad({1.5f, -3.0f, 0.32f}, {2.5f, -3.0f, 0.32f}, {2.5f, 3.0f, 0.32f}, {1.5f, 3.0f, 0.32f}, paint);
  s.shape.Quad({-1.5f, -0.5f, 0.32f}, {1.5f, -0.5f, 0.32f}, {1.5f, 0.5f, 0.32f}, {-1.5f, 0.5f, 0.32f}, paint);
  s.spots = {{{0.0f, 0.0f, 0.3f}, "HeliSpot01"},
             {{0.0f, 0.0f, 0.3f}, "HelicopterHealPoint01"},
             {{-8.5f, 0.0f, 0.0f}, "BuildPoint01"},
             {{8.5f, 0.0f, 0.0f}, "BuildPoint02"},
             {{0.0f, -8.5f, 0.0f}, "GridEntrance01"}};
  s.boxes = {{{-7.0f, -7.0f, 0.0f}, {7.0f, 7.0f, 0.3f}, "footprint01"}};
  return s;
}

// The heavy helicopter's base: a wider pad with its landing and recovery
// spot in the middle.
StructureMesh BuildChinookBase() {
  StructureMesh s;
  const uint32_t pad = 0xFF5E5E5Cu, paint = 0xFFE8D040u;
  s.shape.Box(C3DVector(-10.0f, -10.0f, 0.0f), C3DVector(10.0f, 10.0f, 0.3f), pad, pad);
  // A painted ring, a hair above the pad.
  for (int k = 0; k < 12; ++k) {
    const float a0 = 2.0f * kPi * float(k) / 12.0f, a1 = 2.0f * kPi * float(k + 1) / 12.0f;
    const auto at = [](float a, float r) { return C3DVector(r * std::cos(a), r * std::sin(a), 0.32f); };
    s.shape.Quad(at(a0, 6.0f), at(a0, 7.0f), at(a1, 7.0f), at(a1, 6.0f), paint);
  }
  s.spots = {{{0.0f, 0.0f, 0.3f}, "HeliSpot01"},
             {{0.0f, 0.0f, 0.3f}, "HelicopterHealPoint01"},
             {{-11.5f, 0.0f, 0.0f}, "BuildPoint01"},
             {{11.5f, 0.0f, 0.0f}, "BuildPoint02"},
             {{0.0f, -11.5f, 0.0f}, "GridEntrance01"}};
  s.boxes = {{{-10.0f, -10.0f, 0.0f}, {10.0f, 10.0f, 0.3f}, "footprint01"}};
  return s;
}

// A gabled roof over the box lo..hi (ridge along x).
void Roof(Shape& shape, const C3DVector& lo, const C3DVector& hi, float rise, uint32_t colour) {
  const float midY = (lo.y + hi.y) * 0.5f, z = hi.z;
  const C3DVector a(lo.x, lo.y, z), b(hi.x, lo.y, z), c(hi.x, hi.y, z), d(lo.x, hi.y, z);
  const C3DVector r0(lo.x, midY, z + rise), r1(hi.x, midY, z + rise);
  shape.Quad(a, b, r1, r0, colour);
  shape.Quad(c, d, r0, r1, Shade(colour, 0.85f));
  shape.Triangle(shape.Vertex(b), shape.Vertex(c), shape.Vertex(r1), colour);
  shape.Triangle(shape.Vertex(d), shape.Vertex(a), shape.Vertex(r0), colour);
}

StructureMesh BuildHouse() {
  StructureMesh s;
  const C3DVector lo(-4.5f, -3.5f, 0.0f), hi(4.5f, 3.5f, 3.0f);
  s.shape.Box(lo, hi, 0xFFD8C8A0u, 0xFFD8C8A0u);
  Roof(s.shape, C3DVector(-4.9f, -3.9f, 0.0f), C3DVector(4.9f, 3.9f, 3.0f), 2.2f, 0xFF8A3A2Au);
  // Door and windows, a hair in front of the walls.
  s.shape.Quad({-0.6f, -3.52f, 0.0f}, {0.6f, -3.52f, 0.0f}, {0.6f, -3.52f, 2.1f}, {-0.6f, -3.52f, 2.1f},
               0xFF5A3A22u);
  for (float x : {-3.0f, 2.0f})
    s.shape.Quad({x, -3.52f, 1.1f}, {x + 1.0f, -3.52f, 1.1f}, {x + 1.0f, -3.52f, 2.1f}, {x, -3.52f, 2.1f},
                 0xFF3A4A5Au);
  s.spots = {{{0.0f, -5.0f, 0.0f}, "GridEntrance01"}};
  s.boxes = {{{-4.5f, -3.5f, 0.0f}, {4.5f, 3.5f, 5.2f}, "unwalkable01"},
             {{-5.5f, -4.5f, 0.0f}, {5.5f, 4.5f, 0.5f}, "footprint01"}};
  // The house as a region: the walls and a ridge kept under the roof, so
  // that it hides nothing the house itself does not. The door opens it.
  std::vector<C3DVector> house = BoxPoints(lo, hi);
  house.emplace_back(-4.5f, 0.0f, 5.0f);
  house.emplace_back(4.5f, 0.0f, 5.0f);
  s.cullShapes = {{house, "region house"},
                  {BoxPoints({-0.6f, -3.8f, 0.05f}, {0.6f, -3.2f, 2.1f}), "portal front door"}};
  return s;
}

StructureMesh BuildFireStation() {
  StructureMesh s;
  const uint32_t wall = 0xFFB8402Eu, trim = 0xFFE0D8C8u;
  s.shape.Box(C3DVector(-8.0f, -5.0f, 0.0f), C3DVector(8.0f, 5.0f, 5.0f), wall, 0xFF6A6A6Au);
  // The tower for drying hoses.
  s.shape.Box(C3DVector(5.0f, 2.0f, 5.0f), C3DVector(7.5f, 4.5f, 11.0f), wall, 0xFF6A6A6Au);
  // Three bay doors on the front.
  for (int d = 0; d < 3; ++d) {
    const float x = -7.0f + 4.5f * float(d);
    s.shape.Quad({x, -5.02f, 0.0f}, {x + 3.6f, -5.02f, 0.0f}, {x + 3.6f, -5.02f, 3.8f}, {x, -5.02f, 3.8f},
                 trim);
  }
  // Apron in front of the doors.
  s.shape.Box(C3DVector(-8.0f, -14.0f, 0.0f), C3DVector(8.0f, -5.0f, 0.1f), 0xFF8A8A86u, 0xFF8A8A86u);
  s.spots = {{{-5.2f, -10.0f, 0.1f}, "StartPoint01"},      {{-5.2f, -10.0f, 0.1f}, "ParkingSpot01"},
             {{-0.7f, -10.0f, 0.1f}, "ParkingSpot02"},     {{3.8f, -10.0f, 0.1f}, "ParkingSpot03"},
             {{3.8f, -10.0f, 0.1f}, "VehicleHealPoint01"}, {{-3.0f, -6.0f, 0.0f}, "HealPoint01"},
             {{-10.0f, 0.0f, 0.0f}, "BuildPoint01"},       {{10.0f, 0.0f, 0.0f}, "BuildPoint02"},
             {{0.0f, -15.0f, 0.0f}, "GridEntrance01"}};
  s.boxes = {{{-8.0f, -5.0f, 0.0f}, {8.0f, 5.0f, 11.0f}, "unwalkable01"},
             {{-9.0f, -14.0f, 0.0f}, {9.0f, 6.0f, 0.5f}, "footprint01"}};
  // The lamp over the middle bay door.
  s.glows = {{{0.0f, -5.4f, 4.4f}, "glow=glow.tga\r\nfov=2.5\r\nsize=0.3\r\nRGBA=255,225,160,255"}};
  // The hall's walls block the view: an occluder a hair inside them.
  s.cullShapes = {{BoxPoints({-7.9f, -4.9f, 0.05f}, {7.9f, 4.9f, 4.9f}), "occluder hall"}};
  return s;
}

// The command centre's area (the corners its posts stand in) and its bays:
// four for helipads (14 x 14) and, last, one for the Chinook base (20 x 20).
const C3DVector kCommandAreaMin(-38.0f, -44.0f, 0.0f);
const C3DVector kCommandAreaMax(38.0f, 8.0f, 0.5f);
const C3DVector kCommandBays[] = {{-26.0f, -18.0f, 0.0f},
                                  {-10.0f, -18.0f, 0.0f},
                                  {-26.0f, -34.0f, 0.0f},
                                  {-10.0f, -34.0f, 0.0f},
                                  {22.0f, -28.0f, 0.0f}};

// The command centre: an incident command post (an office trailer with a
// mast) in a yard where bought units start and recover, with four pads'
// bays and a heavy pad's bay beside it. Its footprint is the trailer and
// two corner posts: the rectangle they span is the centre's area, inside
// which the helipads and the Chinook base are placed (onto the bays'
// parking spots) without touching the trailer's own cells.
StructureMesh BuildCommandCenter() {
  StructureMesh s;
  const uint32_t wall = 0xFFE4E0D0u, roof = 0xFF7A7A78u, yard = 0xFF9A968Eu, bay = 0xFFB8B4AAu;
  s.shape.Box(C3DVector(-7.0f, -12.0f, 0.0f), C3DVector(7.0f, -3.0f, 0.1f), yard, yard);
  s.shape.Box(C3DVector(-5.0f, -3.0f, 0.0f), C3DVector(5.0f, 3.0f, 3.2f), wall, roof);
  s.shape.Quad({-0.6f, -3.02f, 0.0f}, {0.6f, -3.02f, 0.0f}, {0.6f, -3.02f, 2.1f}, {-0.6f, -3.02f, 2.1f},
               0xFF3A5A8Au);
  // The radio mast.
  s.shape.Frustum(C3DVector(4.0f, 2.0f, 3.2f), 0.12f, 0.05f, 6.0f, 4, 0xFFB0B0B0u, false);
  // The bays' corner marks, a hair above the ground.
  for (const C3DVector& centre : kCommandBays) {
    for (int corner = 0; corner < 4; ++corner) {
      const float x = centre.x + (corner & 1 ? 7.0f : -7.0f), y = centre.y + (corner & 2 ? 7.0f : -7.0f);
      s.shape.Quad({x - 0.5f, y - 0.5f, 0.05f}, {x + 0.5f, y - 0.5f, 0.05f}, {x + 0.5f, y + 0.5f, 0.05f},
                   {x - 0.5f, y + 0.5f, 0.05f}, bay);
    }
  }
  // The area's two corner posts, with orange flags.
  for (const C3DVector& post : {kCommandAreaMin, kCommandAreaMax}) {
    const C3DVector at(post.x + (post.x < 0.0f ? 0.5f : -0.5f), post.y + (post.y < 0.0f ? 0.5f : -0.5f),
                       0.0f);
    s.shape.Box(at + C3DVector(-0.15f, -0.15f, 0.0f), at + C3DVector(0.15f, 0.15f, 1.8f), 0xFFD0D0C8u,
                0xFFD0D0C8u);
    s.shape.Quad(at + C3DVector(0.0f, 0.0f, 1.3f), at + C3DVector(0.8f, 0.0f, 1.3f),
                 at + C3DVector(0.8f, 0.0f, 1.75f), at + C3DVector(0.0f, 0.0f, 1.75f), 0xFFF07020u);
  }
  s.spots = {{{-4.0f, -8.0f, 0.1f}, "StartPoint01"},  {{4.0f, -8.0f, 0.1f}, "VehicleHealPoint01"},
             {{-2.0f, -4.5f, 0.1f}, "HealPoint01"},   {{2.0f, -4.5f, 0.1f}, "HealPoint02"},
             {{-9.0f, 0.0f, 0.0f}, "BuildPoint01"},   {{9.0f, 0.0f, 0.0f}, "BuildPoint02"},
             {{0.0f, -13.5f, 0.0f}, "GridEntrance01"}};
  for (size_t i = 0; i < std::size(kCommandBays) - 1; ++i) {
    char name[32];
    std::snprintf(name, sizeof(name), "ParkingSpot%02d", int(i + 1));
    s.spots.push_back({kCommandBays[i] + C3DVector(0.0f, 0.0f, 0.1f), name});
  }
  s.spots.push_back(
      {kCommandBays[std::size(kCommandBays) - 1] + C3DVector(0.0f, 0.0f, 0.1f), "ChinookParkingSpot01"});
  s.boxes = {
      {{-5.0f, -3.0f, 0.0f}, {5.0f, 3.0f, 3.2f}, "unwalkable01"},
      {{-6.0f, -4.0f, 0.0f}, {6.0f, 4.0f, 0.5f}, "footprint01"},
      {kCommandAreaMin, kCommandAreaMin + C3DVector(1.0f, 1.0f, 0.5f), "footprint02"},
      {C3DVector(kCommandAreaMax.x - 1.0f, kCommandAreaMax.y - 1.0f, 0.0f), kCommandAreaMax, "footprint03"}};
  return s;
}

// The remote camp: two tents where crews rest away from the base.
StructureMesh BuildCamp() {
  StructureMesh s;
  // Ridge tents: gabled roofs standing on the ground.
  Roof(s.shape, C3DVector(-5.0f, -1.5f, 0.0f), C3DVector(-1.0f, 1.5f, 0.0f), 2.2f, 0xFFC8A040u);
  Roof(s.shape, C3DVector(1.0f, -1.5f, 0.0f), C3DVector(5.0f, 1.5f, 0.0f), 2.2f, 0xFF5A7A3Au);
  s.spots = {{{-3.0f, -3.5f, 0.0f}, "HealPoint01"}, {{0.0f, -3.5f, 0.0f}, "HealPoint02"},
             {{3.0f, -3.5f, 0.0f}, "HealPoint03"},  {{-7.5f, 0.0f, 0.0f}, "BuildPoint01"},
             {{7.5f, 0.0f, 0.0f}, "BuildPoint02"},  {{0.0f, -6.5f, 0.0f}, "GridEntrance01"}};
  s.boxes = {{{-5.0f, -1.5f, 0.0f}, {5.0f, 1.5f, 2.2f}, "unwalkable01"},
             {{-6.0f, -5.0f, 0.0f}, {6.0f, 3.0f, 0.5f}, "footprint01"}};
  return s;
}

void AddStructureJoints(CShadedMesh& mesh, const StructureMesh& s, const COrientation& place,
                        const std::string& prefix) {
  for (const auto& spot : s.spots)
    AddNamedJoint(mesh, place.TransformPoint(spot.first), prefix + spot.second);
  for (const auto& box : s.boxes) AddMarkerBox(mesh, place.position, box.lo, box.hi, prefix + box.name);
  for (const auto& cull : s.cullShapes) AddMeshShape(mesh, place.position, cull.points, cull.role);
  for (const auto& glow : s.glows)
    mesh.AddJoint(kIdentity, place.TransformPoint(glow.first), kGlowMarkerJointType,
                  uint32_t(glow.second.size() + 1), glow.second.c_str(), false, -1);
}

struct PlacedStructure {
  const char* name;
  StructureMesh (*build)();
  float x, y;  // offset from the clearing's middle
};

constexpr PlacedStructure kStructures[] = {
    {"firestation", BuildFireStation, -20.0f, -28.0f},
    {"helipad", BuildHelipad, 28.0f, -22.0f},
    {"house", BuildHouse, 10.0f, 30.0f},
};

// The structures of the game's types that the player is given or builds:
// written for their types only, they stand on no site.
struct TypeStructure {
  const char* name;
  StructureMesh (*build)();
};
constexpr TypeStructure kTypeStructures[] = {
    {"command", BuildCommandCenter}, {"chinookbase", BuildChinookBase}, {"camp", BuildCamp}};

// The structure's own mesh, its markers in its own frame.
bool WriteStructureMesh(const std::string& dataFolder, const char* name, const StructureMesh& s) {
  MeshTree tree;
  CShadedMesh& root = tree.AddRoot(name, s.shape);
  AddStructureJoints(root, s, COrientation(), "");
  return tree.Save(dataFolder + "/objects/structures/" + name + "/" + name + ".mesh");
}

// The level's lights, carried by the site mesh: a cool ambient light over the
// whole world and a sun from the south-west, about 55 degrees high, whose
// beam covers the whole world at full strength. A level without lights of
// its own would take the two default lights, which light little more than
// a small beam near the origin.
void AddSiteLights(CShadedMesh& root) {
  LightJointData ambient;
  ambient.m_Kind = kLightAmbient;
  ambient.m_Flags = kLightFlagLights;
  const float cool[3] = {0.30f, 0.31f, 0.34f};
  std::copy(cool, cool + 3, ambient.m_Colour);
  const float box[6] = {-kWorldSize,    -kWorldSize,    -kWorldSize,
                        2 * kWorldSize, 2 * kWorldSize, 2 * kWorldSize};
  std::copy(box, box + 6, ambient.m_Box);
  root.AddJoint(kIdentity, C3DVector(), kJointLightSource, sizeof(ambient), &ambient, false, -1);

  LightJointData sun;
  sun.m_Kind = kLightDirectional;
  sun.m_Flags = kLightFlagLights | kLightFlagShadows | kLightFlagExplicitRange;
  const float warm[3] = {0.66f, 0.63f, 0.56f};
  std::copy(warm, warm + 3, sun.m_Colour);
  COrientation frame;
  frame.SetIdentity();
  frame.LookAt(C3DVector(0.45f, 0.35f, -0.82f), true);
  const float reach = 2.0f * kWorldSize;
  const C3DVector centre(0.5f * kWorldSize, 0.5f * kWorldSize, 0.5f * kWorldHeight);
  frame.position = centre - frame.rows[0] * reach;
  sun.m_LengthOrOuter = sun.m_FadeOrInner = 2.0f * reach;  // length, and where it starts to fade
  sun.m_Range = sun.m_Near = kWorldSize;                   // radius, and where it starts to fade
  float rows[9];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) rows[3 * r + c] = frame.rows[r][c];
  root.AddJoint(rows, frame.position, kJointLightSource, sizeof(sun), &sun, false, -1);
}

// Where the avatars of a hosted game's two teams appear: a marker for each
// team (its index in the session's team list), on the ground at either side
// of the clearing, clear of the buildings.
void AddStartMarkers(CShadedMesh& root) {
  constexpr float kSide[2] = {-30.0f, 30.0f};
  for (uint32_t team = 0; team < 2; ++team) {
    C3DVector at(kClearingX + kSide[team], ClearingCentreY(), 0.0f);
    at.z = DemoHeight(at.x, at.y);
    root.AddJoint(kIdentity, at, kJointStartPosition, sizeof(team), &team, false, -1);
  }
}

// The player's camera: the box its focal point stays in ("CameraBounds",
// the terrain less a margin of 32 m), and where it starts (a camera marker
// of kind 101 with its field of view): high over the clearing's east side,
// looking west down the valley over the base 45 degrees below the horizon,
// at a point 220 m off (the level's zoomed-out distance) just west of the
// base: the base and its crews in the middle of the picture, the valley
// and its fires beyond.
constexpr uint32_t kStartCameraKind = 101;
const C3DVector kCameraFocus(600.0f, 556.0f, 0.0f);
constexpr float kCameraPitchDegrees = 45.0f;

void AddCameraMarkers(CShadedMesh& root) {
  constexpr float kMargin = 32.0f;
  AddMarkerBox(root, C3DVector(), C3DVector(kMargin, kMargin, -10.0f),
               C3DVector(kWorldSize - kMargin, kWorldSize - kMargin, kWorldHeight + 50.0f), "CameraBounds");
  const float pitch = kCameraPitchDegrees * 3.14159265f / 180.0f;
  const C3DVector look(-std::cos(pitch), 0.0f, -std::sin(pitch));
  C3DVector focus = kCameraFocus;
  focus.z = DemoHeight(focus.x, focus.y);
  COrientation frame;
  frame.SetIdentity();
  frame.LookAt(look, true);
  frame.position = focus - look * 220.0f;
  float rows[9];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) rows[3 * r + c] = frame.rows[r][c];
  uint8_t data[8];
  const uint32_t kind = kStartCameraKind;
  const float fov = 1.0471976f;
  std::memcpy(data, &kind, 4);
  std::memcpy(data + 4, &fov, 4);
  root.AddJoint(rows, frame.position, kJointCameraMarker, sizeof(data), data, false, -1);
}

// A water tank whose steel mirrors the level (a "reflection" joint) beside
// the house. It is a level mesh of its own: the site's reflection map would
// leave out the site, which it is drawn for, and a mesh tree draws with one
// shader.
constexpr uint32_t kTankSteel = 0xFF9AA6B0u;

bool WriteWaterTank(const std::string& dataFolder) {
  COrientation place;
  place.position = C3DVector(kClearingX + 26.0f, ClearingCentreY() + 34.0f, 0.0f);
  place.position.z = DemoHeight(place.position.x, place.position.y);
  Shape steel;
  // No lid under the roof: a ray down through the roof meets the roof.
  steel.Frustum(C3DVector(), 2.5f, 2.5f, 5.0f, 16, kTankSteel, false);
  steel.Frustum(C3DVector(0.0f, 0.0f, 5.0f), 2.6f, 0.0f, 1.0f, 16, 0xFF6E7880u, false);
  Shape shape;
  shape.Append(steel, place);
  MeshTree tank;
  CShadedMesh& root = tank.AddRoot("demotank", shape);
  AddMarkerBox(root, place.position + C3DVector(0.0f, 0.0f, 2.5f), C3DVector(-2.6f, -2.6f, -2.5f),
               C3DVector(2.6f, 2.6f, 3.5f), "reflection\nBrightness = 1\nUseLightFlares = 1");
  tank.mirrors.push_back({kTankSteel, 0.6f});
  return tank.Save(dataFolder + "/levels/demo/demotank.mesh");
}

// A glass pane that shows what lies behind it (a "refract" joint) in a
// wooden frame, between the house and the fire station. The pane is a level
// mesh of its own, since a mesh tree draws with one shader: in the site it
// would give the whole site the refraction shader. The frame is the site's.
constexpr uint32_t kWindowGlass = 0xFF80B8D0u;

COrientation WindowPlace() {
  COrientation place;
  place.position = C3DVector(kClearingX + 2.0f, ClearingCentreY() + 24.0f, 0.0f);
  place.position.z = DemoHeight(place.position.x, place.position.y);
  return place;
}

// Two posts, clear of the pane between them (nothing stands on another face).
Shape WindowFrame() {
  Shape frame;
  constexpr uint32_t kWood = 0xFF6A4A30u;
  frame.Box(C3DVector(-1.7f, -0.15f, 0.0f), C3DVector(-1.5f, 0.15f, 3.0f), kWood, kWood);
  frame.Box(C3DVector(1.5f, -0.15f, 0.0f), C3DVector(1.7f, 0.15f, 3.0f), kWood, kWood);
  return frame;
}

bool WriteWindowPane(const std::string& dataFolder) {
  const COrientation place = WindowPlace();
  Shape glass;
  glass.Box(C3DVector(-1.4f, -0.03f, 1.0f), C3DVector(1.4f, 0.03f, 2.6f), kWindowGlass, kWindowGlass);
  Shape shape;
  shape.Append(glass, place);
  MeshTree window;
  CShadedMesh& root = window.AddRoot("demowindow", shape);
  AddMarkerBox(root, place.position + C3DVector(0.0f, 0.0f, 1.8f), C3DVector(-1.5f, -0.5f, -0.9f),
               C3DVector(1.5f, 0.5f, 0.9f), "refract");
  return window.Save(dataFolder + "/levels/demo/demowindow.mesh");
}

// A granite outcrop on the hillside north-west of the clearing, modelled as
// a surface of 2 x 2 bicubic patches (a mesh made of terrain patches): the
// level's static collision meets it patch by patch. Its triangles, the
// patches sampled 8 x 8 each, are what is drawn. The rim sinks a metre into
// the slope so that no gap shows under it.
constexpr uint32_t kRockGrey = 0xFF7C7A74u;
constexpr uint32_t kGraniteMaterial = 2;
constexpr float kRockSide = 24.0f;
constexpr float kRockHeight = 6.0f;

C3DVector RockCentre() {
  C3DVector centre(340.0f, 650.0f, 0.0f);
  centre.z = DemoHeight(centre.x, centre.y);
  return centre;
}

bool WritePatchRock(const std::string& dataFolder) {
  const C3DVector centre = RockCentre();
  // 7 x 7 control points, shared along the patches' edges; u runs along x,
  // v along y, so the surface faces up.
  constexpr int kGrid = 7;
  auto patches = std::make_unique<CPatchLodData>();
  for (int row = 0; row < kGrid; ++row) {
    for (int column = 0; column < kGrid; ++column) {
      const float s = float(column) / float(kGrid - 1), t = float(row) / float(kGrid - 1);
      const float x = centre.x + (s - 0.5f) * kRockSide, y = centre.y + (t - 0.5f) * kRockSide;
      PatchLodControlPoint point;
      point.m_Position[0] = x;
      point.m_Position[1] = y;
      point.m_Position[2] = DemoHeight(x, y) - 1.0f + kRockHeight * std::sin(kPi * s) * std::sin(kPi * t);
      point.m_U = s;
      point.m_V = t;
      patches->m_ControlPoints.push_back(point);
    }
  }
  PatchMaterialRecord granite;
  granite.m_Materials[0] = 0;  // the rock's one colour texture
  patches->m_Materials.push_back(granite);
  for (int pr = 0; pr < 2; ++pr) {
    for (int pc = 0; pc < 2; ++pc) {
      PatchRecord record;
      record.m_FirstControlPoint = uint32_t(3 * pr * kGrid + 3 * pc);
      record.m_RowStride = kGrid;
      record.m_Material = 0;
      // Neighbours across edges 0 (v = 0), 1 (u = 1), 2 (v = 1), 3 (u = 0),
      // each touching with its opposite edge.
      const auto index = [](int r, int c) { return uint16_t(r * 2 + c); };
      if (pr > 0) record.m_Neighbours[0] = index(pr - 1, pc);
      if (pc < 1) record.m_Neighbours[1] = index(pr, pc + 1);
      if (pr < 1) record.m_Neighbours[2] = index(pr + 1, pc);
      if (pc > 0) record.m_Neighbours[3] = index(pr, pc - 1);
      record.m_NeighbourEdges = uint8_t(2 | (3 << 2) | (0 << 4) | (1 << 6));
      record.m_Curvature[0] = record.m_Curvature[1] = 16;
      patches->m_Patches.push_back(record);
    }
  }
  Shape rock;
  constexpr int kSteps = 8;
  for (size_t p = 0; p < patches->m_Patches.size(); ++p) {
    for (int j = 0; j < kSteps; ++j) {
      for (int i = 0; i < kSteps; ++i) {
        const auto at = [&](int a, int b) {
          return patches->Evaluate(p, float(a) / float(kSteps), float(b) / float(kSteps));
        };
        rock.Quad(at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1), kRockGrey);
      }
    }
  }
  MeshTree tree;
  CShadedMesh& root = tree.AddRoot("demorock", rock);
  root.m_PatchData = std::move(patches);
  root.m_Flags |= meshflags::kPatchData;
  root.UpdateBounds();
  tree.materials.push_back({kRockGrey, kGraniteMaterial});
  return tree.Save(dataFolder + "/levels/demo/demorock.mesh");
}

// A pond west of the house whose water rolls in the wind: a grid of quads a
// hand above the clearing's floor, all of it inside a "warp" box that lets
// every vertex move fully, and a "wavewarp" joint that lifts the wave
// straight up. It is a level mesh of its own, since a mesh tree draws with
// one shader.
constexpr uint32_t kPondWater = 0xFF3C6E8Cu;

bool WritePond(const std::string& dataFolder) {
  COrientation place;
  place.position = C3DVector(kClearingX - 32.0f, ClearingCentreY() + 22.0f, 0.0f);
  place.position.z = DemoHeight(place.position.x, place.position.y) + 0.15f;
  constexpr int kCells = 12;
  constexpr float kHalf = 6.0f;
  constexpr float kCell = 2.0f * kHalf / float(kCells);
  Shape water;
  for (int i = 0; i < kCells; ++i) {
    for (int j = 0; j < kCells; ++j) {
      const float x0 = -kHalf + kCell * float(i), y0 = -kHalf + kCell * float(j);
      water.Quad({x0, y0, 0.0f}, {x0 + kCell, y0, 0.0f}, {x0 + kCell, y0 + kCell, 0.0f}, {x0, y0 + kCell, 0.0f},
                 kPondWater);
    }
  }
  Shape shape;
  shape.Append(water, place);
  MeshTree pond;
  CShadedMesh& root = pond.AddRoot("demopond", shape);
  AddMarkerBox(root, place.position, C3DVector(-kHalf - 1.0f, -kHalf - 1.0f, -1.0f),
               C3DVector(kHalf + 1.0f, kHalf + 1.0f, 1.0f), "warp\nin = 1\nout = 1");
  AddNamedJoint(root, place.position,
                "wavewarp\nwarp_direction1 = 0, 0, 1\nwarp_direction2 = 0, 0, 1\nwavespeed = 2\n"
                "default_period = 4\nmax_slope = 0.06\n");
  root.BuildWarpData();
  return pond.Save(dataFolder + "/levels/demo/demopond.mesh");
}

bool WriteStructures(const std::string& dataFolder) {
  bool ok = true;
  Shape site;
  std::vector<std::pair<StructureMesh, COrientation>> placed;
  for (const PlacedStructure& p : kStructures) {
    const StructureMesh s = p.build();
    ok = WriteStructureMesh(dataFolder, p.name, s) && ok;
    COrientation place;
    place.position = C3DVector(kClearingX + p.x, ClearingCentreY() + p.y, 0.0f);
    place.position.z = DemoHeight(place.position.x, place.position.y);
    site.Append(s.shape, place);
    placed.emplace_back(s, place);
  }
  for (const TypeStructure& t : kTypeStructures) ok = WriteStructureMesh(dataFolder, t.name, t.build()) && ok;
  // The site: the three buildings where they stand in the clearing, with
  // every marker of them in the one mesh the path grid reads its boxes from.
  site.Append(WindowFrame(), WindowPlace());
  MeshTree tree;
  CShadedMesh& root = tree.AddRoot("demosite", site);
  AddSiteLights(root);
  AddStartMarkers(root);
  AddCameraMarkers(root);
  for (size_t i = 0; i < placed.size(); ++i)
    AddStructureJoints(root, placed[i].first, placed[i].second, std::string(kStructures[i].name) + "_");
  ok = WriteWaterTank(dataFolder) && ok;
  ok = WriteWindowPane(dataFolder) && ok;
  ok = WritePatchRock(dataFolder) && ok;
  ok = WritePond(dataFolder) && ok;
  return tree.Save(dataFolder + "/levels/demo/demosite.mesh") && ok;
}

// --- sky and shadow ---

bool WriteSky(const std::string& dataFolder) {
  Shape sky;
  // A closed sphere: the level does not clear its colour target when it has
  // a sky, so the sky must cover every pixel the ground and objects leave,
  // below the horizon too (past the terrain's edge, under a steep camera).
  const int below = 4, above = 8, rings = below + above, sides = 24;
  // The whole sphere must stay inside the level's far clip plane (3,000)
  // seen from anywhere over the terrain: the radius plus the world's half
  // diagonal (about 724) keeps it there, where 2,500 left a hole of the clear
  // colour at the horizon straight down the valley.
  const float radius = 2000.0f;
  // The sky instance stands at the world's origin: the sphere is centred
  // over the terrain's middle.
  const C3DVector centre(kWorldSize * 0.5f, kWorldSize * 0.5f, 0.0f);
  const auto colour = [](float elevation) {
    // Horizon in the fog's colour, deepening to blue overhead.
    const float t = std::sqrt(std::clamp(elevation, 0.0f, 1.0f));
    return PackColour(int(190.0f + (80.0f - 190.0f) * t), int(200.0f + (130.0f - 200.0f) * t),
                      int(210.0f + (205.0f - 210.0f) * t));
  };
  const auto elevationOf = [&](int ring) {
    // Ring `below` a little under the horizon, so that no gap shows under
    // the blue; the rings beneath it close the sphere in the horizon's colour.
    if (ring <= below) return -kPi * 0.5f + (kPi * 0.5f - 0.1f) * float(ring) / float(below);
    return -0.1f + (kPi * 0.5f + 0.1f) * float(ring - below) / float(above);
  };
  const auto point = [&](int ring, int side) {
    const float elevation = elevationOf(ring);
    const float azimuth = 2.0f * kPi * float(side) / float(sides);
    return centre + C3DVector(std::cos(elevation) * std::cos(azimuth),
                              std::cos(elevation) * std::sin(azimuth), std::sin(elevation)) *
                        radius;
  };
  for (int r = 0; r < rings; ++r) {
    for (int s = 0; s < sides; ++s) {
      const C3DVector a = point(r, s), b = point(r, s + 1), c = point(r + 1, s + 1), d = point(r + 1, s);
      const uint32_t shade = colour(r < below ? 0.0f : float(r - below) / float(above));
      // Seen from inside: clockwise from outside. The poles close in fans.
      if (r == rings - 1) {
        sky.Triangle(sky.Vertex(a), sky.Vertex(d), sky.Vertex(b), shade);
      } else if (r == 0) {
        sky.Triangle(sky.Vertex(a), sky.Vertex(d), sky.Vertex(c), shade);
      } else {
        sky.Quad(a, d, c, b, shade);
      }
    }
  }
  MeshTree tree;
  tree.selfLit = true;
  tree.AddRoot("skydome", sky);
  return tree.Save(dataFolder + "/levels/demo/skydome.mesh");
}

// The weather's wind mesh. It carries no wave joints, so the demo's air
// stays calm and its fire spreads as it always has; its marker names the
// precipitation a weather event can turn on (type 1, the shipped rain). A
// small box gives the mesh a body to load.
bool WriteWindMesh(const std::string& dataFolder) {
  Shape body;
  body.Box(C3DVector(-0.5f, -0.5f, -0.5f), C3DVector(0.5f, 0.5f, 0.5f), 0xFFFFFFFFu, 0xFFFFFFFFu);
  MeshTree tree;
  tree.selfLit = true;
  CShadedMesh& root = tree.AddRoot("wind", body);
  AddNamedJoint(root, C3DVector(), "NumPrecipTypes = 1\nPrecip0 = data/textures/particles/rain.psys\n");
  return tree.Save(dataFolder + "/objects/wind/wind.mesh");
}

bool WriteShadowTexture(const std::string& dataFolder) {
  // A soft disc, white over its inner half and falling off to black at its
  // rim: a shadow darkens what lies under it by the texel's colour. Its
  // alpha falls off alike.
  const uint32_t n = 64;
  std::vector<uint32_t> texels(size_t(n) * n);
  for (uint32_t y = 0; y < n; ++y) {
    for (uint32_t x = 0; x < n; ++x) {
      const float dx = (float(x) + 0.5f) / float(n) * 2.0f - 1.0f,
                  dy = (float(y) + 0.5f) / float(n) * 2.0f - 1.0f;
      const float r = std::sqrt(dx * dx + dy * dy);
      const float shade = std::clamp(2.0f * (1.0f - r), 0.0f, 1.0f);
      const int grey = int(std::lround(shade * 255.0f));
      texels[size_t(y) * n + x] = PackColour(grey, grey, grey, int(std::lround(shade * 200.0f)));
    }
  }
  return WriteDemoTarga(dataFolder + "/textures/shadow.tga", n, n, texels);
}

// --- units ---

struct SequenceSpec {
  const char* name;
  uint32_t frames;
  uint32_t playMode;     // 0 once, 1 loop
  uint32_t eventId = 0;  // not 0: an event over the whole sequence
};

// The animation event that runs while a unit works: an aircraft's load falls
// from its belly or bucket, the bulldozer's blade throws sparks and clods.
constexpr uint32_t kDropEvent = 1;

// A track of position keys bobbing the node over the frames (30 a second).
std::unique_ptr<CKeyTrack> BobTrack(const char* node, uint32_t frames, float amount) {
  auto track = std::make_unique<CKeyTrack>();
  std::strncpy(track->m_Name, node, CKeyTrack::kNameLength - 1);
  track->m_FramesPerSecond = 30.0f;
  track->m_SecondsPerFrame = 1.0f / 30.0f;
  track->m_HasKeys = 1;
  for (uint32_t f = 0; f <= frames; f += 15) {
    PositionKey key{};
    key.m_Time = float(f) / 30.0f;
    key.m_InverseSpan = 2.0f;
    key.m_Position[2] = (f / 15) % 2 == 0 ? 0.0f : amount;
    track->m_PositionKeys.push_back(key);
  }
  track->m_PositionKeys.back().m_InverseSpan = 0.0f;
  track->UpdateLength();
  return track;
}

// One sequence of a table: the composite over its frames (30 a second) and
// the clip that drives the named node (an empty name: the node that plays
// it).
void AppendSequence(CAnimSequenceTable& table, const char* name, uint32_t start, uint32_t frames,
                    uint32_t playMode, const char* node) {
  AnimSequenceRecord composite;
  std::strncpy(composite.m_Name, name, sizeof(composite.m_Name) - 1);
  composite.m_Kind = kSequenceComposite;
  composite.m_PlayMode = playMode;
  composite.m_StartFrame = start;
  composite.m_FrameCount = frames;
  composite.m_FramesPerSecond = 30.0f;
  composite.m_Length = float(frames) / 30.0f;
  composite.m_InverseLength = 30.0f / float(frames);
  composite.m_Extra = 1;
  AnimSequenceRecord clip = composite;
  std::memset(clip.m_Name, 0, sizeof(clip.m_Name));
  std::strncpy(clip.m_Name, node, sizeof(clip.m_Name) - 1);
  clip.m_Kind = kSequenceClip;
  clip.m_Extra = 0;
  table.m_Records.push_back(composite);
  table.m_Records.push_back(clip);
}

// The sequence table (each sequence a composite over its own frame range,
// with the clip that drives the root node) as the payload of a type-63 joint,
// and the root's key track, named after the node, that it runs over. The
// clips name no node: an instance's root node is named after the mesh file
// it was loaded from, so only an empty name finds the node that plays them.
void AddSequences(CShadedMesh& root, const std::vector<SequenceSpec>& sequences, const char* node) {
  CAnimSequenceTable table;
  uint32_t start = 0;
  for (const SequenceSpec& spec : sequences) {
    AppendSequence(table, spec.name, start, spec.frames, spec.playMode, "");
    if (spec.eventId != 0) {
      // An event range after the clip, over every frame of the sequence.
      table.m_Records[table.m_Records.size() - 2].m_Extra += 1;
      AnimSequenceRecord event{};
      event.m_Kind = kSequenceEventRange;
      event.m_PlayMode = 0;
      event.m_StartFrame = start;
      event.m_FrameCount = spec.frames;
      event.m_Extra = spec.eventId;
      table.m_Records.push_back(event);
    }
    start += spec.frames;
  }
  std::vector<uint8_t> bytes;
  table.Write(bytes);
  root.AddJoint(kIdentity, C3DVector(), kJointSequenceTable, uint32_t(bytes.size()), bytes.data(), false, -1);
  root.m_KeyTracks = std::make_unique<CKeyTrackSet>();
  root.m_KeyTracks->m_Tracks.push_back(BobTrack(node, start, 0.05f));
  root.m_Flags |= meshflags::kKeyTracks;
}

// A person: a fire crew member in yellow with a helmet and a tool, or a
// civilian in everyday colours.
Shape BuildPerson(bool crew) {
  Shape s;
  const uint32_t top = crew ? 0xFFD8B020u : 0xFF3A6AA0u, trousers = crew ? 0xFF4A4A3Au : 0xFF3A3A5Au;
  const uint32_t skin = 0xFFD0A080u, head = crew ? 0xFFE8E0C0u : 0xFF4A3422u;
  s.Box(C3DVector(-0.15f, -0.2f, 0.0f), C3DVector(0.15f, -0.03f, 0.85f), trousers, trousers);
  s.Box(C3DVector(-0.15f, 0.03f, 0.0f), C3DVector(0.15f, 0.2f, 0.85f), trousers, trousers);
  s.Box(C3DVector(-0.17f, -0.25f, 0.85f), C3DVector(0.17f, 0.25f, 1.5f), top, top);
  s.Box(C3DVector(-0.1f, -0.1f, 1.5f), C3DVector(0.1f, 0.1f, 1.7f), skin, skin);
  s.Lump(C3DVector(0.0f, 0.0f, 1.72f), 0.16f, 0.1f, 3, 8, head, 3u);
  // The crew's tool over the shoulder.
  if (crew) s.Box(C3DVector(-0.02f, 0.3f, 0.6f), C3DVector(0.02f, 0.34f, 1.6f), 0xFF6A4A2Au, 0xFF6A4A2Au);
  return s;
}

// The pump truck: the body on bone 0, the water cannon on the roof on bone 1
// so that it turns on its own.
Shape BuildPumpTruck(const C3DVector& cannonBase) {
  Shape s;
  const uint32_t red = 0xFFC02A20u, dark = 0xFF2A2A2Au, glass = 0xFF304050u;
  s.Box(C3DVector(-3.5f, -1.2f, 0.6f), C3DVector(1.5f, 1.2f, 2.6f), red, red);
  s.Box(C3DVector(1.5f, -1.2f, 0.6f), C3DVector(3.5f, 1.2f, 2.2f), red, red);
  s.Quad({3.52f, -1.0f, 1.5f}, {3.52f, 1.0f, 1.5f}, {3.52f, 1.0f, 2.1f}, {3.52f, -1.0f, 2.1f}, glass);
  for (float x : {-2.5f, 0.0f, 2.5f})
    for (float y : {-1.2f, 1.0f})
      s.Box(C3DVector(x - 0.5f, y, 0.0f), C3DVector(x + 0.5f, y + 0.2f, 1.0f), dark, dark);
  s.bone = 1;
  s.Frustum(cannonBase, 0.25f, 0.25f, 0.3f, 8, 0xFFB0B0B0u, true);
  s.Box(cannonBase + C3DVector(0.0f, -0.08f, 0.2f), cannonBase + C3DVector(1.4f, 0.08f, 0.36f), 0xFFB0B0B0u,
        0xFFB0B0B0u);
  return s;
}

Shape BuildBulldozer() {
  Shape s;
  const uint32_t yellow = 0xFFE0B020u, dark = 0xFF2A2A2Au, blade = 0xFF7A7A70u;
  s.Box(C3DVector(-2.0f, -1.5f, 0.0f), C3DVector(2.0f, -0.9f, 1.0f), dark, dark);
  s.Box(C3DVector(-2.0f, 0.9f, 0.0f), C3DVector(2.0f, 1.5f, 1.0f), dark, dark);
  s.Box(C3DVector(-1.8f, -0.9f, 0.4f), C3DVector(1.4f, 0.9f, 1.8f), yellow, yellow);
  s.Box(C3DVector(-1.8f, -0.8f, 1.8f), C3DVector(-0.2f, 0.8f, 3.0f), yellow, 0xFF3A3A3Au);
  s.Box(C3DVector(2.4f, -1.8f, 0.0f), C3DVector(2.7f, 1.8f, 1.3f), blade, blade);
  return s;
}

Shape BuildHelicopter() {
  Shape s;
  const uint32_t body = 0xFFC8C8C0u, stripe = 0xFFC02A20u, dark = 0xFF303030u;
  s.Lump(C3DVector(0.5f, 0.0f, 1.8f), 2.2f, 1.2f, 4, 10, body, 9u);
  s.Box(C3DVector(-6.5f, -0.25f, 1.8f), C3DVector(-1.0f, 0.25f, 2.3f), stripe, stripe);
  s.Box(C3DVector(-6.6f, -0.05f, 2.0f), C3DVector(-6.0f, 0.05f, 3.4f), stripe, stripe);
  for (float y : {-1.2f, 1.0f})
    s.Box(C3DVector(-1.5f, y, 0.0f), C3DVector(2.5f, y + 0.2f, 0.15f), dark, dark);
  // Rotor blades, thin boxes crossing over the cabin.
  s.Box(C3DVector(-5.5f, -0.2f, 3.3f), C3DVector(5.5f, 0.2f, 3.35f), dark, dark);
  s.Box(C3DVector(-0.2f, -5.5f, 3.3f), C3DVector(0.2f, 5.5f, 3.35f), dark, dark);
  // The water bucket under the belly.
  s.Frustum(C3DVector(0.5f, 0.0f, -3.0f), 0.7f, 0.9f, 1.0f, 8, 0xFFC09020u, true);
  return s;
}

// An attach-effect joint under the origin's node at the point: a particle
// system of the definition that runs while the animation event is on.
void AddParticleEffect(CShadedMesh& root, const C3DVector& at, const char* definition, uint32_t eventId,
                       float radius) {
  std::vector<uint8_t> block;
  auto u32 = [&block](uint32_t v) {
    for (int i = 0; i < 4; ++i) block.push_back(uint8_t(v >> (8 * i)));
  };
  u32(1000);  // the marker version
  u32(1);     // one entry
  u32(12);    // at the offset after this table
  const char kind[] = "particlesystem";
  block.insert(block.end(), kind, kind + sizeof(kind));
  // The trigger reference: no global or local trigger, the animation event.
  u32(0);
  u32(0);
  u32(eventId);
  u32(1000);
  u32(0);
  u32(0);
  uint32_t bits = 0;
  std::memcpy(&bits, &radius, 4);
  u32(bits);
  char name[64] = {};
  std::strncpy(name, definition, sizeof(name) - 1);
  block.insert(block.end(), name, name + sizeof(name));
  root.AddJoint(kIdentity, at, 62, uint32_t(block.size()), block.data(), false, -1);
}

Shape BuildAirTanker() {
  Shape s;
  const uint32_t body = 0xFFE0E0D8u, red = 0xFFC02A20u, dark = 0xFF303030u;
  s.Box(C3DVector(-9.0f, -1.2f, 1.5f), C3DVector(9.0f, 1.2f, 3.5f), body, body);
  s.Box(C3DVector(-2.0f, -14.0f, 3.2f), C3DVector(1.5f, 14.0f, 3.5f), red, red);
  s.Box(C3DVector(-9.5f, -4.5f, 3.0f), C3DVector(-7.5f, 4.5f, 3.2f), red, red);
  s.Box(C3DVector(-9.5f, -0.1f, 3.0f), C3DVector(-7.8f, 0.1f, 6.0f), red, red);
  for (float y : {-6.0f, 6.0f}) s.Frustum(C3DVector(-0.5f, y, 2.4f), 0.6f, 0.6f, 1.6f, 8, dark, true);
  for (float y : {-2.0f, 1.8f}) s.Box(C3DVector(-0.5f, y, 0.0f), C3DVector(0.3f, y + 0.2f, 1.5f), dark, dark);
  return s;
}

// A tracked crew carrier: a low hull on tracks with a boxy cabin.
Shape BuildCarrier() {
  Shape s;
  const uint32_t orange = 0xFFD86A20u, dark = 0xFF2A2A2Au, glass = 0xFF304050u;
  s.Box(C3DVector(-2.5f, -1.4f, 0.0f), C3DVector(2.5f, -0.8f, 0.9f), dark, dark);
  s.Box(C3DVector(-2.5f, 0.8f, 0.0f), C3DVector(2.5f, 1.4f, 0.9f), dark, dark);
  s.Box(C3DVector(-2.3f, -0.8f, 0.5f), C3DVector(2.3f, 0.8f, 1.4f), orange, orange);
  s.Box(C3DVector(-1.8f, -1.2f, 1.4f), C3DVector(1.6f, 1.2f, 2.6f), orange, orange);
  s.Quad({1.62f, -1.0f, 1.7f}, {1.62f, 1.0f, 1.7f}, {1.62f, 1.0f, 2.4f}, {1.62f, -1.0f, 2.4f}, glass);
  return s;
}

bool SaveUnit(const std::string& dataFolder, const char* name, MeshTree& tree) {
  return tree.Save(dataFolder + "/objects/units/" + name + "/" + name + ".mesh");
}

bool WriteUnits(const std::string& dataFolder) {
  bool ok = true;
  const SequenceSpec idle{"idle", 60, 1}, move{"move", 30, 1};
  // The hand crews: the hotshot and backburner crews are hand crews with other
  // tools.
  for (const char* name : {"crew", "hotshot", "backburner"}) {
    MeshTree tree;
    CShadedMesh& root = tree.AddRoot(name, BuildPerson(true));
    AddSequences(root,
                 {idle,
                  move,
                  {"Dig", 40, 1},
                  {"LeadDig", 40, 1},
                  {"putoutfire", 40, 1},
                  {"startfire", 40, 0},
                  {"tentin", 30, 0},
                  {"tentout", 30, 0},
                  {"parachute", 60, 1},
                  {"land", 30, 0},
                  {"death", 45, 0},
                  {"Help", 60, 1}},
                 name);
    // The crew walks as a creature whose constants lie beside its mesh.
    if (std::strcmp(name, "crew") == 0) AddNamedJoint(root, C3DVector(0.0f, 0.0f, 1.0f), "creature = crew.cconst");
    // The crew drop looks for the hotshots among the characters.
    if (std::strcmp(name, "hotshot") == 0) {
      ok = tree.Save(dataFolder + "/objects/characters/hotshot/hotshot.mesh") && ok;
    } else {
      ok = SaveUnit(dataFolder, name, tree) && ok;
    }
  }
  {
    MeshTree tree;
    CShadedMesh& root = tree.AddRoot("civilian", BuildPerson(false));
    AddSequences(root, {idle, move, {"Help", 60, 1}, {"death", 45, 0}}, "civilian");
    ok = SaveUnit(dataFolder, "civilian", tree) && ok;
  }
  {
    MeshTree tree;
    const C3DVector cannonBase(0.5f, 0.0f, 2.6f);
    CShadedMesh& root = tree.AddRoot("pumptruck", BuildPumpTruck(cannonBase));
    auto skin = std::make_unique<CSkinData>();
    SkinBone body;
    std::strncpy(body.m_Name, "body", sizeof(body.m_Name) - 1);
    body.m_Id = 1;
    SkinBone cannon;
    std::strncpy(cannon.m_Name, "cannon", sizeof(cannon.m_Name) - 1);
    cannon.m_Parent = 0;
    cannon.m_Id = 2;
    cannon.m_Transform.position = cannonBase;
    skin->m_Bones = {body, cannon};
    const Shape shape = BuildPumpTruck(cannonBase);
    skin->m_VertexCount = uint32_t(shape.positions.size());
    for (size_t v = 0; v < shape.positions.size(); ++v) {
      skin->m_WeightIndex.push_back(uint16_t(v));
      SkinWeight weight;
      weight.m_Bone = shape.bones[v];
      const C3DVector local = shape.bones[v] == 1 ? shape.positions[v] - cannonBase : shape.positions[v];
      weight.m_Position[0] = local.x;
      weight.m_Position[1] = local.y;
      weight.m_Position[2] = local.z;
      weight.m_Normal[2] = 1.0f;
      weight.m_Weight = 1.0f;
      skin->m_Weights.push_back(weight);
    }
    skin->m_WeightIndex.push_back(uint16_t(shape.positions.size()));
    skin->BuildInverseBindPoses();
    root.m_Skin = std::move(skin);
    root.m_Flags |= meshflags::kSkin;
    AddNamedJoint(root, cannonBase + C3DVector(1.4f, 0.0f, 0.28f), "cannon", 1);
    AddNamedJoint(root, C3DVector(0.0f, 0.0f, 1.5f), "vehicle = pumptruck.vconst");
    AddSequences(root, {idle, move, {"putoutfire", 40, 1}}, "pumptruck");
    ok = SaveUnit(dataFolder, "pumptruck", tree) && ok;
  }
  {
    MeshTree tree;
    CShadedMesh& root = tree.AddRoot("bulldozer", BuildBulldozer());
    AddSequences(root,
                 {idle, move, {"Dig", 40, 1, kDropEvent}, {"LeadDig", 40, 1, kDropEvent}, {"cleartrees", 40, 1}},
                 "bulldozer");
    // The blade's lower edge strikes stones as it digs.
    AddParticleEffect(root, C3DVector(2.75f, 0.0f, 0.3f), "data/textures/particles/sparks.psys", kDropEvent, 3.0f);
    AddParticleEffect(root, C3DVector(2.9f, 0.0f, 0.6f), "data/textures/particles/clods.psys", kDropEvent, 4.0f);
    ok = SaveUnit(dataFolder, "bulldozer", tree) && ok;
  }
  {
    MeshTree tree;
    CShadedMesh& root = tree.AddRoot("helicopter", BuildHelicopter());
    AddSequences(root,
                 {idle,
                  move,
                  {"takeoff", 60, 0},
                  {"land", 60, 0},
                  {"waterdrop", 45, 0},
                  {"modeloaded", 30, 1},
                  {"putoutfire", 40, 1, kDropEvent}},
                 "helicopter");
    // Water pours from the bucket while the helicopter puts out fire.
    AddParticleEffect(root, C3DVector(0.5f, 0.0f, -3.1f), "data/textures/particles/waterdrops.psys", kDropEvent,
                      12.0f);
    ok = SaveUnit(dataFolder, "helicopter", tree) && ok;
  }
  {
    MeshTree tree;
    CShadedMesh& root = tree.AddRoot("carrier", BuildCarrier());
    AddSequences(root, {idle, move}, "carrier");
    ok = SaveUnit(dataFolder, "carrier", tree) && ok;
  }
  {
    // The heavy helicopter: the helicopter's shape at one and a half times
    // its size.
    MeshTree tree;
    Shape shape;
    COrientation grow;
    grow.SetIdentity();
    grow.ScaleAxes(1.5f, 1.5f, 1.5f, false);
    shape.Append(BuildHelicopter(), grow);
    CShadedMesh& root = tree.AddRoot("chinook", shape);
    AddSequences(root,
                 {idle,
                  move,
                  {"takeoff", 60, 0},
                  {"land", 60, 0},
                  {"waterdrop", 45, 0},
                  {"modeloaded", 30, 1},
                  {"putoutfire", 40, 1, kDropEvent}},
                 "chinook");
    // The heavy helicopter's big bucket carries retardant.
    AddParticleEffect(root, C3DVector(0.75f, 0.0f, -4.6f), "data/textures/particles/retardant.psys", kDropEvent,
                      16.0f);
    ok = SaveUnit(dataFolder, "chinook", tree) && ok;
  }
  {
    MeshTree tree;
    CShadedMesh& root = tree.AddRoot("superscoop", BuildAirTanker());
    AddSequences(root, {idle, move, {"takeoff", 60, 0}, {"land", 60, 0}, {"waterdrop", 45, 0, kDropEvent}},
                 "superscoop");
    AddParticleEffect(root, C3DVector(0.0f, 0.0f, 1.0f), "data/textures/particles/waterdrops.psys", kDropEvent,
                      20.0f);
    ok = tree.Save(dataFolder + "/objects/vehicles/superscoop/superscoop.mesh") && ok;
  }
  return ok;
}

// --- the command layer's markers ---

// A flat ring on the ground from the inner to the outer radius (the layer
// scales it to the unit: 1 is the unit's selection radius).
Shape BuildRing(float inner, uint32_t colour, int sides, float outer = 1.0f) {
  Shape s;
  for (int i = 0; i < sides; ++i) {
    const float a0 = 2.0f * kPi * float(i) / float(sides), a1 = 2.0f * kPi * float(i + 1) / float(sides);
    const C3DVector d0(std::cos(a0), std::sin(a0), 0.0f), d1(std::cos(a1), std::sin(a1), 0.0f);
    s.Quad(d0 * inner, d0 * outer, d1 * outer, d1 * inner, colour);
  }
  return s;
}

// The four marker meshes, each with the "idle" sequence the layer starts:
// the ring under selected units and under selected structures, the small
// coloured marker of every unit and the arrow cone of a move target.
bool WriteMarkers(const std::string& dataFolder) {
  const SequenceSpec idle{"idle", 60, 1};
  bool ok = true;
  const struct {
    const char* name;
    Shape shape;
  } markers[] = {
      {"selected", BuildRing(0.8f, 0xFFFFFFFFu, 24)},
      {"selectedbuilding", BuildRing(0.9f, 0xFFFFFFFFu, 4)},
      // A small disc at the unit's feet, well inside its selection ring.
      {"marker", BuildRing(0.05f, 0xFFFFFFFFu, 8, 0.4f)},
      {"PointSelect",
       [] {
         Shape s = BuildRing(0.6f, 0xFF40FF40u, 16);
         s.Frustum(C3DVector(0.0f, 0.0f, 0.0f), 0.3f, 0.0f, 1.5f, 8, 0xFF40FF40u, false);
         return s;
       }()},
  };
  for (const auto& marker : markers) {
    MeshTree tree;
    CShadedMesh& root = tree.AddRoot(marker.name, marker.shape);
    AddSequences(root, {idle}, marker.name);
    ok = tree.Save(dataFolder + "/objects/helpers/" + marker.name + ".mesh") && ok;
  }
  return ok;
}

// The display's wind arrow: a shaft and a head along +x, centred on the
// origin, sized for the display's view of 450 units across (its 58-pixel
// window shows the arrow at most about 50 pixels long once scaled by 1.57).
bool WriteWindArrow(const std::string& dataFolder) {
  Shape upright;
  upright.Frustum(C3DVector(0.0f, 0.0f, -130.0f), 18.0f, 18.0f, 150.0f, 12, 0xFFF0F0F0u, true);
  upright.Frustum(C3DVector(0.0f, 0.0f, 20.0f), 55.0f, 0.0f, 110.0f, 12, 0xFFE04020u, true);
  // Along z as built; turned so that z becomes +x.
  COrientation turn;
  turn.SetIdentity();
  turn.rows[0].Set(0.0f, 0.0f, -1.0f);
  turn.rows[1].Set(0.0f, 1.0f, 0.0f);
  turn.rows[2].Set(1.0f, 0.0f, 0.0f);
  Shape arrow;
  arrow.Append(upright, turn);
  MeshTree tree;
  tree.selfLit = true;
  CShadedMesh& root = tree.AddRoot("3DArrow", arrow);
  AddSequences(root, {{"idle", 60, 1}}, "3DArrow");
  return tree.Save(dataFolder + "/objects/helpers/3DArrow.mesh");
}

// --- the test screen of the 3D interface ---

uint32_t AddPropertyJoint(CShadedMesh& mesh, const std::string& text) {
  return AddNamedJoint(mesh, C3DVector(), text);
}

// A screen's sound file: the "Main" group holding each button's four
// sounds.
bool WriteScreenSounds(const std::string& path, const std::vector<const char*>& buttons = {"Ok"}) {
  std::vector<uint8_t> bytes = {0, 0, 1, 0, 0};
  const auto text = [&bytes](const char* s) { bytes.insert(bytes.end(), s, s + std::strlen(s) + 1); };
  text("Main");
  bytes.insert(bytes.end(), {uint8_t(buttons.size()), 0});
  for (const char* button : buttons) {
    bytes.push_back(1);
    text(button);
    bytes.push_back(0);
    text("data/sounds/ui/select.wav");
    bytes.push_back(1);
    text("data/sounds/ui/over.wav");
    text("data/sounds/ui/leave.wav");
    text("data/sounds/ui/deselect.wav");
  }
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

// --- the controls of the test screen ---

// A child of any node of the tree, hung on one of that node's joints.
CShadedMesh& AddNodeUnder(MeshTree& tree, CShadedMesh& parent, const char* name, const Shape& shape,
                          uint32_t joint) {
  tree.nodes.push_back(std::make_unique<CShadedMesh>());
  CShadedMesh& child = *tree.nodes.back();
  FillNode(child, name, shape);
  child.m_Parent = &parent;
  child.m_Root = &tree.Root();
  parent.m_Children.push_back(&child);
  parent.m_ChildJoints.push_back(joint);
  return child;
}

// A named sequence that moves the node from one offset to another over its
// frames (an idle holds one offset).
struct PoseSpan {
  std::string name;
  C3DVector from, to;
  uint32_t frames;
  bool loop;
};

// The node's own sequence table over one key track of its offsets, each
// sequence keyed at its first and last frame.
void AddPoseSequences(CShadedMesh& node, const std::vector<PoseSpan>& spans) {
  CAnimSequenceTable table;
  auto track = std::make_unique<CKeyTrack>();
  std::strncpy(track->m_Name, node.m_Name, CKeyTrack::kNameLength - 1);
  track->m_FramesPerSecond = 30.0f;
  track->m_SecondsPerFrame = 1.0f / 30.0f;
  track->m_HasKeys = 1;
  uint32_t start = 0;
  for (const PoseSpan& span : spans) {
    // The clip names no node: it drives the node that plays it.
    AppendSequence(table, span.name.c_str(), start, span.frames, span.loop ? 1 : 0, "");
    for (const auto& [frame, at] : {std::pair{start, span.from}, std::pair{start + span.frames - 1, span.to}}) {
      PositionKey key{};
      key.m_Time = float(frame) / 30.0f;
      key.m_Position[0] = at.x;
      key.m_Position[1] = at.y;
      key.m_Position[2] = at.z;
      track->m_PositionKeys.push_back(key);
    }
    start += span.frames;
  }
  std::vector<PositionKey>& keys = track->m_PositionKeys;
  for (size_t k = 0; k + 1 < keys.size(); ++k) keys[k].m_InverseSpan = 1.0f / (keys[k + 1].m_Time - keys[k].m_Time);
  track->UpdateLength();
  std::vector<uint8_t> bytes;
  table.Write(bytes);
  node.AddJoint(kIdentity, C3DVector(), kJointSequenceTable, uint32_t(bytes.size()), bytes.data(), false, -1);
  node.m_KeyTracks = std::make_unique<CKeyTrackSet>();
  node.m_KeyTracks->m_Tracks.push_back(std::move(track));
  node.m_Flags |= meshflags::kKeyTracks;
}

// A button's looks: pressed in while selected, a little forward while the
// pointer is over it; every change between them and the return from hidden.
void AddButtonPoses(CShadedMesh& node) {
  const C3DVector normal, over(-0.05f, 0.0f, 0.0f), selected(0.12f, 0.0f, 0.0f), selectedOver(0.07f, 0.0f, 0.0f);
  const struct {
    const char* name;
    C3DVector at;
  } phases[] = {{"Normal", normal}, {"Over", over}, {"Selected", selected}, {"SelectedOver", selectedOver}};
  std::vector<PoseSpan> spans;
  for (const auto& phase : phases) spans.push_back({std::string(phase.name) + "_idle", phase.at, phase.at, 15, true});
  for (const auto& from : phases)
    for (const auto& to : phases)
      if (&from != &to) spans.push_back({std::string(from.name) + "_" + to.name, from.at, to.at, 6, false});
  spans.push_back({"Unhide", over, normal, 6, false});
  AddPoseSequences(node, spans);
}

// A text box in front of a face: the box's plane lies at the joint, its text
// runs to the camera's right and its rows downward; left, right, bottom and
// top in the screen's y (larger is further left) and z.
void AddTextBox(CShadedMesh& node, float front, float left, float right, float bottom, float top,
                const std::string& properties) {
  const float box[6] = {-0.05f, -left, bottom, 0.0f, -right, top};
  std::vector<uint8_t> payload(sizeof box);
  std::memcpy(payload.data(), box, sizeof box);
  payload.insert(payload.end(), properties.begin(), properties.end());
  payload.push_back(0);
  const float facing[9] = {-1, 0, 0, 0, -1, 0, 0, 0, 1};
  node.AddJoint(facing, C3DVector(front, 0.0f, 0.0f), kJointBox, uint32_t(payload.size()), payload.data(), false,
                -1);
}

Shape Panel(float left, float right, float bottom, float top, uint32_t colour, float front = 1.0f,
            float depth = 0.2f) {
  Shape s;
  s.Box(C3DVector(front, right, bottom), C3DVector(front + depth, left, top), colour, colour);
  return s;
}

// A scroll bar on its track with a "Nub" that "SlideMe" carries from one
// offset to the other. The nub's node stands at its box's centre, so that
// the track the bar reads from the sequence runs through the nub.
void AddScrollBar(MeshTree& tree, CShadedMesh& parent, const char* name, const std::string& properties,
                  const Shape& track, const C3DVector& nubLo, const C3DVector& nubHi, const C3DVector& slide) {
  const uint32_t onParent = AddPropertyJoint(parent, "ID = " + std::string(name) + "_mount");
  CShadedMesh& bar = AddNodeUnder(tree, parent, name, track, onParent);
  AddPropertyJoint(bar, properties);
  const C3DVector centre = (nubLo + nubHi) * 0.5f;
  const uint32_t onBar = AddNamedJoint(bar, centre, "ID = nub_mount");
  Shape nub;
  nub.Box(nubLo - centre, nubHi - centre, 0xFFD0D0D0u, 0xFFD0D0D0u);
  CShadedMesh& knob = AddNodeUnder(tree, bar, (std::string(name) + "_nub").c_str(), nub, onBar);
  AddPropertyJoint(knob, "type = node, ID = Nub");
  AddPoseSequences(knob, {{"SlideMe", C3DVector(), slide, 30, false}});
}

// One of each control around the "Ok" button (screen y grows to the left,
// z upward; faces towards the camera at x = 1): an editable notes field, a
// three-state dial, a scrolling list with its bar and highlight, a tree with
// its bar, a drop box, a slider, a camera and a dock for the badge mesh. The
// top-left corner stays clear, showing the backdrop.
void AddControlSamples(MeshTree& tree, uint32_t mount) {
  CShadedMesh& root = tree.Root();
  const std::string face = "Type_Face = \"DejaVu Sans\"";
  AddPropertyJoint(root, "type = camera, ID = SideView");
  AddNamedJoint(root, C3DVector(0.9f, 0.9f, -1.4f), "type = attach point, ID = Dock");

  CShadedMesh& notes = AddNodeUnder(tree, root, "notes", Panel(1.5f, -1.5f, 1.2f, 2.6f, 0xFF283848u), mount);
  AddTextBox(notes, 0.95f, 1.4f, -1.4f, 1.25f, 2.55f,
             "type = text field, ID = Notes, " + face + ", num_lines = 3, editable, color = 255, 255, 160");

  CShadedMesh& dial = AddNodeUnder(tree, root, "dial", Panel(-2.8f, -3.4f, 2.0f, 2.6f, 0xFF30A0A0u), mount);
  AddPropertyJoint(dial, "type = cycle control, ID = Dial, num_states = 3, rclickback");
  {
    const auto at = [](int state) { return C3DVector(0.0f, -0.4f * float(state), 0.0f); };
    std::vector<PoseSpan> spans;
    for (int s = 0; s < 3; ++s) {
      char name[32];
      std::snprintf(name, sizeof name, "Idle%.2d", s);
      spans.push_back({name, at(s), at(s), 15, true});
      std::snprintf(name, sizeof name, "FwdTo%.2d", s);
      spans.push_back({name, at((s + 2) % 3), at(s), 9, false});
      std::snprintf(name, sizeof name, "BackTo%.2d", s);
      spans.push_back({name, at((s + 1) % 3), at(s), 9, false});
    }
    AddPoseSequences(dial, spans);
  }

  // The list: four rows of 0.6 on the left, its bar beside it and the
  // highlight behind the first row (the list moves it down row by row).
  CShadedMesh& list = AddNodeUnder(tree, root, "list", Panel(4.2f, 2.2f, -1.2f, 1.2f, 0xFF283848u), mount);
  AddPropertyJoint(list, "type = scroll list box, ID = List");
  AddTextBox(list, 0.9f, 4.1f, 2.3f, -1.2f, 1.2f,
             "type = text field, ID = Text, " + face + ", num_lines = 4, highlight_color = 255, 230, 90");
  AddScrollBar(tree, list, "listbar", "type = scroll bar, ID = VScroll", Panel(2.15f, 1.9f, -1.2f, 1.2f, 0xFF707070u),
               C3DVector(0.9f, 1.9f, 0.8f), C3DVector(1.0f, 2.15f, 1.2f), C3DVector(0.0f, 0.0f, -2.0f));
  {
    const uint32_t onList = AddPropertyJoint(list, "ID = highlight_mount");
    CShadedMesh& bar =
        AddNodeUnder(tree, list, "highlight", Panel(4.15f, 2.25f, 0.6f, 1.2f, 0xFF5868A0u, 0.97f, 0.02f), onList);
    AddPropertyJoint(bar, "type = node, ID = Highlight");
  }

  // The tree: four rows on the right with its bar at the right edge.
  CShadedMesh& browser =
      AddNodeUnder(tree, root, "browser", Panel(-1.9f, -4.1f, -1.2f, 1.2f, 0xFF283848u), mount);
  AddPropertyJoint(browser, "type = scroll tree control, ID = Browser");
  AddTextBox(browser, 0.9f, -2.0f, -4.0f, -1.2f, 1.2f,
             "type = tree control, ID = Tree, " + face + ", num_lines = 4, highlight_color = 255, 230, 90");
  AddScrollBar(tree, browser, "treebar", "type = scroll bar, ID = VScroll",
               Panel(-4.15f, -4.45f, -1.2f, 1.2f, 0xFF707070u), C3DVector(0.9f, -4.45f, 0.8f),
               C3DVector(1.0f, -4.15f, 1.2f), C3DVector(0.0f, 0.0f, -2.0f));

  // The drop box: its label, the button that opens it and the list below
  // them, hidden until it opens.
  CShadedMesh& choice =
      AddNodeUnder(tree, root, "choice", Panel(4.2f, 1.8f, -2.1f, -1.6f, 0xFF405060u), mount);
  AddPropertyJoint(choice, "type = drop box, ID = Choice");
  AddTextBox(choice, 0.95f, 4.1f, 1.9f, -2.1f, -1.6f, "type = text field, ID = Label, " + face + ", num_lines = 1");
  {
    const uint32_t onChoice = AddPropertyJoint(choice, "ID = button_mount");
    CShadedMesh& opener =
        AddNodeUnder(tree, choice, "choicebutton", Panel(1.7f, 1.3f, -2.1f, -1.6f, 0xFF8060C0u), onChoice);
    AddPropertyJoint(opener, "type = button, ID = Button");
    AddButtonPoses(opener);
    const uint32_t onChoiceList = AddPropertyJoint(choice, "ID = list_mount");
    CShadedMesh& entries = AddNodeUnder(tree, choice, "choicelist",
                                        Panel(4.2f, 1.8f, -3.3f, -2.1f, 0xFF304860u, 0.9f, 0.2f), onChoiceList);
    AddPropertyJoint(entries, "type = scroll list box, ID = Scroll Box");
    AddTextBox(entries, 0.85f, 4.1f, 1.9f, -3.3f, -2.1f,
               "type = text field, ID = Text, " + face + ", num_lines = 3, highlight_color = 255, 230, 90");
  }

  // The slider: five stops along the bottom right.
  AddScrollBar(tree, root, "slider", "type = scroll bar, ID = Slider, stop_points = 5",
               Panel(-0.5f, -4.3f, -2.55f, -2.35f, 0xFF707070u), C3DVector(0.9f, -1.0f, -2.75f),
               C3DVector(1.0f, -0.6f, -2.15f), C3DVector(0.0f, -3.2f, 0.0f));
}

// The badge: a small mesh of its own that sits on the test screen's "Dock"
// through its "attach to" joint.
bool WriteTestScreenBadge(const std::string& dataFolder) {
  MeshTree tree;
  tree.selfLit = true;
  Shape badge;
  badge.Box(C3DVector(-0.1f, -0.35f, -0.35f), C3DVector(0.1f, 0.35f, 0.35f), 0xFFE0C020u, 0xFFE0C020u);
  badge.Box(C3DVector(-0.15f, -0.15f, -0.15f), C3DVector(-0.1f, 0.15f, 0.15f), 0xFFC03020u, 0xFFC03020u);
  CShadedMesh& root = tree.AddRoot("badge", badge);
  AddPropertyJoint(root, "type = attach to, location = Dock");
  return tree.Save(dataFolder + "/ui/test/badge.mesh");
}

// A backdrop seen from its camera ten units back, a button group over it
// with its collision node, an "Ok" button carrying a one-line editable text
// field in a box over its face and one of each other control around it,
// lit by one ambient light; the badge mesh that sits on its dock.
bool WriteTestScreen(const std::string& dataFolder) {
  MeshTree tree;
  tree.selfLit = true;
  Shape backdrop;
  backdrop.Box(C3DVector(2.0f, -4.0f, -3.0f), C3DVector(2.2f, 4.0f, 3.0f), 0xFF203050u, 0xFF203050u);
  CShadedMesh& root = tree.AddRoot("screen", backdrop);
  AddPropertyJoint(root, "type = button group, ID = Main");
  const float camera[4] = {0.0f, 0.8f, 0.5f, 100.0f};
  root.AddJoint(kIdentity, C3DVector(-10.0f, 0.0f, 0.0f), kJointCameraMarker, sizeof camera, camera, false, -1);
  LightJointData light;
  light.m_Kind = kLightAmbient;
  light.m_Colour[0] = light.m_Colour[1] = light.m_Colour[2] = 1.0f;
  root.AddJoint(kIdentity, C3DVector(), kJointLightSource, sizeof light, &light, false, -1);
  const uint32_t mount = AddPropertyJoint(root, "ID = mount");
  AddSequences(root, {{"over", 15, 0}}, "screen");

  Shape button;
  button.Box(C3DVector(1.0f, -1.5f, -0.5f), C3DVector(1.2f, 1.5f, 0.5f), 0xFFE08020u, 0xFFE08020u);
  tree.AddChild("ok", button, mount);
  CShadedMesh& ok = *tree.nodes.back();
  AddPropertyJoint(ok, "type = button, ID = Ok");
  AddButtonPoses(ok);
  // The title's box lies just in front of the button's face, turned to the
  // camera so that its text (along the box's +y) reads left to right.
  {
    const std::string title =
        "type = text field, ID = Title, Type_Face = \"DejaVu Sans\", num_lines = 1, editable, default_text = Ok";
    const float box[6] = {-0.05f, -1.4f, -0.4f, 0.0f, 1.4f, 0.4f};
    std::vector<uint8_t> payload(sizeof box);
    std::memcpy(payload.data(), box, sizeof box);
    payload.insert(payload.end(), title.begin(), title.end());
    payload.push_back(0);
    const float facing[9] = {-1, 0, 0, 0, -1, 0, 0, 0, 1};
    ok.AddJoint(facing, C3DVector(0.95f, 0.0f, 0.0f), kJointBox, uint32_t(payload.size()), payload.data(), false,
                -1);
  }

  Shape collision;
  collision.Box(C3DVector(1.9f, -4.0f, -3.0f), C3DVector(2.0f, 4.0f, 3.0f), 0xFFFFFFFFu, 0xFFFFFFFFu);
  tree.AddChild("JOINT_COLLISION", collision, mount);
  AddControlSamples(tree, mount);

  const bool mesh = tree.Save(dataFolder + "/ui/test/screen.mesh");
  const bool badge = WriteTestScreenBadge(dataFolder);
  return WriteScreenSounds(dataFolder + "/ui/test/screen.bsnd") && mesh && badge;
}

void AddFacingTextBox(CShadedMesh& mesh, float x, float y0, float y1, float z0, float z1,
                      const std::string& properties);
void AddCaption(CShadedMesh& mesh, float x, float y0, float y1, float z0, float z1,
                const std::string& caption);

// The height of a line of the editors' screens: the lists' rows, the
// captions and the choosers' labels read alike.
constexpr float kScreenLine = 0.26f;

// The parts a drop box is joined from, over its box (y0..y1, z0..z1 in front
// of x 1.6): the "Label" showing the choice, the "Button" at its right end
// and the "Scroll Box" list that opens below it.
void AddDropBoxParts(MeshTree& tree, CShadedMesh& box, float y0, float y1, float z0, float z1) {
  // The label's line is as tall as the screen's other lines, in the middle
  // of the box.
  const float middle = 0.5f * (z0 + z1), half = 0.5f * std::min(kScreenLine, std::fabs(z1 - z0) - 0.1f);
  AddFacingTextBox(box, 1.55f, y1 - 0.05f, y0 + 0.6f, middle - half, middle + half,
                   "type = text field, ID = Label, Type_Face = \"DejaVu Sans\", num_lines = 1");
  const uint32_t mount = AddPropertyJoint(box, "ID = mount");
  Shape button;
  button.Box(C3DVector(1.5f, y0, z0), C3DVector(1.58f, y0 + 0.5f, z1), 0xFF4080C0u, 0xFF4080C0u);
  CShadedMesh& buttonNode = tree.AddChildTo(box, "Button", button, mount);
  AddPropertyJoint(buttonNode, "type = button, ID = Button");
  const float listTop = z0 - 0.05f, listBottom = z0 - 1.25f;
  Shape list;
  list.Box(C3DVector(1.3f, y0, listBottom), C3DVector(1.38f, y1, listTop), 0xFF303C48u, 0xFF303C48u);
  CShadedMesh& listNode = tree.AddChildTo(box, "Scroll Box", list, mount);
  AddPropertyJoint(listNode, "type = scroll list box, ID = Scroll Box");
  AddFacingTextBox(listNode, 1.25f, y1 - 0.05f, y0 + 0.05f, listBottom + 0.05f, listTop - 0.05f,
                   "type = text field, ID = Text, Type_Face = \"DejaVu Sans\", num_lines = 4");
}

// The bitmap editor's screen: a flat view of the layer (the box joint
// "BitmapArea", its face at the largest x turned to the camera's side), the
// palette and layer choosers, the alpha bar and its text, the brush size and
// the close and save buttons.
bool WriteBitmapEditorScreen(const std::string& dataFolder) {
  MeshTree tree;
  tree.selfLit = true;
  Shape backdrop;
  backdrop.Box(C3DVector(2.0f, -4.0f, -3.0f), C3DVector(2.2f, 4.0f, 3.0f), 0xFF202830u, 0xFF202830u);
  CShadedMesh& root = tree.AddRoot("bitmap", backdrop);
  AddPropertyJoint(root, "type = button group, ID = Main");
  const float camera[4] = {0.0f, 0.8f, 0.5f, 100.0f};
  root.AddJoint(kIdentity, C3DVector(-10.0f, 0.0f, 0.0f), kJointCameraMarker, sizeof camera, camera, false, -1);
  LightJointData light;
  light.m_Kind = kLightAmbient;
  light.m_Colour[0] = light.m_Colour[1] = light.m_Colour[2] = 1.0f;
  root.AddJoint(kIdentity, C3DVector(), kJointLightSource, sizeof light, &light, false, -1);
  const uint32_t mount = AddPropertyJoint(root, "ID = mount");
  // The flat view stands in front of the backdrop; it has no faces of its
  // own, the editor draws the layer on it.
  AddMarkerBox(root, C3DVector(), C3DVector(1.4f, -3.8f, -2.8f), C3DVector(1.5f, 0.8f, 1.8f),
               "type = attach point, ID = BitmapArea");
  // The alpha's value beside its bar, on the backdrop: it shows and hides
  // with the bar.
  AddFacingTextBox(root, 1.95f, 3.8f, 2.85f, -1.75f - 0.5f * kScreenLine, -1.75f + 0.5f * kScreenLine,
                   "type = text field, ID = AlphaText, Type_Face = \"DejaVu Sans\", num_lines = 1, "
                   "default_text = 1.000");

  struct Control {
    const char* node;
    const char* properties;
    float y0, y1, z0, z1;
    uint32_t colour;
    const char* caption;
  };
  const Control controls[] = {
      {"close", "type = button, ID = Close", 3.0f, 3.8f, 2.2f, 2.8f, 0xFFC04030u, "Close"},
      {"save", "type = button, ID = Save", 1.2f, 3.8f, 1.4f, 2.0f, 0xFF40A040u, "Save"},
      {"saveall", "type = button, ID = SaveAll", 1.2f, 3.8f, 0.7f, 1.3f, 0xFF40A040u, "Save All"},
      {"palette", "type = drop box, ID = Palette", 1.2f, 3.8f, -0.2f, 0.5f, 0xFF6080C0u, nullptr},
      {"currentbitmap", "type = drop box, ID = CurrentBitmap", 1.2f, 3.8f, -1.1f, -0.4f, 0xFF6080C0u,
       nullptr},
      {"alphascroll", "type = scroll bar, ID = AlphaScroll", 1.2f, 2.75f, -2.0f, -1.5f, 0xFF909090u, nullptr},
  };
  for (const Control& c : controls) {
    Shape shape;
    shape.Box(C3DVector(1.6f, c.y0, c.z0), C3DVector(1.8f, c.y1, c.z1), c.colour, c.colour);
    tree.AddChild(c.node, shape, mount);
    CShadedMesh& node = *tree.nodes.back();
    AddPropertyJoint(node, c.properties);
    if (std::strstr(c.properties, "drop box") != nullptr) AddDropBoxParts(tree, node, c.y0, c.y1, c.z0, c.z1);
    if (c.caption != nullptr) AddCaption(node, 1.55f, c.y0, c.y1, c.z0, c.z1, c.caption);
  }
  // The brush size (the brush's width in metres on the ground) is typed
  // into its box under its label; it starts at the brushes' own size.
  {
    const float y0 = 1.2f, y1 = 2.3f, z0 = -2.8f, z1 = -2.2f;
    Shape shape;
    shape.Box(C3DVector(1.6f, y0, z0), C3DVector(1.8f, y1, z1), 0xFF101820u, 0xFF101820u);
    tree.AddChild("brushsize", shape, mount);
    CShadedMesh& node = *tree.nodes.back();
    const float middle = 0.5f * (z0 + z1), half = 0.5f * kScreenLine;
    AddFacingTextBox(
        node, 1.55f, y1 - 0.1f, y0 + 0.1f, middle - half, middle + half,
        "type = text field, ID = BrushSize, Type_Face = \"DejaVu Sans\", num_lines = 1, editable, "
        "default_text = 1");
    AddFacingTextBox(root, 1.95f, 3.8f, 2.4f, middle - half, middle + half,
                     "type = text field, ID = BrushSizeLabel, Type_Face = \"DejaVu Sans\", num_lines = 1, "
                     "default_text = \"Brush Size\"");
  }
  const bool mesh = tree.Save(dataFolder + "/ui/paramedit/bitmap.mesh");
  return WriteScreenSounds(dataFolder + "/ui/paramedit/bitmap.bsnd", {"Close", "Save", "SaveAll"}) && mesh;
}

// --- the parameter editor's, navigator's and level edit layer's screens ---

// A text box facing the screen's camera over the rectangle (y0..y1 from the
// camera's right to its left, z0..z1 upwards) just in front of x, with the
// text field's (or tree's) properties.
void AddFacingTextBox(CShadedMesh& mesh, float x, float y0, float y1, float z0, float z1,
                      const std::string& properties) {
  // The box's +y runs to the camera's right, so its text reads left to right.
  const float w = 0.5f * std::fabs(y1 - y0), h = 0.5f * std::fabs(z1 - z0);
  const float box[6] = {-0.05f, -w, -h, 0.0f, w, h};
  std::vector<uint8_t> payload(sizeof box);
  std::memcpy(payload.data(), box, sizeof box);
  payload.insert(payload.end(), properties.begin(), properties.end());
  payload.push_back(0);
  const float facing[9] = {-1, 0, 0, 0, -1, 0, 0, 0, 1};
  mesh.AddJoint(facing, C3DVector(x, 0.5f * (y0 + y1), 0.5f * (z0 + z1)), kJointBox, uint32_t(payload.size()),
                payload.data(), false, -1);
}

// A button's caption: one line, centred in front of its face, as tall as
// the screen's lines or smaller where a long caption would not fit across.
// The caption is a text field that nothing edits.
void AddCaption(CShadedMesh& mesh, float x, float y0, float y1, float z0, float z1,
                const std::string& caption) {
  const float width = std::fabs(y1 - y0) - 0.1f, height = std::fabs(z1 - z0) - 0.1f;
  // A glyph of the face is about half a line wide.
  const float fits = width / (0.5f * float(std::max<size_t>(caption.size(), 1)));
  const float line = std::max(0.05f, std::min({kScreenLine, height, fits}));
  const float middle = 0.5f * (z0 + z1);
  AddFacingTextBox(mesh, x, y0, y1, middle - 0.5f * line, middle + 0.5f * line,
                   "type = text field, ID = Caption, Type_Face = \"DejaVu Sans\", num_lines = 1, "
                   "justification = centered, default_text = \"" +
                       caption + "\"");
}

// What a button of an editor's screen says: its name in words ("SaveSelected"
// says "Save Selected"), without a trailing "Button"; a few say it shorter.
std::string ButtonCaption(const std::string& id) {
  static const std::pair<const char*, const char*> kShort[] = {
      {"ShowNavigator", "Navigator"}, {"IncButton", "+"}, {"DecButton", "-"}, {"BooleanCheckbox", ""}};
  for (const auto& [name, caption] : kShort)
    if (id == name) return caption;
  std::string name = id;
  if (name.size() > 6 && name.compare(name.size() - 6, 6, "Button") == 0) name.resize(name.size() - 6);
  std::string words;
  for (size_t i = 0; i < name.size(); ++i) {
    const bool upper = std::isupper(static_cast<unsigned char>(name[i])) != 0;
    if (upper && i > 0 && std::islower(static_cast<unsigned char>(name[i - 1])) != 0) words += ' ';
    words += name[i];
  }
  return words;
}

// What an editor screen holds: named pieces in rectangles of the screen
// (y from the camera's left edge 4 to its right edge -4, z from -3 up to 3),
// nested by their container.
struct ScreenPiece {
  enum Kind { kContainer, kButton, kField, kList, kTree, kDropBox };
  Kind kind;
  const char* id;
  const char* parent;  // null: the screen itself
  float y0, y1, z0, z1;
  int lines;
  bool editable;
};

std::string FieldProperties(const char* id, int lines, bool editable) {
  std::string text = std::string("type = text field, ID = ") + id +
                     ", Type_Face = \"DejaVu Sans\", num_lines = " + std::to_string(lines < 1 ? 1 : lines);
  if (editable) text += ", editable";
  return text;
}

// Builds the pieces into a screen mesh with its camera and light; each
// button, list, tree and container is a node of its own (its box drawn a
// step in front of its container's), each field a text box on its
// container's node. A screen over the running level has no backdrop: the
// level shows, and takes the clicks, between its pieces. Answers the button
// names for the sound file.
std::vector<std::string> BuildEditorScreen(MeshTree& tree, const char* rootName, const ScreenPiece* pieces,
                                           size_t count, bool backdropped) {
  tree.selfLit = true;
  // Without a backdrop the root keeps a sliver in the screen's corner: a
  // mesh node has faces.
  Shape backdrop;
  if (backdropped) {
    backdrop.Box(C3DVector(2.0f, -4.0f, -3.0f), C3DVector(2.2f, 4.0f, 3.0f), 0xFF202830u, 0xFF202830u);
  } else {
    backdrop.Box(C3DVector(2.0f, 3.98f, -3.0f), C3DVector(2.2f, 4.0f, -2.98f), 0xFF202830u, 0xFF202830u);
  }
  CShadedMesh& root = tree.AddRoot(rootName, backdrop);
  AddPropertyJoint(root, "type = button group, ID = Screen");
  const float camera[4] = {0.0f, 0.8f, 0.5f, 100.0f};
  root.AddJoint(kIdentity, C3DVector(-10.0f, 0.0f, 0.0f), kJointCameraMarker, sizeof camera, camera, false, -1);
  LightJointData light;
  light.m_Kind = kLightAmbient;
  light.m_Colour[0] = light.m_Colour[1] = light.m_Colour[2] = 1.0f;
  root.AddJoint(kIdentity, C3DVector(), kJointLightSource, sizeof light, &light, false, -1);

  struct Placed {
    const char* id;
    CShadedMesh* node;
    uint32_t mount;
    float front;
  };
  std::vector<Placed> placed = {{nullptr, &root, AddPropertyJoint(root, "ID = mount"), 2.0f}};
  const auto find = [&placed](const char* id) -> Placed& {
    for (Placed& p : placed)
      if (id != nullptr && p.id != nullptr && std::strcmp(p.id, id) == 0) return p;
    return placed.front();
  };
  std::vector<std::string> buttons;
  for (size_t i = 0; i < count; ++i) {
    const ScreenPiece& piece = pieces[i];
    Placed& parent = find(piece.parent);
    const float front = parent.front - 0.15f;
    if (piece.kind == ScreenPiece::kField) {
      AddFacingTextBox(*parent.node, front - 0.06f, piece.y0, piece.y1, piece.z0, piece.z1,
                       FieldProperties(piece.id, piece.lines, piece.editable));
      continue;
    }
    uint32_t colour = 0xFF384858u;
    std::string properties;
    switch (piece.kind) {
      case ScreenPiece::kContainer: properties = "type = button group"; colour = 0xFF2C3A48u; break;
      case ScreenPiece::kButton: properties = "type = button"; colour = 0xFF4080C0u; break;
      case ScreenPiece::kList: properties = "type = scroll list box"; colour = 0xFF303C48u; break;
      case ScreenPiece::kTree: properties = "type = scroll tree control"; colour = 0xFF303C48u; break;
      case ScreenPiece::kDropBox: properties = "type = drop box"; colour = 0xFF6080C0u; break;
      case ScreenPiece::kField: break;
    }
    properties += std::string(", ID = ") + piece.id;
    Shape shape;
    shape.Box(C3DVector(front, std::min(piece.y0, piece.y1), std::min(piece.z0, piece.z1)),
              C3DVector(front + 0.1f, std::max(piece.y0, piece.y1), std::max(piece.z0, piece.z1)), colour, colour);
    // Node names need not be unique; the control's ID is what binds.
    CShadedMesh& node = tree.AddChildTo(*parent.node, piece.id, shape, parent.mount);
    AddPropertyJoint(node, properties);
    if (piece.kind == ScreenPiece::kButton) {
      buttons.push_back(piece.id);
      const std::string caption = ButtonCaption(piece.id);
      if (!caption.empty()) AddCaption(node, front - 0.06f, piece.y0, piece.y1, piece.z0, piece.z1, caption);
    }
    if (piece.kind == ScreenPiece::kList)
      AddFacingTextBox(node, front - 0.06f, piece.y0 - 0.05f, piece.y1 + 0.05f, piece.z0 + 0.05f, piece.z1 - 0.05f,
                       FieldProperties("Text", piece.lines, piece.editable));
    if (piece.kind == ScreenPiece::kTree)
      AddFacingTextBox(node, front - 0.06f, piece.y0 - 0.05f, piece.y1 + 0.05f, piece.z0 + 0.05f, piece.z1 - 0.05f,
                       std::string("type = tree control, ID = Tree, Type_Face = \"DejaVu Sans\", num_lines = ") +
                           std::to_string(piece.lines));
    placed.push_back({piece.id, &node, AddPropertyJoint(node, "ID = mount"), front});
  }
  return buttons;
}

bool SaveEditorScreen(MeshTree& tree, const std::vector<std::string>& buttons, const std::string& meshPath) {
  const bool mesh = tree.Save(meshPath);
  std::vector<const char*> names;
  for (const std::string& button : buttons) names.push_back(button.c_str());
  return WriteScreenSounds(meshPath.substr(0, meshPath.size() - 4) + "bsnd", names) && mesh;
}

// The parameter editor: the value's tree on the left, its controls, the
// file fields and buttons, and one panel for each parameter type's editing
// (all on the same place; the editor shows one at a time).
bool WriteParamEditorScreen(const std::string& dataFolder) {
  using P = ScreenPiece;
  // The panels' area, right of the tree and below the controls.
  constexpr float L = -0.2f, R = -3.9f, T = -0.2f, B = -2.9f;
  const ScreenPiece pieces[] = {
      {P::kTree, "main", nullptr, 3.9f, 0.0f, -2.9f, 2.9f, 22, false},
      {P::kContainer, "MainControls", nullptr, -0.1f, -3.95f, 1.4f, 2.95f, 1, false},
      {P::kField, "Datatype", "MainControls", -0.2f, -2.2f, 2.5f, 2.85f, 1, false},
      {P::kButton, "CopyButton", "MainControls", -2.3f, -3.05f, 2.5f, 2.85f, 1, false},
      {P::kButton, "PasteButton", "MainControls", -3.1f, -3.85f, 2.5f, 2.85f, 1, false},
      {P::kList, "Help", "MainControls", -0.2f, -3.85f, 1.5f, 2.4f, 3, false},
      {P::kContainer, "LoadSave", nullptr, -0.1f, -3.95f, -0.1f, 1.3f, 1, false},
      {P::kField, "Filename", "LoadSave", -0.2f, -2.2f, 0.95f, 1.2f, 1, false},
      {P::kField, "Directory", "LoadSave", -0.2f, -2.2f, 0.65f, 0.9f, 1, false},
      {P::kField, "SelectedFile", "LoadSave", -0.2f, -2.2f, 0.35f, 0.6f, 1, true},
      {P::kButton, "Save", "LoadSave", -2.3f, -3.05f, 0.9f, 1.2f, 1, false},
      {P::kButton, "Done", "LoadSave", -3.1f, -3.85f, 0.9f, 1.2f, 1, false},
      {P::kButton, "SaveSelected", "LoadSave", -2.3f, -3.05f, 0.35f, 0.65f, 1, false},
      {P::kButton, "LoadSelected", "LoadSave", -3.1f, -3.85f, 0.35f, 0.65f, 1, false},
      // Integer, number, string and file values: the text and two steps.
      {P::kList, "SingleValue", nullptr, L, -2.6f, -0.5f, -0.9f, 1, true},
      {P::kButton, "IncButton", "SingleValue", -2.7f, -3.2f, -0.5f, -0.9f, 1, false},
      {P::kButton, "DecButton", "SingleValue", -3.3f, -3.8f, -0.5f, -0.9f, 1, false},
      {P::kContainer, "BooleanEdit", nullptr, L, R, T, -1.0f, 1, false},
      {P::kField, "Label", "BooleanEdit", L - 0.1f, -2.6f, -0.4f, -0.8f, 1, false},
      {P::kButton, "BooleanCheckbox", "BooleanEdit", -2.8f, -3.3f, -0.4f, -0.8f, 1, false},
      {P::kContainer, "EnumEdit", nullptr, L, R, T, B, 1, false},
      {P::kField, "CurrentValue", "EnumEdit", L - 0.1f, -2.6f, -0.3f, -0.65f, 1, false},
      {P::kButton, "ChangeButton", "EnumEdit", -2.7f, -3.8f, -0.3f, -0.65f, 1, false},
      {P::kList, "ListBox", "EnumEdit", L - 0.1f, R + 0.1f, -0.8f, -2.8f, 6, false},
      {P::kContainer, "VectorEdit", nullptr, L, R, T, -1.7f, 1, false},
      {P::kField, "NumElements", "VectorEdit", L - 0.1f, -2.0f, -0.3f, -0.6f, 1, false},
      {P::kField, "InsertPosition", "VectorEdit", L - 0.1f, -2.0f, -0.75f, -1.05f, 1, true},
      {P::kField, "DeletePosition", "VectorEdit", L - 0.1f, -2.0f, -1.2f, -1.5f, 1, true},
      {P::kButton, "InsertButton", "VectorEdit", -2.1f, -3.8f, -0.75f, -1.05f, 1, false},
      {P::kButton, "DeleteButton", "VectorEdit", -2.1f, -3.8f, -1.2f, -1.5f, 1, false},
      {P::kButton, "ClearButton", "VectorEdit", -2.1f, -3.8f, -0.3f, -0.6f, 1, false},
      {P::kContainer, "RGBEdit", nullptr, L, R, T, -1.4f, 1, false},
      {P::kField, "EditX", "RGBEdit", L - 0.1f, -2.0f, -0.3f, -0.6f, 1, true},
      {P::kField, "EditY", "RGBEdit", -2.1f, -3.8f, -0.3f, -0.6f, 1, true},
      {P::kField, "EditZ", "RGBEdit", L - 0.1f, -2.0f, -0.8f, -1.1f, 1, true},
      {P::kField, "EditW", "RGBEdit", -2.1f, -3.8f, -0.8f, -1.1f, 1, true},
      {P::kContainer, "3DVectorEdit", nullptr, L, R, T, -1.9f, 1, false},
      {P::kField, "EditX", "3DVectorEdit", L - 0.1f, -1.4f, -0.3f, -0.6f, 1, true},
      {P::kField, "EditY", "3DVectorEdit", -1.5f, -2.6f, -0.3f, -0.6f, 1, true},
      {P::kField, "EditZ", "3DVectorEdit", -2.7f, -3.8f, -0.3f, -0.6f, 1, true},
      {P::kButton, "Pick", "3DVectorEdit", L - 0.1f, -1.4f, -1.2f, -1.6f, 1, false},
      {P::kButton, "Move", "3DVectorEdit", -1.5f, -2.6f, -1.2f, -1.6f, 1, false},
      {P::kButton, "Focus", "3DVectorEdit", -2.7f, -3.8f, -1.2f, -1.6f, 1, false},
      {P::kContainer, "4DVectorEdit", nullptr, L, R, T, -1.4f, 1, false},
      {P::kField, "EditX", "4DVectorEdit", L - 0.1f, -2.0f, -0.3f, -0.6f, 1, true},
      {P::kField, "EditY", "4DVectorEdit", -2.1f, -3.8f, -0.3f, -0.6f, 1, true},
      {P::kField, "EditZ", "4DVectorEdit", L - 0.1f, -2.0f, -0.8f, -1.1f, 1, true},
      {P::kField, "EditW", "4DVectorEdit", -2.1f, -3.8f, -0.8f, -1.1f, 1, true},
      {P::kContainer, "OrientationEdit", nullptr, L, R, T, -1.9f, 1, false},
      {P::kField, "EditX", "OrientationEdit", L - 0.1f, -1.4f, -0.3f, -0.6f, 1, true},
      {P::kField, "EditY", "OrientationEdit", -1.5f, -2.6f, -0.3f, -0.6f, 1, true},
      {P::kField, "EditZ", "OrientationEdit", -2.7f, -3.8f, -0.3f, -0.6f, 1, true},
      {P::kButton, "Pick", "OrientationEdit", L - 0.1f, -1.2f, -1.2f, -1.6f, 1, false},
      {P::kButton, "Move", "OrientationEdit", -1.3f, -2.2f, -1.2f, -1.6f, 1, false},
      {P::kButton, "Rotate", "OrientationEdit", -2.3f, -3.0f, -1.2f, -1.6f, 1, false},
      {P::kButton, "Focus", "OrientationEdit", -3.1f, -3.8f, -1.2f, -1.6f, 1, false},
      {P::kContainer, "BoxEdit", nullptr, L, R, T, -2.2f, 1, false},
      {P::kField, "EditX", "BoxEdit", L - 0.1f, -1.4f, -0.3f, -0.6f, 1, true},
      {P::kField, "EditY", "BoxEdit", -1.5f, -2.6f, -0.3f, -0.6f, 1, true},
      {P::kField, "EditZ", "BoxEdit", -2.7f, -3.8f, -0.3f, -0.6f, 1, true},
      {P::kField, "EditDX", "BoxEdit", L - 0.1f, -1.4f, -0.8f, -1.1f, 1, true},
      {P::kField, "EditDY", "BoxEdit", -1.5f, -2.6f, -0.8f, -1.1f, 1, true},
      {P::kField, "EditDZ", "BoxEdit", -2.7f, -3.8f, -0.8f, -1.1f, 1, true},
      {P::kButton, "Pick", "BoxEdit", L - 0.1f, -1.2f, -1.6f, -2.0f, 1, false},
      {P::kButton, "Move", "BoxEdit", -1.3f, -2.2f, -1.6f, -2.0f, 1, false},
      {P::kButton, "Scale", "BoxEdit", -2.3f, -3.0f, -1.6f, -2.0f, 1, false},
      {P::kButton, "Focus", "BoxEdit", -3.1f, -3.8f, -1.6f, -2.0f, 1, false},
      {P::kContainer, "PathEdit", nullptr, L, R, T, B, 1, false},
      {P::kField, "PathName", "PathEdit", L - 0.1f, -2.6f, -0.3f, -0.6f, 1, true},
      {P::kButton, "NewButton", "PathEdit", -2.7f, -3.8f, -0.3f, -0.6f, 1, false},
      {P::kField, "CurrentNode", "PathEdit", L - 0.1f, -1.9f, -0.75f, -1.05f, 1, false},
      {P::kField, "NumNodes", "PathEdit", -2.0f, -3.8f, -0.75f, -1.05f, 1, false},
      {P::kButton, "EditMode", "PathEdit", L - 0.1f, -1.9f, -1.2f, -1.5f, 1, false},
      {P::kButton, "SaveButton", "PathEdit", -2.0f, -3.8f, -1.2f, -1.5f, 1, false},
      {P::kList, "ListBox", "PathEdit", L - 0.1f, R + 0.1f, -1.6f, -2.8f, 4, false},
  };
  MeshTree tree;
  const std::vector<std::string> buttons = BuildEditorScreen(tree, "paramedit", pieces, std::size(pieces), false);
  return SaveEditorScreen(tree, buttons, dataFolder + "/ui/paramedit/paramedit.mesh");
}

// The navigator: the kinds of files and the files of the chosen kind, the
// folder, the new file's name and the buttons, in a panel that
// "ShowNavigator" folds away.
bool WriteNavigatorScreen(const std::string& dataFolder) {
  using P = ScreenPiece;
  const ScreenPiece pieces[] = {
      {P::kButton, "Done", nullptr, -3.2f, -3.9f, 2.5f, 2.9f, 1, false},
      {P::kButton, "ShowNavigator", nullptr, -2.3f, -3.1f, 2.5f, 2.9f, 1, false},
      {P::kContainer, "Navigator", nullptr, 3.9f, 0.1f, -2.9f, 2.9f, 1, false},
      {P::kList, "TypesList", "Navigator", 3.8f, 1.7f, -0.2f, 2.4f, 10, false},
      {P::kList, "FileList", "Navigator", 1.6f, 0.2f, -0.2f, 2.4f, 10, false},
      {P::kField, "Path", "Navigator", 3.8f, 0.2f, 2.45f, 2.8f, 1, false},
      {P::kField, "Filename", "Navigator", 3.8f, 1.2f, -0.7f, -1.0f, 1, true},
      {P::kButton, "Create", "Navigator", 1.1f, 0.2f, -0.7f, -1.0f, 1, false},
      {P::kButton, "Edit", "Navigator", 3.8f, 2.6f, -1.3f, -1.7f, 1, false},
      {P::kButton, "Refresh", "Navigator", 2.5f, 1.3f, -1.3f, -1.7f, 1, false},
      {P::kButton, "Camera", "Navigator", 3.8f, 2.6f, -2.0f, -2.4f, 1, false},
      {P::kButton, "Play", "Navigator", 2.5f, 1.3f, -2.0f, -2.4f, 1, false},
  };
  MeshTree tree;
  const std::vector<std::string> buttons = BuildEditorScreen(tree, "navigator", pieces, std::size(pieces), true);
  return SaveEditorScreen(tree, buttons, dataFolder + "/ui/paramedit/navigator.mesh");
}

// The level edit layer: the classes, the types of the chosen class, the
// objects, and the buttons, along the left edge so that the level shows.
bool WriteLevelEditScreen(const std::string& dataFolder) {
  using P = ScreenPiece;
  const ScreenPiece pieces[] = {
      {P::kList, "ClassList", nullptr, 3.9f, 2.6f, 1.6f, 2.9f, 5, false},
      {P::kList, "TypeList", nullptr, 3.9f, 2.6f, -0.6f, 1.5f, 8, false},
      {P::kList, "ObjectList", nullptr, 3.9f, 2.6f, -2.2f, -0.7f, 6, false},
      {P::kButton, "Kill", nullptr, 3.9f, 3.3f, -2.9f, -2.4f, 1, false},
      {P::kButton, "Done", nullptr, 3.2f, 2.6f, -2.9f, -2.4f, 1, false},
  };
  MeshTree tree;
  const std::vector<std::string> buttons = BuildEditorScreen(tree, "leveledit", pieces, std::size(pieces), false);
  return SaveEditorScreen(tree, buttons, dataFolder + "/ui/leveledit/leveledit.mesh");
}

// The brush cursor: white, its alpha falling from the centre to the edge.
bool WriteBrushTexture(const std::string& dataFolder) {
  constexpr uint32_t kSide = 64;
  std::vector<uint32_t> texels(kSide * kSide);
  const float centre = float(kSide - 1) * 0.5f;
  for (uint32_t y = 0; y < kSide; ++y)
    for (uint32_t x = 0; x < kSide; ++x) {
      const float d = std::hypot(float(x) - centre, float(y) - centre) / (centre + 0.5f);
      const int alpha = int(std::lround(255.0f * std::clamp(1.0f - d, 0.0f, 1.0f)));
      texels[y * kSide + x] = PackColour(255, 255, 255, alpha);
    }
  std::error_code error;
  std::filesystem::create_directories(dataFolder + "/textures", error);
  return WriteDemoTarga(dataFolder + "/textures/basicbrush.tga", kSide, kSide, texels);
}

}  // namespace

bool WriteDemoMeshes(const std::string& dataFolder) {
  const bool plants = WritePlants(dataFolder);
  const bool structures = WriteStructures(dataFolder);
  const bool sky = WriteSky(dataFolder);
  const bool shadow = WriteShadowTexture(dataFolder);
  const bool units = WriteUnits(dataFolder);
  const bool markers = WriteMarkers(dataFolder);
  const bool screen = WriteTestScreen(dataFolder);
  const bool wind = WriteWindMesh(dataFolder);
  const bool bitmapScreen = WriteBitmapEditorScreen(dataFolder);
  const bool brush = WriteBrushTexture(dataFolder);
  const bool arrow = WriteWindArrow(dataFolder);
  const bool editorScreens =
      WriteParamEditorScreen(dataFolder) && WriteNavigatorScreen(dataFolder) && WriteLevelEditScreen(dataFolder);
  return plants && structures && sky && shadow && units && markers && screen && wind && bitmapScreen && brush &&
         arrow && editorScreens;
}

}  // namespace vnmake
