#pragma once
// The fixed-function state that decides the GLSL program of a draw. Every
// draw packs the device's state into a key; equal keys share one program, so
// a scene that keeps its states pays for the generation once.

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

namespace plat::gfx::gl {

constexpr int kMaxStages = 8;
constexpr int kMaxLights = 8;
constexpr int kMaxVsConstants = 96;
constexpr int kMaxVsInputs = 16;

// Vertex inputs of the fixed pipeline; attribute locations are fixed.
enum AttribLocation : int {
  kAttribPosition = 0,
  kAttribNormal = 1,
  kAttribDiffuse = 2,
  kAttribSpecular = 3,
  kAttribTex0 = 4,  // .. kAttribTex0 + 7
};

enum class TexKind : uint8_t { None = 0, Flat = 1, Cube = 2 };

struct StageKey {
  uint8_t colorOp, colorArg0, colorArg1, colorArg2;
  uint8_t alphaOp, alphaArg0, alphaArg1, alphaArg2;
  uint8_t resultArg;       // 1 current, 5 temp
  uint8_t texCoordSet;     // low bits of the coordinate index
  uint8_t texCoordGen;     // high word of the coordinate index (0 pass, 1 normal, 2 position, 3 reflection)
  uint8_t transformFlags;  // count in the low bits, 0x80 = projected
  TexKind texKind;
  uint8_t pad[3];
};

struct ShaderKey {
  // vertex side
  uint8_t programmable;    // a vertex program replaces the fixed transform and lighting
  uint8_t pretransformed;  // screen-space positions with 1/w
  uint8_t hasNormal, hasDiffuse, hasSpecular;
  uint8_t texCoordCount;
  uint8_t texCoordSize[8];
  uint8_t lighting;
  uint8_t lightType[kMaxLights];  // 0 off, 1 point, 2 spot, 3 directional
  uint8_t specularEnable, localViewer, normalizeNormals, colorVertex;
  uint8_t diffuseSource, specularSource, ambientSource, emissiveSource;
  uint8_t fogEnable, fogVertexMode, fogTableMode, rangeFog;
  // pixel side
  uint8_t alphaTest, alphaFunc;
  uint8_t flatShade;  // colours of a triangle's first vertex, unblended
  uint8_t pad;
  uint32_t programId;  // the vertex program (0 = none)
  StageKey stage[kMaxStages];

  ShaderKey() { std::memset(this, 0, sizeof(*this)); }
  bool operator==(const ShaderKey& other) const { return std::memcmp(this, &other, sizeof(*this)) == 0; }
};

struct ShaderKeyHash {
  size_t operator()(const ShaderKey& key) const {
    // FNV-1a over the packed bytes; the key has no padding left undefined.
    const auto* p = reinterpret_cast<const unsigned char*>(&key);
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < sizeof(key); ++i) h = (h ^ p[i]) * 1099511628211ull;
    return static_cast<size_t>(h);
  }
};

// GLSL sources for a key. `vertexProgram` is the body of a vertex program
// (reading v0..v15 and c[]) when the key is programmable.
std::string GenerateVertexShader(const ShaderKey& key, const std::string& vertexProgram);
std::string GenerateFragmentShader(const ShaderKey& key);

}  // namespace plat::gfx::gl
