// The device palettes: sharing equal palettes, reusing free numbers, filling
// short palettes, and what the device is told.

#include <gtest/gtest.h>

#include <vector>

#include "TestSupport.h"
#include "platform/gfx/Backends.h"
#include "platform/gfx/null/NullDevice.h"
#include "render/device/PaletteList.h"

using namespace plat::gfx;
using vntest::LogCapture;

namespace {

class PaletteListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_System = null::CreateNullGfxSystem();
    null::AsNullSystem(m_System)->SetRecordCalls(true);
    PresentParameters pp;
    pp.windowed = true;
    ASSERT_EQ(
        m_System->CreateDevice(0, DeviceType::Hal, nullptr, kCreateMixedVertexProcessing, &pp, &m_Device),
        kOk);
  }
  void TearDown() override {
    if (m_Device != nullptr) m_Device->Release();
    if (m_System != nullptr) m_System->Release();
  }
  size_t DeviceSets() const { return null::AsNullDevice(m_Device)->CountCalls("SetPaletteEntries"); }

  GfxSystem* m_System = nullptr;
  Device* m_Device = nullptr;
};

TEST_F(PaletteListTest, EqualPalettesShareANumberAndFreeNumbersAreReused) {
  CPaletteList list;
  const std::vector<uint32_t> grey = {0xFF101010u, 0xFF202020u};
  const std::vector<uint32_t> red = {0xFFFF0000u};
  const std::vector<uint32_t> blue = {0xFF0000FFu};
  LogCapture log;
  EXPECT_EQ(list.Add(2, grey.data(), m_Device), 0u);
  EXPECT_TRUE(log.Contains("Adding new palette."));
  EXPECT_EQ(list.Add(2, grey.data(), m_Device), 0u);
  EXPECT_EQ(DeviceSets(), 1u);
  EXPECT_EQ(list.GetRecord(0)->m_RefCount, 2);
  EXPECT_EQ(list.Add(1, red.data(), m_Device), 1u);
  EXPECT_EQ(DeviceSets(), 2u);

  // Both users of the grey palette gone: the next new palette takes 0 and
  // is sent to the device under that number.
  list.Release(0);
  EXPECT_EQ(list.Add(1, blue.data(), m_Device), 2u);
  list.Release(0);
  log.Clear();
  const std::vector<uint32_t> green = {0xFF00FF00u};
  EXPECT_EQ(list.Add(1, green.data(), m_Device), 0u);
  EXPECT_FALSE(log.Contains("Adding new palette."));
  EXPECT_EQ(null::AsNullDevice(m_Device)->LastCall("SetPaletteEntries")->args[0], 0u);
  PaletteEntry entries[kPaletteEntryCount];
  ASSERT_EQ(m_Device->GetPaletteEntries(0, entries), kOk);
  EXPECT_EQ(entries[0].green, 0xFF);
  EXPECT_EQ(entries[0].red, 0);
  // A released palette added again is found by its entries, not re-sent.
  list.Release(2);
  const size_t sets = DeviceSets();
  EXPECT_EQ(list.Add(1, blue.data(), m_Device), 2u);
  EXPECT_EQ(DeviceSets(), sets);

  // Releasing a number beyond the list changes nothing.
  log.Clear();
  list.Release(7);
  EXPECT_TRUE(log.Contains("Removing an invalid Palette."));
  EXPECT_EQ(list.GetCount(), 3u);

  list.ReleaseAll();
  EXPECT_EQ(list.GetCount(), 0u);
  EXPECT_EQ(list.Add(1, red.data(), m_Device), 0u);
}

TEST_F(PaletteListTest, ShortPalettesEndInOpaqueBlack) {
  CPaletteList list;
  const std::vector<uint32_t> colours = {0x00112233u, 0x80445566u, 0xFFFFFFFFu};
  const uint32_t number = list.Add(2, colours.data(), m_Device);
  const PaletteRecord256* record = list.GetRecord(number);
  ASSERT_NE(record, nullptr);
  struct Case {
    int index;
    uint8_t red, green, blue;
  };
  // Only the first count colours are taken; the alpha byte becomes 255.
  const Case cases[] = {{0, 0x11, 0x22, 0x33}, {1, 0x44, 0x55, 0x66}, {2, 0, 0, 0}, {255, 0, 0, 0}};
  for (const Case& c : cases) {
    const PaletteEntry& e = record->m_Entries[c.index];
    EXPECT_EQ(e.red, c.red) << c.index;
    EXPECT_EQ(e.green, c.green) << c.index;
    EXPECT_EQ(e.blue, c.blue) << c.index;
    EXPECT_EQ(e.flags, 255) << c.index;
  }
}

}  // namespace
