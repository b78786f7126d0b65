// Shader keys and the compiled-shader cache file: the packed value and file
// name of a key, and which files the reader trusts.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/gfx/Types.h"
#include "render/device/CompiledShaderFile.h"
#include "render/device/ShaderKey.h"

namespace {

// Covers two things: how a shader key packs into one number that also names its cache file, and
// how a compiled shader turns into bytes and back. Sample() supplies the record for both file
// tests. BuildCompiledShader makes the image in memory, and ParseCompiledShader gets those bytes,
// their size and the packed key the caller expects. One test compares the fields read back; the
// other changes the image or the expected key and wants a refusal each time.
TEST(ShaderKeyTest, PackedValuesAndCacheNames) {
  ShaderKey plain;  // range fog only
  EXPECT_EQ(PackShaderKey(plain), 1u << 10);
  ShaderKey lit;
  lit.m_BonesPerVertex = 2;
  lit.m_PointLights = 2;
  lit.m_DirectionalLights = 2;
  lit.m_FogMode = 2;
  // Two bones add 2, two point lights 8, two directional lights 64 and fog mode 2 adds 2048, so
  // the key packs to 2122.
  EXPECT_EQ(PackShaderKey(lit), 2u + 4 * 2 + 32 * 2 + (2u << 10));
  struct Row {
    uint8_t ShaderKey::*flag;
    uint32_t bit;
  };
  // Each flag is set alone on a default key, so the expected value keeps the fog bit 10 beside the
  // flag's own.
  const Row rows[] = {{&ShaderKey::m_EnvironmentReflection, 8}, {&ShaderKey::m_BasisVectors, 9},
                      {&ShaderKey::m_TextureTransform, 12},     {&ShaderKey::m_SpaceWarp, 13},
                      {&ShaderKey::m_Refraction, 14},           {&ShaderKey::m_Lightmap, 15},
                      {&ShaderKey::m_VertexColour, 17}};
  for (const Row& row : rows) {
    ShaderKey key;
    key.*row.flag = 1;
    EXPECT_EQ(PackShaderKey(key), (1u << 10) | (1u << row.bit)) << row.bit;
  }
  // 1034 is 1024 + 8 + 2: fog mode 1, two point lights, two bones. The name pads it with zeros to
  // twelve digits.
  EXPECT_EQ(GetShaderCacheFileName(1034), "data/vezuvuriz/dx8/compiled_pc/VShader006-000000001034.bin");
}

CCompiledShader Sample() {
  CCompiledShader shader;
  shader.m_BufferKind = 8;
  shader.m_PaletteSize = 25;
  shader.m_Key.m_BonesPerVertex = 2;
  shader.m_Constants[0] = 76;
  shader.m_PointLights[1][2] = 90;
  shader.m_Declaration = {plat::gfx::VsdStream(0), plat::gfx::VsdReg(0, plat::gfx::VsdType::D3DColor),
                          plat::gfx::kVsdEnd};
  shader.m_Program = "void VertexMain() { oPos = c[0]; }\n";
  return shader;
}

TEST(CompiledShaderFileTest, AWrittenFileReadsBackForItsKey) {
  const CCompiledShader sample = Sample();
  const std::vector<uint8_t> image = BuildCompiledShader(sample);
  // A 508-byte header, three declaration words of 4 bytes, then the program's length and checksum,
  // then its text.
  ASSERT_EQ(image.size(), 508u + 12 + 8 + sample.m_Program.size());
  uint32_t word;
  // The word at byte 16 is the code offset: 508 + 12 = 520, just after the declaration.
  std::memcpy(&word, image.data() + 16, 4);
  EXPECT_EQ(word, 520u);
  CCompiledShader read;
  ASSERT_TRUE(ParseCompiledShader(image.data(), image.size(), PackShaderKey(sample.m_Key), &read));
  EXPECT_EQ(read.m_BufferKind, 8u);
  EXPECT_EQ(read.m_PaletteSize, 25u);
  EXPECT_EQ(read.m_Constants[0], 76);
  // Sample() leaves this slot alone. It must come back as -1, since 0 is a real register number.
  EXPECT_EQ(read.m_Constants[1], -1);
  EXPECT_EQ(read.m_PointLights[1][2], 90);
  EXPECT_EQ(read.m_Declaration, sample.m_Declaration);
  EXPECT_EQ(read.m_Program, sample.m_Program);
}

TEST(CompiledShaderFileTest, DamagedOrForeignFilesAreRefused) {
  const CCompiledShader sample = Sample();
  const uint32_t key = PackShaderKey(sample.m_Key);
  const std::vector<uint8_t> good = BuildCompiledShader(sample);
  struct Case {
    const char* what;
    size_t at;  // byte changed (xor 1), or the new size when truncating
    bool truncate;
  };
  const Case cases[] = {
      {"version", 0, false},
      {"unknown buffer kind", 4, false},
      {"declaration offset", 12, false},
      {"code offset", 16, false},
      {"stored key", 20, false},
      {"program length", 520, false},
      {"checksum", 524, false},
      {"program text", 540, false},
      {"truncated in the header", 300, true},
      {"truncated in the text", good.size() - 1, true},
      {"empty", 0, true},
  };
  // Each case starts from a fresh copy of the good image, so a refusal comes from that one change.
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    if (c.truncate) {
      bytes.resize(c.at);
    } else {
      bytes[c.at] ^= 1;
    }
    CCompiledShader read;
    EXPECT_FALSE(ParseCompiledShader(bytes.data(), bytes.size(), key, &read)) << c.what;
  }
  // A file whose key is another's is refused for this key.
  CCompiledShader read;
  EXPECT_FALSE(ParseCompiledShader(good.data(), good.size(), key + 1, &read));
  // Trailing bytes beyond the program are not a whole file either.
  std::vector<uint8_t> longer = good;
  longer.push_back('x');
  EXPECT_FALSE(ParseCompiledShader(longer.data(), longer.size(), key, &read));
}

}  // namespace
