// Texture-font text with a font of known widths (read from a cache image made
// here): measuring, fitting characters to a width, clipped quads, text meshes,
// and the 2D texture font that scales all of it by its pixel height.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../support/RecordingRasterizer.h"
#include "../support/TestSupport.h"
#include "core/files/ByteFields.h"
#include "core/resources/ResourceTable.h"
#include "platform/fs/FileSystem.h"
#include "render/device/Texture.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/ShadedMesh.h"
#include "render/scene/XFormNode.h"
#include "ui/2DTextureFont.h"
#include "ui/3DText.h"
#include "ui/FontManager.h"
#include "ui/Sprite.h"
#include "ui/TextureFont.h"
#include "ui/TextureFontManager.h"

namespace {

// Every visible character: A 0, B 0.5, C 0 (a space: B 0.25); its texture
// rectangle (0.1, 0.2) - (0.3, 0.6). "A" then "V" kerns by -0.1.
void MakeKnownFont(CTextureFont& font) {
  // The image is written field by field in the order ReadCacheImage expects, so a change to that
  // layout has to be made here too. The length 6 takes in the terminating zero of "Known".
  std::vector<uint8_t> image;
  bytefields::PutU16(image, 0);
  bytefields::PutBytes(image, "Known", 6);
  bytefields::PutU32(image, 1);
  image.push_back(0);
  image.push_back(0);
  bytefields::PutF32(image, 10.0f);
  bytefields::PutF32(image, 8.0f);
  // One record per character code: the rectangle, the three widths, then a kerning count followed
  // by that many entries. Only 'A' has an entry, so its record is longer than the others and
  // records cannot be found by a fixed stride.
  for (int code = 0; code < 256; ++code) {
    const float rect[4] = {0.1f, 0.2f, 0.3f, 0.6f};
    for (float r : rect) bytefields::PutF32(image, r);
    bytefields::PutF32(image, 0.0f);
    // The line feed is as wide as a space, while the other control codes have no width at all.
    bytefields::PutF32(image, code > 32 ? 0.5f : (code == ' ' || code == '\n' ? 0.25f : 0.0f));
    bytefields::PutF32(image, 0.0f);
    const uint32_t kerning = code == 'A' ? 1 : 0;
    bytefields::PutU32(image, kerning);
    if (kerning != 0) {
      bytefields::PutU16(image, 'V');
      bytefields::PutU16(image, 0);
      bytefields::PutF32(image, -0.1f);
    }
  }
  // 64 texels fill the 8 x 8 texture made below.
  std::vector<uint32_t> texels(64, 0x80FFFFFFu);
  CTexture texture;
  // With its mip levels, as the fonts make their textures.
  texture.Create(texels.data(), 4, 8, 8, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 0x113u, "Known", true);
  // The texture goes into the same buffer after the last character record, so it has to be written
  // once the loop is done.
  texture.Write(image, 0);
  // ASSERT_TRUE returns from the enclosing function on failure, so this helper has to return void.
  ASSERT_TRUE(font.ReadCacheImage(image.data(), image.size()));
}

class TextureTextTest : public ::testing::Test {
 protected:
  void SetUp() override { MakeKnownFont(m_Font); }
  CTextureFont m_Font;
};

TEST_F(TextureTextTest, TrailingSpacesCountOnlyWhenAsked) {
  // A length of -1 measures the whole string. The third argument decides whether trailing spaces
  // count: 0.5 + 0.5 = 1.0 without them, 1.25 with them.
  EXPECT_FLOAT_EQ(m_Font.MeasureText("ab ", -1, false, false), m_Font.MeasureText("ab", -1, false, false));
  EXPECT_FLOAT_EQ(m_Font.MeasureText("ab ", -1, true, false), 1.25f);
  EXPECT_FLOAT_EQ(m_Font.MeasureText("a b", -1, false, false), 1.25f) << "inner spaces always count";
  EXPECT_FLOAT_EQ(m_Font.MeasureText("AV", -1, false, false), 0.9f) << "the pair's kerning";
  EXPECT_FLOAT_EQ(m_Font.MeasureText("", -1, true, false), 0.0f);
}

TEST_F(TextureTextTest, FittingCharactersFollowWordsAndBoundaries) {
  // The running width of "abcd" is 0.5, 1.0, 1.5, 2.0. Without lowerBoundary the nearer edge wins:
  // 1.2 is 0.2 from 1.0 and 0.3 from 1.5, giving 2, while 1.3 is nearer 1.5, giving 3. With
  // wordBreak the count goes back to a word's start: in "ab cd" the 'c' would reach 1.75, so the
  // line keeps "ab " and gives 3. An overlong first word is taken whole, along with the space
  // after it, hence 7 for "abcdef gh".
  struct Case {
    const char* text;
    float width;
    bool wordBreak, spacesVisible, lowerBoundary, stopAfterNewline;
    int32_t expected;
  };
  // Widths: letters 0.5, spaces 0.25.
  const Case cases[] = {
      {"abcd", 10.0f, false, false, false, false, 4},  // all fits
      {"abcd", 1.0f, false, false, true, false, 1},    // 'b' reaches the width: the one before it
      {"abcd", 1.2f, false, false, false, false, 2},   // nearer: 1.0 beats 1.5
      {"abcd", 1.3f, false, false, false, false, 3},
      {"abcd", 1.4f, false, false, true, false, 2},  // lower boundary keeps 1.0 below 1.5
      {"ab cd", 1.3f, true, true, true, false, 3},   // the line ends at the second word
      // a first word wider than the width still fills its line
      {"abcdef gh", 1.0f, true, true, true, false, 7},
      {"abcdef", 1.0f, true, true, true, false, 6},
      {"ab\ncd", 10.0f, true, true, true, true, 3},  // stops after the newline
      {"ab\ncd", 10.0f, true, true, true, false, 5},
      {"", 1.0f, true, true, true, true, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(m_Font.CountFittingChars(c.text, c.width, c.wordBreak, c.spacesVisible, c.lowerBoundary, false,
                                       c.stopAfterNewline),
              c.expected)
        << '"' << c.text << "\" in " << c.width;
}

TEST_F(TextureTextTest, QuadsAreCutToTheClipWithTheirTextureCoordinates) {
  // Each quad takes four corners of three position floats and four corners of two texture floats.
  // A position's y runs along the line and its z runs up. Corner 0 is the top left, corner 1 lies
  // on the right edge and corner 2 on the bottom one.
  float positions[4 * 12], uvs[4 * 8], width = 0;
  ASSERT_EQ(m_Font.BuildQuads("ab c", width, nullptr, 4, positions, uvs), 3);
  EXPECT_FLOAT_EQ(width, 1.75f);
  // The space makes no quad but still moves the pen, so the third quad starts at 0.5 + 0.5 + 0.25
  // = 1.25. Quads reach 1/512 of a line height beyond the character on each side.
  EXPECT_FLOAT_EQ(positions[12 * 2 + 1], 1.25f - 1.0f / 512.0f) << "c after the space";
  EXPECT_FLOAT_EQ(uvs[1], 0.2f);
  EXPECT_FLOAT_EQ(uvs[5], 0.6f);

  // A clip from 0.25 to 0.75 along and the line's lower half.
  const float clip[4] = {0.25f, -0.5f, 0.75f, -2.0f};
  // The clip is given as left, top, right, bottom, with heights falling below zero. 'a' covers 0
  // to 0.5 and 'b' 0.5 to 1.0, so each loses one side, while 'c' starts at 1.0, past the right
  // edge.
  ASSERT_EQ(m_Font.BuildQuads("abcd", width, clip, 4, positions, uvs), 2) << "c and d lie outside";
  EXPECT_FLOAT_EQ(positions[1], 0.25f) << "a cut at the clip's left";
  EXPECT_FLOAT_EQ(positions[4], 0.5f + 1.0f / 512.0f);
  EXPECT_FLOAT_EQ(positions[12 + 4], 0.75f) << "b cut at the clip's right";
  EXPECT_FLOAT_EQ(positions[2], -0.5f) << "the clip's top is the quad's top";
  EXPECT_FLOAT_EQ(positions[8], -1.0f - 1.0f / 512.0f) << "the bottom is not cut";
  // Texture u per unit along the line: the rectangle's width spread over the whole quad, margins
  // included. The cut at 0.25 lies 0.25 + 1/512 from the quad's left edge, exactly half its width,
  // so u becomes 0.2.
  const float du = (0.3f - 0.1f) / (0.5f + 2.0f / 512.0f);
  EXPECT_NEAR(uvs[0], 0.1f + (0.25f + 1.0f / 512.0f) * du, 1e-5f) << "u moves with the cut";
  // Here v is worked out upwards from the bottom edge at 0.6. The factor 0.99610895 is 1 / (1 +
  // 2/512), the inverse of the quad's full height. The cut lies halfway up, so v becomes 0.4.
  EXPECT_NEAR(uvs[1], 0.6f + (0.5f + 1.0f / 512.0f) * (0.2f - 0.6f) * 0.99610895f, 1e-5f)
      << "v moves with the cut";
  EXPECT_FLOAT_EQ(uvs[5], 0.6f);
}

TEST_F(TextureTextTest, ATextMeshHoldsOneQuadPerVisibleCharacter) {
  float width = 0;
  EXPECT_EQ(m_Font.CreateTextMesh("   ", width, nullptr), nullptr);
  EXPECT_EQ(m_Font.CreateTextMesh(nullptr, width, nullptr), nullptr);
  // The line runs from 0 down to -1. This clip ends at 0 and the next one starts at -1, so each
  // merely touches the line, and touching gives no mesh even though uncut quads reach 1/512
  // further.
  const float above[4] = {-10.0f, 5.0f, 10.0f, 0.0f};
  EXPECT_EQ(m_Font.CreateTextMesh("ab", width, above), nullptr) << "the clip lies above the line";
  const float below[4] = {-10.0f, -1.0f, 10.0f, -3.0f};
  EXPECT_EQ(m_Font.CreateTextMesh("ab", width, below), nullptr) << "the clip lies below the line";

  std::unique_ptr<CShadedMesh> mesh = m_Font.CreateTextMesh("a b", width, nullptr);
  ASSERT_NE(mesh, nullptr);
  EXPECT_STREQ(mesh->m_Name, "3d Text");
  EXPECT_EQ(mesh->m_VertexCount, 8u);
  EXPECT_EQ(mesh->m_FaceCount, 4u);
  EXPECT_FLOAT_EQ(width, 1.25f);
  // BuildQuads serves as the reference: the mesh must hold the same corners in the same order,
  // four for each of the two letters.
  float positions[2 * 12], uvs[2 * 8], quadWidth = 0;
  m_Font.BuildQuads("a b", quadWidth, nullptr, 2, positions, uvs);
  for (int v = 0; v < 8; ++v) {
    EXPECT_FLOAT_EQ(mesh->m_AllPositions[size_t(v)].y, positions[3 * v + 1]) << v;
    EXPECT_FLOAT_EQ(mesh->m_AllPositions[size_t(v)].z, positions[3 * v + 2]) << v;
    EXPECT_FLOAT_EQ(mesh->m_TexCoords[size_t(v)].u, uvs[2 * v]) << v;
  }
  // The mesh has to be destroyed before the texture is checked, and a second mesh then shows the
  // font can still build.
  mesh.reset();
  EXPECT_NE(m_Font.GetTexture(), nullptr) << "the mesh leaves the font's texture alone";
  EXPECT_NE(m_Font.CreateTextMesh("a", width, nullptr), nullptr);
}

// The top of the built line, in line heights (its highest vertex).
float MeshTop(const CShadedMesh* mesh) {
  // Starts below any real vertex; a mesh without vertices would give this value back.
  float top = -1e9f;
  for (uint32_t v = 0; v < mesh->m_VertexCount; ++v) top = std::max(top, mesh->m_AllPositions[v].z);
  return top;
}

TEST_F(TextureTextTest, ATextBuildsItsMeshOncePerStringAndMovesItsShadowWithIt) {
  C3DText text(&m_Font);
  text.SetText("ab");
  text.SetText("ab");
  EXPECT_EQ(text.GetBuildCount(), 1) << "the same string builds one mesh";
  ASSERT_NE(text.GetSourceMesh(), nullptr);
  EXPECT_EQ(text.GetShadowInstance(), nullptr) << "no shadow asked for";
  EXPECT_FLOAT_EQ(text.GetWidth(), 1.0f);

  text.SetShadow(true);
  CMeshInstance* shadow = text.GetShadowInstance();
  ASSERT_NE(shadow, nullptr);
  // The shadow instance outlives being switched off, so the pointer taken above stays good for the
  // checks that follow.
  text.SetShadow(false);
  text.SetShadow(true);
  EXPECT_EQ(text.GetShadowInstance(), shadow) << "switching the shadow back on reuses it";

  COrientation placement;
  placement.position.Set(0, 3, 4);
  text.SetTransform(placement);
  EXPECT_FLOAT_EQ(text.GetTextInstance()->GetLocalTransform().position.y, 3.0f);
  EXPECT_FLOAT_EQ(shadow->GetLocalTransform().position.y, 3.0f) << "the shadow moves with the text";
  text.SetOffset(C3DVector(0, 5, 6));
  EXPECT_FLOAT_EQ(shadow->GetLocalTransform().position.z, 6.0f);

  CXFormNode node;
  COrientation frame;
  frame.position.Set(1, 0, 0);
  // The text's position now comes from the frame alone: x is 1, and neither the placement's 3 nor
  // the offset's 5 is left in y.
  text.AttachTo(&node, &frame);
  EXPECT_FLOAT_EQ(text.GetPlacement().position.y, 0.0f) << "attaching resets the placement";
  EXPECT_FLOAT_EQ(text.GetTextInstance()->GetLocalTransform().position.x, 1.0f);
  EXPECT_FLOAT_EQ(text.GetTextInstance()->GetLocalTransform().position.y, 0.0f);

  text.SetSize(2.0f);
  EXPECT_FLOAT_EQ(shadow->GetOffsetTransform().position.y, 0.16f)
      << "the shadow's offset grows with the size";

  C3DText copy(text);
  ASSERT_NE(copy.GetSourceMesh(), nullptr);
  EXPECT_NE(copy.GetSourceMesh(), text.GetSourceMesh()) << "a copy builds its own meshes";
  EXPECT_NE(copy.GetShadowInstance(), nullptr);
  copy.Clear();
  text.SetText("   ");
  EXPECT_EQ(text.GetSourceMesh(), nullptr) << "spaces make no mesh";
  EXPECT_EQ(text.GetTextInstance(), nullptr);
  // The node was declared after the text and so is destroyed before it; clearing here happens
  // while the node still exists.
  text.Clear();
}

TEST_F(TextureTextTest, AClippedLineIsRebuiltOnlyWhenItCrossesTheClipsEdge) {
  C3DText text(&m_Font);
  text.SetSize(2.0f);
  // At size 2 the line covers 0 to -2, so a clip top of -1 falls halfway down it, which is -0.5 in
  // the mesh's line heights.
  text.SetClipRect(-100.0f, -1.0f, 100.0f, -100.0f);
  text.EnableClip(true);
  text.SetText("ab");
  ASSERT_NE(text.GetSourceMesh(), nullptr);
  EXPECT_FLOAT_EQ(MeshTop(text.GetSourceMesh()), -0.5f) << "the top half lies above the clip";

  const int builds = text.GetBuildCount();
  // The line now covers -2 to -4, wholly inside the clip. The mesh cut earlier lacks its top half,
  // so moving it would not be enough.
  text.SetOrigin(0.0f, -2.0f, true);
  EXPECT_EQ(text.GetBuildCount(), builds + 1) << "moved fully inside: built again";
  EXPECT_FLOAT_EQ(MeshTop(text.GetSourceMesh()), 1.0f / 512.0f) << "whole";
  text.SetOrigin(0.0f, -3.0f, true);
  EXPECT_EQ(text.GetBuildCount(), builds + 1) << "inside before and after: moved by transform alone";
  text.SetOrigin(0.0f, -3.0f, false);
  // This puts the line outside the clip, a crossing that would call for a rebuild if the last
  // argument allowed one.
  text.SetOrigin(0.0f, 10.0f, false);
  EXPECT_EQ(text.GetBuildCount(), builds + 1) << "no rebuild when not allowed";
  text.Clear();
}

TEST(TextureFontFaces, AFaceThatNamesAPathIsRenderedButNeverCached) {
  // A slash, a backslash or two dots in a row rule a face out, even where the dots are part of a
  // plain name as in "x..y". An empty name passes.
  const struct {
    const char* face;
    bool cached;
  } faces[] = {{"Times New Roman", true}, {"../x", false}, {"a/b", false},
               {"a\\b", false},           {"x..y", false}, {"", true}};
  for (const auto& f : faces) EXPECT_EQ(CTextureFont::IsCacheableFace(f.face), f.cached) << f.face;

  vntest::ScopedTempDir folder;
  vntest::LogCapture log;
  ASSERT_TRUE(plat::fs::CreateDirectory("data"));
  ASSERT_TRUE(plat::fs::CreateDirectory("data/fonts"));
  CTextureFontManager fonts;
  CTextureFont* font = fonts.GetFont("../x", false, false);
  ASSERT_NE(font, nullptr);
  EXPECT_NE(font->GetTexture(), nullptr) << "the face is still rendered";
  // From data/fonts, "../x" would lead up to data/x, so that spot is checked by name before the
  // whole tree is searched.
  EXPECT_FALSE(plat::fs::Exists("data/x_1.qwf"));
  std::vector<std::string> written;
  ScanDirectory("data", "*.qwf", written, true);
  // The streamed message is evaluated only when the check fails, so front() is never called on an
  // empty list.
  EXPECT_TRUE(written.empty()) << written.front();
}

// The 2D texture font over a shared texture font.
class TextureFont2DTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(plat::fs::CreateDirectory("data"));
    ASSERT_TRUE(plat::fs::CreateDirectory("data/fonts"));
    CTextureFont known;
    MakeKnownFont(known);
    // The known font is stored under the cache name for this face before any font is asked for, so
    // the manager finds these widths instead of rendering a face.
    ASSERT_TRUE(known.SaveCache(CTextureFont::CacheFileName(1, "Known", false, false).c_str()));
    m_Fonts.SetTextureFontManager(&m_TextureFonts);
  }
  // Members are destroyed in reverse order: the font manager goes before the texture font manager
  // it points to, and the folder goes last.
  vntest::ScopedTempDir m_Folder;
  vntest::LogCapture m_Log;
  CTextureFontManager m_TextureFonts;
  CFontManager m_Fonts;
};

TEST_F(TextureFont2DTest, TheHeightScalesTheTextureFontsMeasures) {
  auto* font = dynamic_cast<C2DTextureFont*>(m_Fonts.GetFont("Known", true, 16));
  ASSERT_NE(font, nullptr);
  ASSERT_NE(font->GetTextureFont(), nullptr);
  EXPECT_EQ(font->GetTextureFont(), m_TextureFonts.FindOrCreate(1, "known", false, false));
  EXPECT_EQ(font->GetLineHeight(), 18) << "16 x 1.175, truncated";
  EXPECT_EQ(font->GetTextHeight("anything"), 18);
  EXPECT_EQ(m_Fonts.GetFont("Known", true, 16), font) << "found again by the height asked for";
  // Widths are line heights times 18 pixels: "ab" is 1.0 and gives 18, "abc" is 1.5 and gives 27,
  // and "ab " with its space is 1.25, or 22.5.
  EXPECT_EQ(font->GetTextWidth("ab", -1, false), 18) << "1.0 line heights";
  EXPECT_EQ(font->GetTextWidth("abc", -1, false), 27);
  EXPECT_EQ(font->GetTextWidth("ab ", -1, false), 18);
  EXPECT_EQ(font->GetTextWidth("ab ", -1, true), 23) << "22.5 raised";

  EXPECT_EQ(font->FindLineBreak("ab cd", 1000), -1) << "everything fits";
  // 24 pixels are 1.33 line heights: "ab " at 1.25 fits and 'c' would make it 1.75. The result is
  // the index of the line's last character, here the space.
  EXPECT_EQ(font->FindLineBreak("ab cd", 24), 2) << "breaks after the space";
  EXPECT_EQ(font->FindLineBreak("ab\ncd", 1000), 2) << "at the line feed";

  // Without a manager there is no texture font: widths are 0 and the break falls at the text's
  // length, not at -1. The height stays as given, without the 1.175 applied to fonts from the
  // manager.
  C2DTextureFont orphan(nullptr, 1, "Known", 20, CColor(0xFFFFFF), false, false, false, 0, 0, CColor(0));
  EXPECT_EQ(orphan.GetTextureFont(), nullptr);
  EXPECT_EQ(orphan.GetTextWidth("abc", -1, true), 0);
  EXPECT_EQ(orphan.FindLineBreak("abc", 1), 3);
  EXPECT_EQ(orphan.GetLineHeight(), 20) << "the height asked for";
}

TEST_F(TextureFont2DTest, ShadowFirstThenTextBothOpaqueAndOnlyInsideAScene) {
  auto* font = dynamic_cast<C2DTextureFont*>(
      m_Fonts.GetFont("Known", true, 16, CColor(0x10204080u), false, false, true, 2, 3, CColor(0x20000000u)));
  ASSERT_NE(font, nullptr);
  CRecordingScene scene;
  static CRenderContext* s_Context = nullptr;
  // Assigned apart from the declaration because a static is initialised only once, while the scene
  // is new on each run. The lambda below captures nothing, so it can reach a static but not the
  // local scene.
  s_Context = &scene.context;
  const SpriteRenderContextSource previous = GetSpriteRenderContextSource();
  SetSpriteRenderContextSource([] { return s_Context; });
  const UIRect clip{0, 0, 800, 600};
  font->DrawText(nullptr, 100, 50, "ab", clip, -1);
  // Flushing hands the queued quads to the rasterizer, whose batches are read next in drawing
  // order.
  scene.context.Flush();
  std::vector<uint32_t> colours;
  std::vector<float> xs;
  for (const CRecordingRasterizer::Batch& batch : scene.rasterizer.m_Batches) {
    EXPECT_EQ(batch.texture, font->GetTextureFont()->GetTexture());
    for (const CTLVertex& v : batch.vertices) {
      colours.push_back(v.diffuse);
      xs.push_back(v.x);
    }
  }
  ASSERT_EQ(colours.size(), 16u) << "two quads of four corners, twice";
  // Both colours have their alpha byte replaced by FF: 0x20000000 becomes 0xFF000000 and
  // 0x10204080 becomes 0xFF204080.
  EXPECT_EQ(colours.front(), 0xFF000000u) << "the shadow first, opaque";
  EXPECT_EQ(colours.back(), 0xFF204080u) << "then the text, opaque";
  EXPECT_NEAR(xs.front() - xs[8], 2.0f, 1e-3f) << "the shadow's offset";
  // Entry 8 is the text's first corner, after the shadow's eight. It lies left of 100 by the
  // quad's margin of 1/512 line height at 18 pixels, and by half a pixel more.
  EXPECT_NEAR(xs[8], 100.0f - 18.0f / 512.0f - 0.5f, 1e-3f);

  // Drops the recorded batches, so what is counted below can come only from the second draw.
  scene.rasterizer.Reset();
  ASSERT_TRUE(scene.context.EndScene());
  font->DrawText(nullptr, 100, 50, "ab", clip, -1);
  scene.context.Flush();
  EXPECT_TRUE(scene.rasterizer.m_Batches.empty()) << "outside a scene nothing is drawn";
  // The source set above leads to this test's local scene, so the earlier one is put back before
  // the scene is destroyed.
  SetSpriteRenderContextSource(previous);
}

TEST_F(TextureFont2DTest, LinesInARectangleStopAtItsBottomAndKeepTheirOwnCharacters) {
  auto* font = dynamic_cast<C2DTextureFont*>(m_Fonts.GetFont("Known", true, 16));
  ASSERT_NE(font, nullptr);
  CRecordingScene scene;
  static CRenderContext* s_Context = nullptr;
  s_Context = &scene.context;
  const SpriteRenderContextSource previous = GetSpriteRenderContextSource();
  SetSpriteRenderContextSource([] { return s_Context; });
  // The rectangle is 24 pixels wide, so each word gets its own line, with tops at 10, 28 and 46.
  // With the bottom at 30 the second line is still drawn though it runs down to 46: the top
  // decides, not the whole height.
  struct Case {
    const char* text;
    int bottom;
    size_t quads;
  } cases[] = {
      {"ab cd ef", 100, 6},  // three lines of two glyphs
      {"ab cd ef", 30, 4},   // the third line's top (46) passes the bottom
      {"ab cd ef", 5, 2},    // the first line is always drawn
  };
  for (const Case& c : cases) {
    scene.rasterizer.Reset();
    font->DrawTextInRect(nullptr, c.text, UIRect{10, 10, 10 + 24, c.bottom}, -1);
    scene.context.Flush();
    size_t vertices = 0;
    for (const CRecordingRasterizer::Batch& batch : scene.rasterizer.m_Batches)
      vertices += batch.vertices.size();
    // Four corners per quad, drawn once, as this font has no shadow.
    EXPECT_EQ(vertices, 4 * c.quads) << c.text << " to " << c.bottom;
  }
  SetSpriteRenderContextSource(previous);
}

}  // namespace
