// Custom textures of the cache on the null device: numbering and reuse,
// what creating one does to the standard slots, states over a device reset,
// render-target switches, and cube maps kept in archive chunks.

#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "NullRenderer.h"
#include "TestSupport.h"
#include "core/files/ChunkFile.h"
#include "render/device/CustomTextureEntry.h"
#include "render/device/FixedTextureCache.h"
#include "render/device/Texture.h"
#include "render/device/TextureBitmap.h"

using namespace plat::gfx;

namespace {

// Exercises the cache's custom textures through a fixture that adds shortcuts to the shared
// null-renderer base. Each test calls Start() first, because Cache() and Create() both go through
// m_Renderer. Single-colour textures supply the bitmaps that own entries or are bound through the
// standard slots. Creating an unmanaged render target empties the slot table, and a later bind or
// EnsureSlotTable() builds it again. The tests follow that cycle through the state numbers, the
// size in the surface lock and the depth-compare render state.
std::unique_ptr<CTexture> MakeTexture(uint32_t size, uint32_t colour) {
  std::vector<uint32_t> texels(static_cast<size_t>(size) * size, colour);
  auto texture = std::make_unique<CTexture>();
  texture->Create(texels.data(), 4, size, size, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, 0, "test", true);
  return texture;
}

class CustomTextureTest : public vntest::NullRendererTest {
 protected:
  CFixedTextureCache* Cache() const { return m_Renderer->GetCache(); }
  // The parameter order differs from CreateCustom's: managed comes before cube here, but cube goes
  // before managed in the call. No bitmap is passed, so the entry starts without an owner.
  int32_t Create(bool renderTarget, bool dynamic, bool managed, bool cube = false, uint32_t size = 64) {
    return Cache()->CreateCustom(Format::A8R8G8B8, m_Renderer.get(), size, size, 1, renderTarget, false,
                                 dynamic, cube, managed);
  }
};

TEST_F(CustomTextureTest, OnlyAnOwnerlessStaticEntryGivesItsNumberAgain) {
  CD3DRasterizer& renderer = Start();
  auto owned = MakeTexture(16, 0xFF00FF00u);
  // Each row describes the first entry only. If it is reused, the second request answers 0 and the
  // count stays 1; otherwise it answers 1 and the count is 2.
  struct Case {
    const char* name;
    bool renderTarget, dynamic, owner;
    bool reused;
  } cases[] = {
      {"ownerless static", false, false, false, true},
      {"render target", true, false, false, false},
      {"dynamic", false, true, false, false},
      {"static with an owner", false, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Numbering has to start again at 0 for each row, or the fixed numbers expected below would
    // depend on the rows before.
    renderer.DeleteCustomTextures();
    const int32_t first = Create(c.renderTarget, c.dynamic, true);
    ASSERT_EQ(first, 0);
    if (c.owner) {
      // Ownership is added after creation, so this entry differs from the first row's in nothing
      // but its bitmap.
      ASSERT_TRUE(Cache()->AttachCustom(owned->GetBitmap(), 0));
    }
    // The second request is the same in all rows: static, managed and ownerless. A new number can
    // therefore only be due to the first entry.
    const int32_t second = Create(false, false, true);
    EXPECT_EQ(second, c.reused ? 0 : 1);
    EXPECT_EQ(Cache()->GetCustomCount(), c.reused ? 1u : 2u);
    if (c.owner) {
      EXPECT_EQ(owned->GetBitmap()->GetDeviceTexture(), Cache()->GetCustom(0));
      // Releasing the entry must also clear the bitmap's link to it, or the bitmap would go on
      // naming an entry that has given up its texture.
      Cache()->GetCustom(0)->Release();
      EXPECT_EQ(owned->GetBitmap()->GetDeviceTexture(), nullptr);
    }
  }
  // A render target is never dynamic; an unknown format gives no entry.
  const int32_t target =
      Cache()->CreateCustom(Format::A8R8G8B8, &renderer, 32, 32, 0, true, false, true, false, true);
  // Both flags were passed as true; the render-target flag wins and the dynamic one is dropped.
  // The 0 passed after the two sizes is raised to 1 in m_Depth.
  EXPECT_EQ(Cache()->GetCustom(static_cast<uint32_t>(target))->m_Dynamic, 0);
  EXPECT_EQ(Cache()->GetCustom(static_cast<uint32_t>(target))->m_Depth, 1u);
  System()->SetRefusedFormats({Format::R5G6B5});
  EXPECT_EQ(renderer.CreateCustomTexture(nullptr, static_cast<uint32_t>(Format::R5G6B5), 32, 32, 1, false,
                                         false, false, false, true),
            -1);
  // Formats are tried in list order: the refused one is passed over and the second makes the
  // entry. The number follows directly on target, so the failed call above left no gap.
  EXPECT_EQ(renderer.CreateCustomTextureOfFormats(
                nullptr, {static_cast<uint32_t>(Format::R5G6B5), static_cast<uint32_t>(Format::A8R8G8B8)}, 32,
                32, 1, false, false, false, false, true),
            target + 1);
}

TEST_F(CustomTextureTest, ANonManagedRenderTargetEmptiesTheStandardSlots) {
  CD3DRasterizer& renderer = Start();
  auto texture = MakeTexture(16, 0xFF0000FFu);
  // This bind is what builds the slot table; without it there would be nothing for the render
  // target to empty.
  ASSERT_NE(Cache()->GetD3DTextureOf(texture->GetBitmap()), nullptr);
  ASSERT_TRUE(Cache()->HasSlotTable());
  // A managed texture leaves the slots alone.
  Create(false, false, true);
  EXPECT_TRUE(Cache()->HasSlotTable());
  const int32_t target = Create(true, false, false);
  EXPECT_FALSE(Cache()->HasSlotTable());
  // The state reads 2 while the target waits for its device texture, and 1 once the slots have
  // been rebuilt.
  EXPECT_EQ(renderer.GetCustomTextureState(target), 2u);
  // The next bind builds the slots again, the target's texture and its depth
  // buffer first.
  ASSERT_NE(Cache()->GetD3DTextureOf(texture->GetBitmap()), nullptr);
  EXPECT_TRUE(Cache()->HasSlotTable());
  EXPECT_EQ(renderer.GetCustomTextureState(target), 1u);
  // Depth buffers are found by exact size. The 64 one made for the target is not offered for 32,
  // although it would be large enough.
  ASSERT_NE(Cache()->GetDepthBufferFor(64), nullptr);
  EXPECT_EQ(Cache()->GetDepthBufferFor(32), nullptr);
  EXPECT_EQ(Cache()->GetDepthBufferFor(128), nullptr);
}

TEST_F(CustomTextureTest, RenderTargetsAfterAResetWaitToBeDrawnInto) {
  CD3DRasterizer& renderer = Start();
  auto target = MakeTexture(64, 0xFF000000u);
  const int32_t number =
      renderer.CreateCustomTexture(target->GetBitmap(), static_cast<uint32_t>(Format::A8R8G8B8), 64, 64, 1,
                                   true, false, false, false, false);
  ASSERT_GE(number, 0);
  EXPECT_EQ(renderer.CreateCustomTexture(target->GetBitmap(), static_cast<uint32_t>(Format::A8R8G8B8), 64, 64,
                                         1, true, false, false, false, false),
            number)
      << "a bitmap keeps its entry";
  // The unmanaged target has no device texture until the slot table is built, so without this call
  // the state would not yet be 1.
  Cache()->EnsureSlotTable();
  EXPECT_EQ(renderer.GetTextureState(target->GetBitmap()), 1u);
  // 0xFFFFFFFF means that no cube entry is given, so the texture itself is the target; the last
  // argument asks for its depth buffer. Setting the target takes its state from 1 to 0, and the
  // surface lock now describes the target.
  ASSERT_TRUE(renderer.SetTextureRenderTarget(target.get(), 0xFFFFFFFFu, 0, true));
  EXPECT_EQ(renderer.GetTextureState(target->GetBitmap()), 0u);
  EXPECT_EQ(renderer.GetSurfaceLock()->m_Width, 64);
  EXPECT_EQ(RS(RenderState::ZFunc), 4u) << "drawn with the target's depth buffer";
  // With neither a texture nor a cube entry, drawing returns to the 640-wide back buffer.
  EXPECT_TRUE(renderer.SetTextureRenderTarget(nullptr, 0xFFFFFFFFu, 0, false));
  EXPECT_EQ(renderer.GetSurfaceLock()->m_Width, 640);

  // The state was 0 before the reset. It must fall back to 2, since what had been drawn is lost,
  // and a rebuilt texture brings it only to 1: present, but not drawn into again.
  Device()->ForceNotReset();
  ASSERT_TRUE(renderer.CheckDeviceState());
  EXPECT_EQ(renderer.GetTextureState(target->GetBitmap()), 2u);
  Cache()->EnsureSlotTable();
  EXPECT_EQ(renderer.GetTextureState(target->GetBitmap()), 1u);
  EXPECT_EQ(renderer.GetCustomTextureState(number), 1u);
  // Numbers without an entry, past the end or negative, answer 2 just like a target that has no
  // texture, so callers need no range check.
  EXPECT_EQ(renderer.GetCustomTextureState(number + 1), 2u);
  EXPECT_EQ(renderer.GetCustomTextureState(-1), 2u);
}

TEST_F(CustomTextureTest, OnlyCustomRenderTargetsTakeTheDrawing) {
  CD3DRasterizer& renderer = Start();
  auto cached = MakeTexture(16, 0xFFFFFFFFu);
  ASSERT_NE(Cache()->GetD3DTextureOf(cached->GetBitmap()), nullptr);
  auto plain = MakeTexture(32, 0xFFFFFFFFu);
  renderer.CreateCustomTexture(plain->GetBitmap(), static_cast<uint32_t>(Format::A8R8G8B8), 32, 32, 1, false,
                               false, false, false, true);
  const int32_t cube = Create(true, false, false, true, 32);
  // Creating the unmanaged cube target emptied the slots; its faces need a device texture before
  // they can be drawn into.
  Cache()->EnsureSlotTable();
  // Entry 0 in the last row is the number of the plain texture, the first custom one made here. It
  // is refused because it is flat, whatever the face. Rows with an empty line ask nothing of the
  // log.
  struct Case {
    const char* name;
    CTexture* texture;
    uint32_t cubeEntry, face;
    bool result;
    const char* line;
  } cases[] = {
      {"a cached texture", cached.get(), 0xFFFFFFFFu, 0, false, "Not A Custom Texture!\n"},
      {"a custom texture that is no target", plain.get(), 0xFFFFFFFFu, 0, false, "Not A Render Target!\n"},
      {"a cube face", nullptr, static_cast<uint32_t>(cube), 3, true, ""},
      {"a flat entry as a cube", nullptr, 0, 3, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting from the back buffer makes the width meaningful: 640 after a refusal shows that the
    // target did not change, not that an earlier row's target was left in place.
    renderer.SetTextureRenderTarget(nullptr, 0xFFFFFFFFu, 0, false);
    vntest::LogCapture log;
    EXPECT_EQ(renderer.SetTextureRenderTarget(c.texture, c.cubeEntry, c.face, true), c.result);
    EXPECT_TRUE(log.Contains(c.line)) << log.Text();
    EXPECT_EQ(renderer.GetSurfaceLock()->m_Width, c.result ? 32 : 640);
  }
  EXPECT_EQ(RS(RenderState::ZFunc), 4u);
  // The same cube without depth. In Direct3D's numbering 4 is less-or-equal and 8 is always, so
  // only the device's state changes while the renderer remembers its own function for later.
  ASSERT_TRUE(renderer.SetTextureRenderTarget(nullptr, static_cast<uint32_t>(cube), 2, false));
  EXPECT_EQ(RS(RenderState::ZFunc), 8u) << "a target without depth compares always";
  EXPECT_EQ(renderer.GetZCompareFunction(), 4u) << "the compare cache stays";
}

TEST_F(CustomTextureTest, ACubeMapKeptInAWholeArchiveTakesChunksZeroToFive) {
  vntest::ScopedTempDir folder;
  Start();
  const int32_t number = Create(false, false, true, true, 8);
  CCustomTextureEntry* entry = Cache()->GetCustom(static_cast<uint32_t>(number));
  // The cast is unchecked and holds only because Create was asked for a cube.
  auto* cube = static_cast<CubeTexture*>(entry->m_Texture);
  ASSERT_NE(cube, nullptr);
  // Gives each texel a value that tells its face and column: face 2, column 3 becomes 0xFF202023.
  // The face fills the high half of each colour byte and x, at most 7, the low half of blue, so
  // they never overlap. The pitch is in bytes, hence the step through uint8_t. With false,
  // everything becomes 0.
  auto fill = [&](bool distinct) {
    for (uint32_t face = 0; face < 6; ++face) {
      LockedRect locked;
      ASSERT_TRUE(Succeeded(cube->LockRect(static_cast<CubeFace>(face), 0, &locked, nullptr, 0)));
      for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x)
          reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.bits) + y * locked.pitch)[x] =
              distinct ? 0xFF000000u | face * 0x101010u | x : 0;
      cube->UnlockRect(static_cast<CubeFace>(face), 0);
    }
  };
  fill(true);
  CChunkFileRef whole;
  whole.Set("maps.arc", -1);
  ASSERT_TRUE(Cache()->SaveTextureToChunk(entry, whole));
  EXPECT_EQ(GetChunkCount("maps.arc"), 6u);
  EXPECT_FALSE(std::filesystem::exists("temp.dds")) << "nothing is written beside the archive";
  // Wiping the texels and the valid mark first means that whatever is found afterwards must have
  // come from the archive.
  fill(false);
  entry->m_ContentsValid = 0;
  ASSERT_TRUE(Cache()->LoadTextureFromChunk(entry, whole));
  EXPECT_EQ(entry->m_ContentsValid, 1);
  for (uint32_t face = 0; face < 6; ++face) {
    LockedRect locked;
    ASSERT_TRUE(Succeeded(cube->LockRect(static_cast<CubeFace>(face), 0, &locked, nullptr, 0)));
    const auto* row =
        reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(locked.bits) + 5 * locked.pitch);
    // One texel a face is enough to catch swapped faces or a wrong pitch: row 5, column 3 of face
    // 4 must read 0xFF404043.
    EXPECT_EQ(row[3], 0xFF000000u | face * 0x101010u | 3) << face;
    cube->UnlockRect(static_cast<CubeFace>(face), 0);
  }
  // A chunk reference starts the faces at its own number; a missing chunk
  // ends the load.
  CChunkFileRef later;
  // Chunks 0 to 5 are taken, so 6 is the next free number and the save adds 6 to 11.
  later.Set("maps.arc", 6);
  ASSERT_TRUE(Cache()->SaveTextureToChunk(entry, later));
  EXPECT_EQ(GetChunkCount("maps.arc"), 12u);
  CChunkFileRef beyond;
  // From 9 the load finds chunks 9, 10 and 11 and then needs 12, which does not exist, so three
  // good faces still count as failure.
  beyond.Set("maps.arc", 9);
  EXPECT_FALSE(Cache()->LoadTextureFromChunk(entry, beyond));
  // The Targa dump writes one file a face.
  Cache()->SaveTexture(entry, "dump");
  EXPECT_TRUE(std::filesystem::exists("dump_0_posX.tga"));
  EXPECT_TRUE(std::filesystem::exists("dump_5_negZ.tga"));
}

}  // namespace
