// The program-wide lighting modulation: both modes set all five values
// together, and the double mode's colour halving keeps alpha.

#include <gtest/gtest.h>

#include "render/device/LightingModulation.h"

namespace {

// The selectors change program-wide state. The standard mode comes last in the table, so that is
// the mode left for whatever runs next.
TEST(LightingModulation, EachModeSetsAllItsValues) {
  struct Case {
    const char* name;
    void (*select)();
    uint32_t mode;
    float vertexScale;
    float textureScale;
    uint32_t stageOp;
    uint32_t transformed;  // of 0xFF80FF01
  } cases[] = {
      {"double", UseDoubleLightingModulation, 1, 0.5f, 2.0f, 5, 0xFF407F00u},
      {"standard", UseStandardLightingModulation, 0, 1.0f, 1.0f, 4, 0xFF80FF01u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.select();
    const LightingModulation& m = GetLightingModulation();
    EXPECT_EQ(m.m_Mode, c.mode);
    EXPECT_EQ(m.m_VertexColorScale, c.vertexScale);
    EXPECT_EQ(m.m_TextureColorScale, c.textureScale);
    EXPECT_EQ(m.m_TextureStageOp, c.stageOp);
    EXPECT_EQ(m.TransformColorWord(0xFF80FF01u), c.transformed);
  }
}

// Each channel is halved by itself. Shifting the whole word would push a low bit into the channel
// below: the colour 0x010101 would become 0x008080, where the right answer is 0.
TEST(LightingModulation, HalvingKeepsAlphaAndDropsTheLowBitOfEachChannel) {
  EXPECT_EQ(HalveColorWord(0xFF80FF01u), 0xFF407F00u);
  EXPECT_EQ(HalveColorWord(0x01FFFFFFu), 0x017F7F7Fu);
  EXPECT_EQ(HalveColorWord(0x80010101u), 0x80000000u);
}

}  // namespace
