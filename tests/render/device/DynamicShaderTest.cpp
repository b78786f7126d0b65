// The fragment linker and the dynamic shaders on the null device: what the
// linker refuses, where it places constants, the fragments and palette of a
// key, and when the compiled cache is used or relinked.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "NullRenderer.h"
#include "ShaderFragments.h"
#include "TestSupport.h"
#include "render/device/CompiledShaderFile.h"
#include "render/device/DynamicShader.h"
#include "render/device/ShaderLinker.h"

using vntest::LogCapture;
using vntest::ScopedTempDir;

namespace {

// Passes the text with its length; error may stay null when a test only needs the verdict.
bool Loads(CShaderLinker& linker, const std::string& text, std::string* error = nullptr) {
  return linker.LoadFragments(text.data(), text.size(), error);
}

TEST(ShaderLinkerTest, RefusesMalformedFragmentFiles) {
  const char* cases[] = {
      "@fragment f_a\n  oPos = vec4(1.0);\n",        // no @end
      "@fragment f_a\n@end\n@fragment f_a\n@end\n",  // given twice
      "@fragment a\n@end\n",                         // not an f_ name
      "@reads r_x\n",                                // outside a fragment
      "@fragment f_a\n@writes x\n@end\n",            // not an r_ value
      "@fragment f_a\n@constants world\n@end\n",     // not a c_ constant
      "@fragment f_a\n@include other\n@end\n",       // unknown directive
      "@fragment f_a\n@fragment f_b\n@end\n",        // nested
  };
  for (const char* text : cases) {
    // A new linker for each text keeps the cases apart. In the duplicate case the first f_a is
    // complete before the error turns up, so a count of 0 shows that a refused file registers
    // nothing, not even its well-formed beginning.
    CShaderLinker linker;
    std::string error;
    EXPECT_FALSE(Loads(linker, text, &error)) << text;
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(linker.GetFragmentCount(), 0u) << text;
  }
}

TEST(ShaderLinkerTest, ChecksValuesAndPlacesConstantsAfterTheReservedRange) {
  CShaderLinker linker;
  ASSERT_TRUE(
      Loads(linker,
            "// a comment outside fragments\n"
            "@fragment f_make\n@writes r_p\n@constants c_scale\n  r_p = v0 * c_scale;\n@end\n"
            "@fragment f_light\n@reads r_p\n@writes r_p\n@constants c_light\n  r_p += c_light;\n@end\n"
            "@fragment f_out\n@reads r_p\n@constants c_scale c_scale_2\n"
            "  oPos = r_p * c_scale + c_scale_2;\n@end\n"));
  const uint32_t make = linker.FindFragment("f_make"), light = linker.FindFragment("f_light"),
                 out = linker.FindFragment("f_out");
  // FindFragment gives 0 for an unknown name, so one missing fragment makes the whole product 0
  // and stops the test here.
  ASSERT_NE(make * light * out, 0u);
  EXPECT_EQ(linker.FindFragment("f_none"), 0u);

  CLinkedProgram program;
  std::string error;
  // A value read before any fragment wrote it fails the link.
  EXPECT_FALSE(linker.Link({light, out, 0}, &program, &error));
  EXPECT_NE(error.find("r_p"), std::string::npos);
  // Only three fragments are loaded, so 99 names none of them; the link has to fail rather than
  // skip the entry.
  EXPECT_FALSE(linker.Link({make, 99, 0}, &program, &error));

  // Each further use of the same fragment (one per light) takes the next
  // instance of its constants; another fragment naming a constant already
  // placed reads the same register, the only one the shader writes.
  linker.ReserveConstants(0, 9);
  // Registers 0 to 9 are reserved, so placing starts at 10: f_make puts c_scale at 10, the first
  // f_light puts c_light at 11, the second puts its own instance at 12, and f_out reuses 10 for
  // c_scale and places c_scale_2 at 13.
  ASSERT_TRUE(linker.Link({make, light, light, out, 0}, &program, &error)) << error;
  const uint32_t scale = linker.FindConstant("c_scale"), lightConstant = linker.FindConstant("c_light"),
                 scale2 = linker.FindConstant("c_scale_2");
  EXPECT_EQ(program.GetConstantRegister(scale, 0), 10);
  EXPECT_EQ(program.GetConstantRegister(lightConstant, 0), 11);
  EXPECT_EQ(program.GetConstantRegister(lightConstant, 1), 12);
  // An instance that was never placed reads as -1. f_out shared the c_scale of f_make, so there is
  // no second one.
  EXPECT_EQ(program.GetConstantRegister(scale, 1), -1);
  EXPECT_EQ(program.GetConstantRegister(scale2, 0), 13);
  EXPECT_EQ(program.GetConstantRegister(lightConstant, 2), -1);
  // Whole names only: c_scale_2 is not c_scale followed by "_2".
  EXPECT_NE(program.m_Text.find("r_p * c[10] + c[13]"), std::string::npos) << program.m_Text;
  EXPECT_NE(program.m_Text.find("vec4 r_p;"), std::string::npos);
  EXPECT_NE(program.m_Text.find("void VertexMain()"), std::string::npos);

  // Constants beyond the 96 registers fail the link.
  linker.ReserveConstants(0, 94);
  // With registers 0 to 94 reserved only 95 is left, while this link needs four.
  EXPECT_FALSE(linker.Link({make, light, light, out, 0}, &program, &error));
}

class DynamicShaderTest : public vntest::NullRendererTest {
 protected:
  // The fragments go in before Start(); the tests then expect the linker to be loaded without
  // loading it themselves.
  DynamicShaderTest() {
    vntest::InstallShaderFragments();
    Start();
  }
  // The bone count is fixed at two per vertex, so these keys differ only in their lights and the
  // warp flag.
  static ShaderKey Skinned(uint32_t points, uint32_t directionals, bool warp) {
    ShaderKey key;
    key.m_BonesPerVertex = 2;
    key.m_PointLights = points;
    key.m_DirectionalLights = directionals;
    key.m_SpaceWarp = warp ? 1 : 0;
    return key;
  }

  // As a member it is constructed before the constructor body runs, so the folder exists before
  // the fragments are installed, and it is destroyed before the renderer fixture in the base
  // class.
  ScopedTempDir m_Folder;
};

TEST_F(DynamicShaderTest, PaletteAndRegistersFollowTheLightsAndWarp) {
  ASSERT_TRUE(IsLinkerLoaded());
  struct Case {
    const char* name;
    ShaderKey key;
    uint32_t palette;
    // Last register kept for the palette; named constants get what lies between it and 96. The
    // palette shrinks as a key needs more of them: 75 leaves 76 to 95 (20 registers), 69 with warp
    // leaves 26, and 67 with four lights leaves 28.
    int32_t reservedLast;
  } cases[] = {
      {"skinned, no lights", Skinned(0, 0, false), 25, 75},
      {"skinned with warp", Skinned(0, 0, true), 23, 69},
      {"two point and two directional lights", Skinned(2, 2, false), 22, 67},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CDynamicShader shader(c.key);
    ASSERT_TRUE(shader.Create());
    EXPECT_EQ(shader.GetPaletteSize(), c.palette);
    EXPECT_EQ(shader.GetReservedLast(), c.reservedLast);
    EXPECT_EQ(shader.GetBufferKind(), 8);
    // The shader manager's fixed shaders hold ids 0 to 5, so packed keys are shifted by 6 to start
    // after them.
    EXPECT_EQ(shader.GetId(), static_cast<int32_t>(PackShaderKey(c.key) + 6));
    EXPECT_NE(shader.GetVertexShader(), 0u);
    // Every named constant lies after the palette, and the program indexes
    // the palette itself.
    int32_t used = 0;
    for (uint32_t i = 0; i < kShaderConstantCount; ++i) {
      const int32_t r = shader.GetConstantRegister(i);
      // A register of -1 means that this program does not use the constant, which is normal for
      // part of the list.
      if (r == -1) continue;
      ++used;
      EXPECT_GT(r, c.reservedLast) << GetShaderConstantName(i);
      EXPECT_LT(r, 96);
    }
    // Without this count the loop above would also pass for a shader that placed no constants at
    // all.
    EXPECT_GT(used, 0);
    EXPECT_NE(shader.GetConstantRegister(kConstWorldViewProjection0), -1);
    EXPECT_EQ(shader.GetConstantRegister(kConstScreenConst), -1);
    // Each point light has two registers, asked for by light and then by part 0 or 1. Keys without
    // point lights skip the loop.
    for (uint32_t i = 0; i < c.key.m_PointLights; ++i) {
      EXPECT_GT(shader.GetPointRegister(i, 0), c.reservedLast);
      EXPECT_GT(shader.GetPointRegister(i, 1), c.reservedLast);
    }
    if (c.key.m_DirectionalLights == 2) {
      // The second light must have a register of its own. If both shared one, setting the second
      // light would overwrite the first.
      EXPECT_NE(shader.GetDirectionalRegister(1, 0), shader.GetDirectionalRegister(0, 0));
      EXPECT_GT(shader.GetDirectionalRegister(1, 0), c.reservedLast);
    }
    // The offset of 2 from a computed index shows that a palette entry is read as at least three
    // consecutive registers.
    EXPECT_NE(shader.GetProgram().find("c[b + 2]"), std::string::npos);
  }
  // Three bones' fragments come in the link order of the key.
  CDynamicShader shader(Skinned(0, 0, false));
  // Create() is not called on this shader: the fragment list follows from the key alone, with
  // neither linking nor the cache involved.
  const std::vector<std::string> names = shader.GetFragmentNames();
  // Taking eight names requires the list to be at least that long; a shorter one would move the
  // iterator past its end.
  const std::vector<std::string> start(names.begin(), names.begin() + 8);
  EXPECT_EQ(start,
            (std::vector<std::string>{"f_decompress_position", "f_decompress_texture0", "f_decompress_normal",
                                      "f_loadbone0_index", "f_getbonepos", "f_accumulatebone0_pos",
                                      "f_getbonenormal", "f_accumulatebone0_normal"}));
}

TEST_F(DynamicShaderTest, LitUnskinnedKeysUseLayoutBAndTheirLights) {
  ShaderKey key;
  key.m_DirectionalLights = 2;
  key.m_PointLights = 2;
  key.m_Lightmap = 1;
  CDynamicShader shader(key);
  ASSERT_TRUE(shader.Create());
  EXPECT_EQ(shader.GetBufferKind(), 10);
  // No bones means no palette, so the size is 0 rather than some minimum.
  EXPECT_EQ(shader.GetPaletteSize(), 0u);
  EXPECT_EQ(shader.GetConstantRegister(kConstFogConst) >= 0, true);
  const std::vector<std::string> names = shader.GetFragmentNames();
  // The accumulate fragment appears once per light, not once per kind of light. That repetition is
  // what gives each light its own instance of the constants when the linker places them.
  EXPECT_EQ(std::count(names.begin(), names.end(), "f_dirlight_accumulate_diffuse"), 2);
  EXPECT_EQ(std::count(names.begin(), names.end(), "f_pointlight_accumulate_diffuse"), 2);
  EXPECT_EQ(names.back(), "f_write_default_texture1");
}

TEST_F(DynamicShaderTest, TheCacheIsUsedWhenWholeAndRelinkedOtherwise) {
  const ShaderKey key = Skinned(0, 0, false);
  std::string path;
  {
    // Each phase captures the log in its own scope, so a message from linking here cannot satisfy
    // the check for loading further down.
    LogCapture log;
    CDynamicShader linked(key);
    ASSERT_TRUE(linked.Create());
    EXPECT_TRUE(log.Contains("CDynamicShader: Linking Shader in Hardware!"));
    path = linked.GetCacheFileName();
    // The packed key is padded with zeros to twelve digits; a key of five digits gets seven zeros
    // in front. The subtraction is unsigned, so the expression holds for keys of up to twelve
    // digits.
    EXPECT_EQ(path, "data/vezuvuriz/dx8/compiled_pc/VShader006-" +
                        std::string(12 - std::to_string(PackShaderKey(key)).size(), '0') +
                        std::to_string(PackShaderKey(key)) + ".bin");
  }
  ASSERT_TRUE(std::filesystem::exists(path));
  // Kept as the reference: each relink below has to write exactly these bytes again, so linking
  // one key must give the same file every time.
  const std::vector<unsigned char> good = vntest::ReadBytes(path);
  {
    LogCapture log;
    CDynamicShader loaded(key);
    ASSERT_TRUE(loaded.Create());
    EXPECT_TRUE(log.Contains("CDynamicShader: Loading Shader in Hardware!"));
    // A shader from the cache must report the same palette as one that was linked, since callers
    // fill the registers by it.
    EXPECT_EQ(loaded.GetPaletteSize(), 25u);
  }
  // A file of another key under this name, a truncated and an altered one.
  ShaderKey other = key;
  other.m_SpaceWarp = 1;
  // Built by the regular writer and with the expected buffer kind, so it is a well-formed file
  // whose stored key does not match its name.
  CCompiledShader foreign;
  foreign.m_BufferKind = 8;
  foreign.m_Key = other;
  foreign.m_Program = "void VertexMain() {}\n";
  std::vector<unsigned char> altered = good;
  // Flips a single bit near the end. The length and the beginning stay as they were, so checking
  // only those would accept the file.
  altered[altered.size() - 3] ^= 0x20;
  const std::vector<std::vector<unsigned char>> damaged = {
      BuildCompiledShader(foreign),
      std::vector<unsigned char>(good.begin(), good.begin() + good.size() / 2),
      altered,
  };
  for (const std::vector<unsigned char>& bytes : damaged) {
    // Replaces the cache file before the shader is created; Create() must still succeed, by
    // linking.
    vntest::WriteBytes(path, bytes);
    LogCapture log;
    CDynamicShader shader(key);
    ASSERT_TRUE(shader.Create());
    EXPECT_TRUE(log.Contains("Linking Shader")) << log.Text();
    EXPECT_FALSE(log.Contains("Loading Shader"));
    // The relink also repairs the cache: the damaged file has been replaced by the good one.
    EXPECT_EQ(vntest::ReadBytes(path), good);
  }
}

TEST_F(DynamicShaderTest, WithoutLinkerOnlyCachedKeysAreUsable) {
  const ShaderKey cached = Skinned(0, 0, false);
  {
    CDynamicShader shader(cached);
    // Creating the shader while the linker is still loaded writes the cache file that the second
    // half depends on.
    ASSERT_TRUE(shader.Create());
  }
  UnloadLinker();
  LogCapture log;
  CDynamicShader fromCache(cached);
  EXPECT_TRUE(fromCache.Create());
  // The warp flag makes this a different key with a different file name, and no shader in this
  // test has written that file.
  CDynamicShader uncached(Skinned(0, 0, true));
  EXPECT_FALSE(uncached.Create());
  EXPECT_EQ(uncached.m_Usable, 0u);
  EXPECT_TRUE(log.Contains("CDynamicShader: ERROR! Shader Linker Is Not Available!"));
}

TEST_F(DynamicShaderTest, WithoutVertexShadersItRunsInSoftwareAndStoresTheHardwareKind) {
  // Has to come before Create(), which settles whether the shader runs in hardware or software.
  m_Renderer->ForceSoftwareProcessing(true);
  LogCapture log;
  CDynamicShader shader(Skinned(0, 0, false));
  ASSERT_TRUE(shader.Create());
  EXPECT_EQ(shader.m_Hardware, 0u);
  EXPECT_EQ(shader.GetBufferKind(), 9);
  EXPECT_TRUE(log.Contains("CDynamicShader: Linking Shader in Software!"));
  CCompiledShader stored;
  const std::vector<unsigned char> bytes = vntest::ReadBytes(shader.GetCacheFileName());
  // Parsing takes the packed key as well, so this also confirms that the file was stored under the
  // right key.
  ASSERT_TRUE(ParseCompiledShader(bytes.data(), bytes.size(), PackShaderKey(shader.GetKey()), &stored));
  // The running shader reports kind 9 but the file holds 8, so the stored kind does not depend on
  // the mode in which the shader was linked.
  EXPECT_EQ(stored.m_BufferKind, 8u);
}

}  // namespace
