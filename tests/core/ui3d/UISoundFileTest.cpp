/*
 * Tests how button sounds are read from a binary image and handed to the controls they name. Image
 * builds the bytes, Read passes them to ReadUISoundImage with a small control tree, and the
 * callback stores what each control was given. The checks then compare that list, for whole images
 * as well as for ones that end too early. A separate test covers how the sound file's name is made
 * from the mesh's.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../../support/TestSupport.h"
#include "core/ui3d/3DUIContainer.h"
#include "core/ui3d/3DUIElement.h"
#include "core/ui3d/BaseUIContainer.h"
#include "core/ui3d/UISoundFile.h"

namespace {

TEST(UISoundFile, TheSoundFileIsNamedAfterTheMesh) {
  // The name is cut at the first ".mesh", in any case, even in the middle of a path:
  // "a.mesh/b.mesh" becomes "a.bsnd". Without one the ending is simply added.
  const char* cases[][2] = {
      {"data/ui/test/screen.mesh", "data/ui/test/screen.bsnd"},
      {"s.MESH", "s.bsnd"},
      {"s", "s.bsnd"},
      {"a.meshes", "a.bsnd"},
      {"a.mesh/b.mesh", "a.bsnd"},
      {"", ".bsnd"},
  };
  for (const auto& c : cases) EXPECT_EQ(UISoundFileName(c[0]), c[1]) << c[0];
  EXPECT_EQ(UISoundFileName(nullptr), ".bsnd");
}

// A file image written field by field.
class Image {
 public:
  Image& U8(uint8_t v) {
    bytes.push_back(v);
    return *this;
  }
  // Low byte first.
  Image& U16(uint16_t v) { return U8(uint8_t(v)).U8(uint8_t(v >> 8)); }
  Image& Str(const char* s) {
    // The extra one copies the terminating zero, which is how the reader finds the end of a
    // string.
    bytes.insert(bytes.end(), s, s + std::strlen(s) + 1);
    return *this;
  }
  // A button is kind 1, its name, the select loop flag and sound, the over loop flag and sound,
  // then the leave and deselect sounds. The order must match the reader byte for byte.
  Image& Button(const char* name, const char* select) {
    return U8(1).Str(name).U8(1).Str(select).U8(0).Str("over.wav").Str("leave.wav").Str("off.wav");
  }
  std::vector<uint8_t> bytes;
};

struct Given {
  std::string control, select, over, leave, deselect;
  bool selectLoop, overLoop;
};

class UISoundFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Screen.AddChild(std::make_unique<C3DUIElement>("Ok"));
    auto group = std::make_unique<C3DUIContainer>("Group");
    group->AddChild(std::make_unique<C3DUIElement>("Inner"));
    m_Screen.AddChild(std::move(group));
  }
  bool Read(const std::vector<uint8_t>& bytes) {
    // Cleared on each call, so the list holds the sounds of the latest image only.
    m_Given.clear();
    return ReadUISoundImage(
        bytes.data(), bytes.size(), &m_Screen, [this](C3DUIElement* c, const UIButtonSounds& s) {
          m_Given.push_back({c->GetName(), s.select, s.over, s.leave, s.deselect, s.selectLoop, s.overLoop});
        });
  }
  CBaseUIContainer m_Screen;
  std::vector<Given> m_Given;
  vntest::LogCapture m_Log;
};

TEST_F(UISoundFileTest, ButtonsGetTheirSoundsByNameThroughNestedContainers) {
  Image image;
  // The second number counts the entries of the top block: ok, Group, Missing and Odd. Kind 0
  // opens a nested block with a name and a count of its own, which is not part of the four.
  image.U16(3).U16(4);
  image.Button("ok", "select.wav");  // found without regard to case
  image.U8(0).Str("Group").U16(1).Button("Inner", "inner.wav");
  image.Button("Missing", "lost.wav");  // read and skipped
  image.U8(7).Str("Odd");               // a kind without a body
  ASSERT_TRUE(Read(image.bytes));
  ASSERT_EQ(m_Given.size(), 2u);
  EXPECT_EQ(m_Given[0].control, "Ok");
  EXPECT_EQ(m_Given[0].select, "select.wav");
  EXPECT_TRUE(m_Given[0].selectLoop);
  EXPECT_FALSE(m_Given[0].overLoop);
  EXPECT_EQ(m_Given[0].over, "over.wav");
  EXPECT_EQ(m_Given[0].leave, "leave.wav");
  EXPECT_EQ(m_Given[0].deselect, "off.wav");
  EXPECT_EQ(m_Given[1].control, "Inner");
  EXPECT_EQ(m_Given[1].select, "inner.wav");

  // A nested block of a control that is no container is read and dropped.
  Image notContainer;
  // The inner button must be read in full although its sounds are dropped, or the second entry
  // would start at the wrong byte.
  notContainer.U16(0).U16(2).U8(0).Str("Ok").U16(1).Button("Ok", "x.wav").Button("Ok", "y.wav");
  ASSERT_TRUE(Read(notContainer.bytes));
  ASSERT_EQ(m_Given.size(), 1u);
  EXPECT_EQ(m_Given[0].select, "y.wav");
}

TEST_F(UISoundFileTest, AnEmptyTopBlockGivesNoSoundsAndACutFileStopsAtItsEnd) {
  Image empty;
  empty.U16(1).U16(0);
  EXPECT_TRUE(Read(empty.bytes));
  EXPECT_TRUE(m_Given.empty());
  EXPECT_TRUE(m_Log.Text().empty());

  Image whole;
  whole.U16(0).U16(2).Button("Ok", "a.wav").Button("Ok", "b.wav");
  // Each proper prefix has to fail, whatever field it ends in. The first button may already be
  // complete and given by then, but never the second, whose last byte is missing.
  for (size_t cut = 0; cut < whole.bytes.size(); ++cut) {
    const std::vector<uint8_t> part(whole.bytes.begin(), whole.bytes.begin() + long(cut));
    EXPECT_FALSE(Read(part)) << cut;
    EXPECT_LE(m_Given.size(), 1u);
  }
  EXPECT_NE(m_Log.Text().find("cut short"), std::string::npos);

  // A count far beyond the bytes.
  Image claims;
  claims.U16(0).U16(60000).Button("Ok", "a.wav");
  EXPECT_FALSE(Read(claims.bytes));
  EXPECT_EQ(m_Given.size(), 1u) << "what was there is still given";
}

}  // namespace
