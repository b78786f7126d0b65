/*
 * Computes lightmap texels on the CPU by sampling the scene's lights at points on each triangle.
 * BakeTriangleLightmap does the sampling for one triangle and is shared by two callers.
 * BakeLightmaps runs it over a whole instance tree, adds up the results weighted by coverage, and
 * creates new textures from the averages. RelightTriangleLightmap writes one triangle straight
 * into an existing lightmap without that blending. Both callers turn the mesh's stored 0 to 1
 * coordinates into texel units first, and the light list is worked anew for each sample, so its
 * state does not outlast one.
 */
#include "render/effects/lighting/LightmapBaker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/debug/Debug.h"
#include "render/device/LightingModulation.h"
#include "render/device/Texture.h"
#include "render/device/TextureBitmap.h"
#include "render/device/TextureBitmapDatabase.h"
#include "render/effects/lighting/LightmapRegistry.h"
#include "render/scene/LightList.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/ShadedMesh.h"
#include "render/scene/UnitDirectionTable.h"

namespace {

// A texture flag that marks a surface lit by itself: it bakes white.
constexpr uint32_t kSelfLitTexture = 0x200;
// Lights gathered for a sample, and the shadow rays they cast.
constexpr uint32_t kBakeLightMask = 0x01;
constexpr uint32_t kBakeRayFilter = 0x10000400;

uint8_t ChannelByte(float value) {
  // The negated test sends NaN to 0 along with negative values; anything brighter than 1 saturates
  // at 255, and the rest is cut down, not rounded.
  const float scaled = 255.0f * value;
  if (!(scaled > 0.0f)) return 0;
  return scaled >= 255.0f ? 255 : uint8_t(scaled);
}

bool PointIn2DTriangle(const float c[3][2], float x, float y) {
  auto side = [&](int a, int b) {
    return (c[b][0] - c[a][0]) * (y - c[a][1]) - (c[b][1] - c[a][1]) * (x - c[a][0]);
  };
  // The three signs agree inside the triangle whichever way it is wound, and a point exactly on an
  // edge counts as inside.
  const float s0 = side(0, 1), s1 = side(1, 2), s2 = side(2, 0);
  return (s0 >= 0.0f && s1 >= 0.0f && s2 >= 0.0f) || (s0 <= 0.0f && s1 <= 0.0f && s2 <= 0.0f);
}

float SegmentDistanceSq2D(const float a[2], const float b[2], float x, float y) {
  const float dx = b[0] - a[0], dy = b[1] - a[1];
  const float length = dx * dx + dy * dy;
  // A segment of no length is treated as its first point, which avoids dividing by zero.
  float t = length > 0.0f ? ((x - a[0]) * dx + (y - a[1]) * dy) / length : 0.0f;
  t = std::clamp(t, 0.0f, 1.0f);
  const float px = a[0] + t * dx - x, py = a[1] + t * dy - y;
  return px * px + py * py;
}

// The corner's unit normal: its light-normal group's code, else the face's.
C3DVector CornerNormal(const CShadedMesh& mesh, uint32_t face, uint32_t corner, const C3DVector& faceNormal) {
  const uint32_t group = mesh.m_Faces[face].m_Corners[corner].m_Normal;
  const uint16_t* codes = mesh.GetLightNormalCodes();
  // The group number is checked because the mesh may have no codes or fewer groups than the corner
  // asks for. The result is in mesh space in both cases, so faceNormal must be passed in mesh
  // space too.
  if (codes != nullptr && group < mesh.m_LightGroups.size()) return GetUnitDirectionTable()[codes[group]];
  return faceNormal;
}

}  // namespace

// Corners are in texels, not 0 to 1, and pixels holds width * height values laid out as
// 0xAARRGGBB. samples is a count per side, so 3 means nine samples in a texel. coverage and rect
// are optional outputs; without coverage, border texels are sampled as fully as inner ones.
void BakeTriangleLightmap(CMeshInstance* instance, CLightList* lights, uint32_t triangle, uint32_t* pixels,
                          uint32_t width, uint32_t height, const float corners[3][2], uint32_t samples,
                          float* coverage, LightmapTexelRect* rect) {
  if (instance == nullptr || instance->m_pSourceMesh == nullptr || pixels == nullptr || width == 0 ||
      height == 0)
    return;
  CShadedMesh& mesh = *instance->m_pSourceMesh;
  if (triangle >= mesh.m_FaceIndices.size() || triangle >= mesh.m_Faces.size()) return;

  // 1. The surface: a self-lit texture bakes white.
  const CShadedMesh* root = mesh.m_Root != nullptr ? mesh.m_Root : &mesh;
  // Material numbers index the root mesh's textures, not those of this mesh. One out of range
  // means no texture, and the triangle is lit normally.
  const uint32_t material = mesh.m_Faces[triangle].m_Material;
  const CTexture* texture = material < root->m_Textures.size() ? root->m_Textures[material] : nullptr;
  const bool selfLit = texture != nullptr && (texture->GetFlags() & kSelfLitTexture) != 0;

  // 2. World corners, normals and the light-gathering points just off the
  // surface.
  const COrientation& world = instance->GetWorldTransform();
  const C3DVector* positions = mesh.GetPositions();
  C3DVector p[3], n[3], g[3];
  for (int k = 0; k < 3; ++k) {
    const uint32_t v = mesh.m_FaceIndices[triangle].m_Vertices[k];
    p[k] = positions != nullptr && v < mesh.m_VertexCount ? world.TransformPoint(positions[v]) : C3DVector();
  }
  const C3DVector faceNormal = CSimpleMesh::FaceNormal(p[0], p[1], p[2]);
  for (int k = 0; k < 3; ++k) {
    // The face normal is already in world space, so it is rotated back first; the outer rotation
    // then suits it and a stored mesh normal alike.
    n[k] = Normalized(world.RotateVector(CornerNormal(mesh, triangle, uint32_t(k), world.InverseRotateVector(faceNormal))));
    // The small lift keeps shadow rays from starting on the triangle itself.
    g[k] = p[k] + n[k] * 0.01f;
  }

  // 3. The texel rectangle, kept inside the pixels (a corner at u = 1.0
  // would otherwise reach one texel past the row).
  float lowX = float(width - 1), lowY = float(height - 1), highX = 0.0f, highY = 0.0f;
  for (int k = 0; k < 3; ++k) {
    lowX = std::min(lowX, corners[k][0]);
    lowY = std::min(lowY, corners[k][1]);
    highX = std::max(highX, corners[k][0]);
    highY = std::max(highY, corners[k][1]);
  }
  auto roundLow = [](float m) {
    const float whole = std::floor(m);
    // Takes in one more texel when the edge lies in the lower half of its texel: 5.3 gives 4,
    // while 5.6 gives 5. Together with roundHigh this makes the rectangle include border texels
    // just outside the triangle.
    return int32_t(m > 1.0f && m - whole < 0.49f ? whole - 1.0f : whole);
  };
  auto roundHigh = [](float m, uint32_t side) {
    const float whole = std::floor(m);
    // The mirror case: 7.6 gives 8 and 7.3 gives 7, with no step up from the last texel.
    return int32_t(m - whole > 0.51f && m < float(side - 1) ? std::ceil(m) : whole);
  };
  LightmapTexelRect r;
  r.minX = std::clamp(roundLow(lowX), 0, int32_t(width - 1));
  r.minY = std::clamp(roundLow(lowY), 0, int32_t(height - 1));
  r.maxX = std::clamp(roundHigh(highX, width), 0, int32_t(width - 1));
  r.maxY = std::clamp(roundHigh(highY, height), 0, int32_t(height - 1));
  if (rect != nullptr) *rect = r;

  // 4. Coverage on a 10 x 10 grid; a texel left out but near an edge is a
  // border texel of small weight.
  if (coverage != nullptr) {
    for (int32_t y = r.minY; y <= r.maxY; ++y) {
      for (int32_t x = r.minX; x <= r.maxX; ++x) {
        // Each of the 100 grid points inside the triangle adds 0.01, so a texel cut in half ends
        // near 0.5. The value is reset first, which lets a caller reuse one buffer for many
        // triangles.
        float& cover = coverage[size_t(y) * width + size_t(x)];
        cover = 0.0f;
        for (int j = 0; j < 10; ++j)
          for (int i = 0; i < 10; ++i)
            if (PointIn2DTriangle(corners, float(x) + 0.05f + 0.1f * float(i), float(y) + 0.05f + 0.1f * float(j)))
              cover += 0.01f;
        if (cover == 0.0f) {
          const float cx = float(x) + 0.5f, cy = float(y) + 0.5f;
          float nearest = SegmentDistanceSq2D(corners[0], corners[1], cx, cy);
          nearest = std::min(nearest, SegmentDistanceSq2D(corners[1], corners[2], cx, cy));
          nearest = std::min(nearest, SegmentDistanceSq2D(corners[2], corners[0], cx, cy));
          // The distance is squared, so this reaches about 1.41 texels from the centre. At 0.001 a
          // border texel hardly counts against a triangle that really covers it, but still has a
          // colour where none does.
          if (nearest < 2.0f) cover = 0.001f;
        }
      }
    }
  }

  // 5. A triangle without area in texel space lights nothing.
  for (int a = 0; a < 3; ++a) {
    const int b = (a + 1) % 3;
    if (corners[a][0] == corners[b][0] && corners[a][1] == corners[b][1]) return;
  }

  // 6. Texel space to the triangle's own coordinates (a along p0-p1, b along
  // p0-p2).
  const float e1x = corners[1][0] - corners[0][0], e1y = corners[1][1] - corners[0][1];
  const float e2x = corners[2][0] - corners[0][0], e2y = corners[2][1] - corners[0][1];
  // Twice the signed area in texel space. Three distinct corners in one line pass the check above
  // but give 0 here, and the samples below divide by it.
  const float det = e1x * e2y - e2x * e1y;
  if (det == 0.0f) return;
  const C3DVector edges[3][2] = {{p[0], p[1]}, {p[1], p[2]}, {p[2], p[0]}};

  const float scale = GetLightingModulation().m_VertexColorScale;
  for (int32_t y = r.minY; y <= r.maxY; ++y) {
    for (int32_t x = r.minX; x <= r.maxX; ++x) {
      const float cx = float(x) + 0.5f, cy = float(y) + 0.5f;
      uint32_t count = samples;
      // A texel centred on a corner takes one sample at its centre, so it gets the light of that
      // corner and not an average of its surroundings.
      for (int k = 0; k < 3; ++k)
        if (std::fabs(corners[k][0] - cx) < 0.01f && std::fabs(corners[k][1] - cy) < 0.01f) count = 1;
      if (coverage != nullptr && coverage[size_t(y) * width + size_t(x)] < 0.01f) count = 1;
      if (count == 0) count = 1;
      // With count 3 the samples sit at 1/6, 1/2 and 5/6 of the texel along each axis. A samples
      // value of 0 has become 1 by now, so the division holds.
      const float step = 1.0f / float(count);
      C3DVector sum;
      for (uint32_t j = 0; j < count; ++j) {
        for (uint32_t i = 0; i < count; ++i) {
          const float sx = float(x) + (float(i) + 0.5f) * step - corners[0][0];
          const float sy = float(y) + (float(j) + 0.5f) * step - corners[0][1];
          // Cramer's rule. For corners (0, 0), (10, 0), (0, 10), det is 100 and the offset (2.5,
          // 5) gives a = 25 / 100 = 0.25 and b = 50 / 100 = 0.5.
          float a = (sx * e2y - e2x * sy) / det;
          float b = (e1x * sy - sx * e1y) / det;
          if (a < 0.0f || b < 0.0f || a + b > 1.0f) {
            // Outside the triangle: the nearest point of its edges (the
            // first edge wins a tie).
            const C3DVector q = p[0] + (p[1] - p[0]) * a + (p[2] - p[0]) * b;
            float best = -1.0f;
            for (int e = 0; e < 3; ++e) {
              const C3DVector d = edges[e][1] - edges[e][0];
              const float length = d.LengthSquared();
              const float t = length > 0.0f ? std::clamp((q - edges[e][0]).Dot(d) / length, 0.0f, 1.0f) : 0.0f;
              const float distance = (edges[e][0] + d * t - q).LengthSquared();
              if (best < 0.0f || distance < best) {
                best = distance;
                // Turns the position t on the edge back into a and b: p0 to p1 is (t, 0), p1 to p2
                // is (1 - t, t), and p2 to p0 is (0, 1 - t).
                a = e == 0 ? t : e == 1 ? 1.0f - t : 0.0f;
                b = e == 0 ? 0.0f : e == 1 ? t : 1.0f - t;
              }
            }
          }
          // Outside samples are already on an edge, so only rounding can bring a sample here. The
          // excess is taken equally from both: 0.7 and 0.5 become 0.6 and 0.4.
          if (a + b > 1.0f) {
            const float d = a - b;
            a = (1.0f + d) * 0.5f;
            b = (1.0f - d) * 0.5f;
          }
          if (a < 0.0f) {
            a = 0.0f;
            b = std::min(b, 1.0f);
          }
          if (b < 0.0f) {
            b = 0.0f;
            a = std::min(a, 1.0f);
          }
          // A self-lit surface adds white without consulting the lights; without a light list any
          // other surface adds nothing.
          if (selfLit || lights == nullptr) {
            if (selfLit) sum += C3DVector(1.0f, 1.0f, 1.0f);
            continue;
          }
          const C3DVector point = p[0] + (p[1] - p[0]) * a + (p[2] - p[0]) * b;
          const C3DVector gather = g[0] + (g[1] - g[0]) * a + (g[2] - g[0]) * b;
          C3DVector normal = n[0] + (n[1] - n[0]) * a + (n[2] - n[0]) * b;
          // Corner normals that point opposite ways can cancel out, and a zero vector cannot be
          // normalised.
          if (normal.Length() < 0.000001f)
            normal.Set(1.0f, 0.0f, 0.0f);
          else
            normal.Normalize();
          // The order matters: lights are gathered for this point, the root instance's own lights
          // are added, weights with shadow rays are computed for that set, and only then is the
          // light summed. The first and third steps use the lifted point, the last the point on
          // the surface.
          lights->GatherLightsAt(CBox(gather, gather), kBakeLightMask);
          if (instance->m_pRoot != nullptr) lights->ActivateRecords(instance->m_pRoot->m_LocalLights);
          lights->ComputeWeightsAt(&gather, true, kBakeRayFilter);
          C3DVector light;
          lights->ComputeLighting(light, &normal, &point);
          sum += light;
        }
      }
      // The average of count * count samples, multiplied by the vertex colour scale; self-lit
      // texels pass through the same scale.
      sum *= scale / float(count * count);
      pixels[size_t(y) * width + size_t(x)] =
          0xFF000000u | uint32_t(ChannelByte(sum.x)) << 16 | uint32_t(ChannelByte(sum.y)) << 8 | ChannelByte(sum.z);
    }
  }
}

// Overwrites every texel in the triangle's rectangle, border texels included, so texels shared
// with a neighbouring triangle take this triangle's light alone. It returns without changes when
// the triangle has no lightmap with texels in memory or no stored coordinates.
void RelightTriangleLightmap(CMeshInstance* instance, uint32_t triangle, CLightList* lights, uint32_t samples) {
  if (instance == nullptr || instance->m_pSourceMesh == nullptr) return;
  CTexture* map = instance->GetTriangleLightmap(triangle);
  CTextureBitmap* bitmap = map != nullptr ? map->GetBitmap() : nullptr;
  if (bitmap == nullptr || !bitmap->HasTexels()) return;
  const CMeshDataLayer* set = instance->m_pSourceMesh->GetLightmapSet();
  if (set == nullptr || set->m_ElementSize < 8 || triangle >= set->m_Faces.size()) return;
  // The bake writes 32-bit texels; loaded lightmaps are palettised (or
  // 16-bit), so they are brought to 32 bits before any texel is written.
  // The bitmap leaves the database first: another load of the same bytes
  // must not find the relit texels.
  const TextureBitmapDesc& desc = bitmap->GetDesc();
  if ((desc.m_Flags & kBitmapPalette) != 0 || desc.m_BytesPerTexel != 4 || desc.m_RedMask != 0xFF0000u ||
      desc.m_GreenMask != 0xFF00u || desc.m_BlueMask != 0xFFu) {
    const uint32_t key = bitmap->GetKey();
    // The entry is removed only if it is this very bitmap; another one may be registered under the
    // same key.
    if (key != 0 && TextureBitmapDatabase::Find(key) == bitmap) TextureBitmapDatabase::Remove(key, bitmap);
    bitmap->ConvertToStandardArgb();
  }
  // Read again after the conversion, and the size check makes sure that four bytes a texel are
  // really there before they are written as 32-bit values.
  const uint32_t width = bitmap->GetDesc().m_Width, height = bitmap->GetDesc().m_Height;
  if (width == 0 || height == 0 || bitmap->GetTexels().size() < size_t(width) * height * 4) return;
  float corners[3][2];
  for (int k = 0; k < 3; ++k) {
    // The element number becomes a byte offset, and the first 8 bytes there are u and v as floats.
    // Copying them avoids any demand on alignment. A u of 0.25 in a map 64 wide becomes 16.
    const size_t at = size_t(set->m_Faces[triangle].m_Elements[k]) * set->m_ElementSize;
    if (at + 8 > set->m_Data.size()) return;
    std::memcpy(corners[k], set->m_Data.data() + at, 8);
    corners[k][0] *= float(width);
    corners[k][1] *= float(height);
  }
  BakeTriangleLightmap(instance, lights, triangle, reinterpret_cast<uint32_t*>(bitmap->GetLevelData(0)), width,
                       height, corners, samples, nullptr, nullptr);
  // The texels changed: a device copy is made again from them.
  const bool uploaded = bitmap->GetDeviceTexture() != nullptr;
  // Whether a device copy existed is noted before the release, which discards it; a lightmap that
  // was never uploaded stays that way.
  bitmap->ReleaseDeviceTexture();
  if (uploaded) CLightmapRegistry::UploadLightmap(map);
}

// Works only on the root of an instance tree. With params the mesh is unwrapped first; without
// them the coordinates from an earlier unwrap are used. It returns true only when the new
// lightmaps have been handed to the registry.
bool BakeLightmaps(CMeshInstance* instance, CLightList* lights, const LightmapBakeParams* params,
                   CLightmapRegistry* registry, const LightmapProgressTitle& title) {
  if (instance == nullptr || instance->m_pRoot != instance || instance->m_pSourceMesh == nullptr) return false;
  if (params != nullptr) {
    plat::debug::OutputDebugString("Unwrapping Mesh UVs...\n");
    if (title) title("Unwrapping Mesh UVs...");
    UnwrapMeshUVs(instance, *params);
  }
  CShadedMesh& mesh = *instance->m_pSourceMesh;
  const uint32_t count = mesh.GetLightmapCount();
  if (mesh.GetLightmapSet() == nullptr || count == 0) return false;
  const uint32_t edge = mesh.GetLightmapSize();
  const size_t texels = size_t(edge) * edge;

  struct Work {
    // pixels and coverage are scratch space that each triangle overwrites within its rectangle;
    // weight and colour keep the running sums over all triangles, with three floats of colour a
    // texel.
    std::vector<uint32_t> pixels;
    std::vector<float> coverage, weight, colour;
  };
  std::vector<Work> maps(count);
  for (Work& map : maps) {
    map.pixels.assign(texels, 0xFFFFFFFFu);
    map.coverage.assign(texels, 0.0f);
    map.weight.assign(texels, 0.0f);
    map.colour.assign(texels * 3, 0.0f);
  }

  uint32_t total = 0;
  VisitInstanceTree(instance, [&total](CMeshInstance* next) {
    if (next->m_pSourceMesh != nullptr) total += next->m_pSourceMesh->m_FaceCount;
  });

  uint32_t done = 0;
  // The whole tree bakes into one set of maps, so a child's faces are accepted only if their map
  // number is below the root mesh's count.
  VisitInstanceTree(instance, [&](CMeshInstance* next) {
    const CShadedMesh* source = next->m_pSourceMesh;
    const CMeshDataLayer* set = source != nullptr ? source->GetLightmapSet() : nullptr;
    if (set == nullptr || set->m_ElementSize < 8) return;
    for (uint32_t t = 0; t < source->m_FaceCount && t < set->m_Faces.size(); ++t) {
      const uint32_t index = set->m_Faces[t].m_Key;
      if (index < count) {
        Work& map = maps[index];
        float corners[3][2];
        bool valid = true;
        for (int k = 0; k < 3; ++k) {
          const size_t at = size_t(set->m_Faces[t].m_Elements[k]) * set->m_ElementSize;
          if (at + 8 > set->m_Data.size()) {
            valid = false;
            break;
          }
          std::memcpy(corners[k], set->m_Data.data() + at, 8);
          corners[k][0] *= float(edge);
          corners[k][1] *= float(edge);
        }
        if (valid) {
          LightmapTexelRect r;
          BakeTriangleLightmap(next, lights, t, map.pixels.data(), edge, edge, corners, 3, map.coverage.data(), &r);
          for (int32_t y = r.minY; y <= r.maxY; ++y) {
            for (int32_t x = r.minX; x <= r.maxX; ++x) {
              const size_t at = size_t(y) * edge + size_t(x);
              const float w = map.coverage[at];
              const uint32_t pixel = map.pixels[at];
              // Triangles sharing a texel are averaged by coverage: weight 0.5 at brightness 1.0
              // and weight 0.25 at 0.4 sum to 0.6, and 0.6 / 0.75 gives 0.8.
              map.weight[at] += w;
              map.colour[at * 3 + 0] += w * float((pixel >> 16) & 0xFF) / 255.0f;
              map.colour[at * 3 + 1] += w * float((pixel >> 8) & 0xFF) / 255.0f;
              map.colour[at * 3 + 2] += w * float(pixel & 0xFF) / 255.0f;
            }
          }
        }
      }
      ++done;
      // Reports after 127 faces and then every 128, to keep the output short.
      if ((done & 127) == 127) {
        char text[64];
        std::snprintf(text, sizeof text, "Now processing %i//%i. \n", int(done), int(total));
        plat::debug::OutputDebugString(text);
        if (title) title(text);
      }
    }
  });

  // A bake that unwraps (its first pass) gives back what the instance drew
  // with before: those lightmaps fit coordinates that are gone. A later
  // pass keeps the earlier passes' lightmaps, which the registry holds as
  // further sets.
  if (registry != nullptr && params != nullptr && !instance->m_Lightmaps.empty()) registry->ReleaseInstance(instance);
  instance->m_Lightmaps.clear();
  const uint32_t shift = GetLightingModulation().m_Mode;
  std::vector<std::unique_ptr<CTexture>> textures;
  for (Work& map : maps) {
    for (size_t at = 0; at < texels; ++at) {
      float c[3] = {map.colour[at * 3], map.colour[at * 3 + 1], map.colour[at * 3 + 2]};
      // Dividing by the weight restores full brightness to texels that only border a triangle:
      // 0.001 * c / 0.001 is c. Texels no triangle reached have no weight and keep their zero sum,
      // so they turn black.
      if (map.weight[at] > 0.0f)
        for (float& channel : c) channel /= map.weight[at];
      map.pixels[at] = 0xFF000000u | uint32_t(ChannelByte(c[0])) << 16 | uint32_t(ChannelByte(c[1])) << 8 |
                       ChannelByte(c[2]);
    }
    auto texture = std::make_unique<CTexture>();
    texture->Create(map.pixels.data(), 4, edge, edge, 0xFF0000u, 0xFF00u, 0xFFu, 0u, 0x103u, "LightMap", true);
    // The modulation mode in force at bake time is stored in the texture's flags; its field is
    // cleared first so that old bits do not mix in.
    texture->SetFlagWord((texture->GetFlags() & ~kLightmapShiftMask) | (shift << kLightmapShiftBits));
    textures.push_back(std::move(texture));
  }
  // Without a registry the new textures are destroyed with this vector, and the instance is left
  // with an empty lightmap list.
  if (registry == nullptr) return false;
  // release() ends the unique_ptr's ownership, so from here on the textures are reached through
  // the instance's plain pointers.
  for (std::unique_ptr<CTexture>& texture : textures) instance->m_Lightmaps.push_back(texture.release());
  registry->AddBakedInstance(instance);
  return true;
}
