// The edit navigator on its demo screen, headless, over a profile folder of
// its own: which files it lists, the names Create makes (and what it never
// overwrites), Edit opening a file in the parameter editor, and Refresh and
// Ctrl+Shift+R saving and applying it.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ParticleFixture.h"
#include "TestSupport.h"
#include "UI3DTestKit.h"
#include "core/files/FileUtils.h"
#include "core/params/ParamDef.h"
#include "core/params/ParamHooks.h"
#include "core/params/ParamManager.h"
#include "core/ui3d/3DUIContainer.h"
#include "core/ui3d/3DUITextField.h"
#include "editors/EditorServices.h"
#include "editors/paramedit/EditNavigator.h"
#include "editors/paramedit/ParamEditor.h"
#include "framework/world/GameWorld.h"
#include "platform/input/Keyboard.h"
#include "platform/input/VirtualKeys.h"
#include "render/effects/particles/ParticleSystem.h"

using namespace vntest;

namespace {

// The type that the test files hold: one Integer called Size. The constructor looks Integer up
// through FindParamType, so that type has to be registered before one of these is built; SetUp
// makes it only after the world.
class CThingDef : public CMultiParamDef {
 public:
  CThingDef() : CMultiParamDef("ThingConstants") { AddParam(FindParamType("Integer"), "Size"); }
};

// The world's own profile: "*.ini" files of "data/things/" holding
// "ThingConstants"; it records what it was asked to apply.
struct ThingProfile : CEditProfile {
  // The folder keeps its trailing slash because file names are joined straight onto it:
  // "data/things/" and "good.ini" give the "data/things/good.ini" that Apply receives.
  ThingProfile() : CEditProfile("Things", "ini", "ThingConstants", "data/things/") {}
  void Apply(const char* fileName) override { applied.push_back(fileName); }
  std::vector<std::string> applied;
};

// The world's source of profiles hands over one ThingProfile.
ThingProfile* g_Made = nullptr;

// The list takes ownership, so the raw pointer is taken before the move empties the local one. It
// is good only as long as the navigator's list holds the profile.
void AddThingProfile(EditProfileList& profiles) {
  auto profile = std::make_unique<ThingProfile>();
  g_Made = profile.get();
  profiles.push_back(std::move(profile));
}

// Built from the byte range rather than from a C string, so that a zero byte in the file stays in
// the text and can be counted.
std::string FileText(const char* path) {
  const std::vector<unsigned char> bytes = ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

class EditNavigatorTest : public ::testing::Test {
 protected:
  // The files and the profile source have to be in place before the navigator is added, since the
  // tests read its profiles and file list without a tick in between.
  void SetUp() override {
    std::filesystem::create_directories("data/things/sub");
    // One file for each listing rule: good.ini fits, other.ini opens with another type, deep.ini
    // has a comment first and the type in lower case, and note.txt has the wrong extension.
    WriteText("data/things/good.ini", "ThingConstants = { Size = 3 }");
    WriteText("data/things/other.ini", "Integer = 4");
    WriteText("data/things/sub/deep.ini", "// a sub-folder's file\r\nthingconstants = { Size = 5 }");
    WriteText("data/things/note.txt", "ThingConstants = { Size = 1 }");
    m_KeptSource = GetWorldEditProfileSource();
    SetWorldEditProfileSource(AddThingProfile);
    m_World = std::make_unique<CGameWorld>(nullptr, nullptr, nullptr, true);
    auto thing = std::make_unique<CThingDef>();
    // The pointer is let go only once Register has succeeded. If it fails, the assertion leaves
    // SetUp and the unique_ptr still deletes the definition.
    ASSERT_TRUE(GetParamManager()->Register(thing.get()));
    thing.release();
    m_World->AddLayer(std::make_unique<CEditNavigator>().release());
    m_Navigator = CEditNavigator::GetInstance();
    ASSERT_NE(m_Navigator, nullptr);
    ASSERT_NE(m_Navigator->GetFileList(), nullptr) << "the navigator's screen";
  }
  // Clears keys that a test left down, such as Ctrl+Shift+R, so they don't act in the next test.
  // The world goes before g_Made is cleared, and the previous profile source is put back for other
  // tests.
  void TearDown() override {
    plat::input::ResetKeyboard();
    m_World.reset();
    SetWorldEditProfileSource(m_KeptSource);
    g_Made = nullptr;
  }
  void Tick() {
    std::vector<UIInputEvent> none;
    m_World->TickLayers(none, 0.03f);
  }
  // Only sets the button's state; the navigator reacts on the next Tick. A failed assertion here
  // leaves this helper, not the test that called it.
  static void Press(C3DUIElement* button) {
    ASSERT_NE(button, nullptr);
    button->SetState(C3DUIElement::kStateSelected);
  }
  // After a Create the field shows the name that was made, for example "a.ini" for "a", so it is
  // cleared before the next name is typed.
  void Create(const char* name) {
    m_Navigator->GetFileNameField()->Clear();
    m_Navigator->GetFileNameField()->AddText(name, true);
    Press(m_Navigator->GetCreateButton());
    Tick();
  }
  // The index also serves as the line in the file list, because both run in the same order. A name
  // that isn't listed gives -1, so callers that need a real line check for it.
  int32_t LineOf(const std::string& name) {
    const std::vector<std::string>& files = m_Navigator->GetFiles();
    auto found = std::find(files.begin(), files.end(), name);
    return found == files.end() ? -1 : int32_t(found - files.begin());
  }

  ScopedTempDir m_Dir;
  LogCapture m_Log;
  ui3dtest::EditorScreensScope m_Screens;
  EditProfileSource m_KeptSource = nullptr;
  std::unique_ptr<CGameWorld> m_World;
  // Not owned: the world deletes the navigator, so this pointer dangles once Done has removed the
  // layer.
  CEditNavigator* m_Navigator = nullptr;
};

TEST_F(EditNavigatorTest, TheWorldsProfilesComeFirstAndTheScreenHasEveryControl) {
  const EditProfileList& profiles = m_Navigator->GetProfiles();
  std::vector<std::string> names;
  for (const auto& profile : profiles) names.push_back(profile->m_Name);
  // The order matters to the other checks: index 2 is ParticleSystems, the profile that ticks the
  // level, and index 3 is Creatures.
  EXPECT_EQ(names, (std::vector<std::string>{"Things", "Scripts", "ParticleSystems", "Creatures", "Vehicles"}));
  EXPECT_TRUE(profiles[2]->m_TickLevel);
  EXPECT_EQ(m_Navigator->GetTypeList()->GetNumLines(), 5);
  EXPECT_STREQ(m_Navigator->GetTypeList()->GetLine(0), "Things");
  EXPECT_STREQ(m_Navigator->GetPathField()->GetLine(0), "data/things/");
  for (C3DUIElement* control : {static_cast<C3DUIElement*>(m_Navigator->GetNavigatorPanel()),
                                m_Navigator->GetEditButton(), m_Navigator->GetRefreshButton(),
                                m_Navigator->GetCreateButton(), m_Navigator->GetDoneButton(),
                                m_Navigator->GetShowNavigatorButton()})
    EXPECT_NE(control, nullptr);
  C3DUIManager* screen = m_Navigator->Get3DUIManager();
  for (const char* name : {"Camera", "Play", "TypesList", "FileList"})
    EXPECT_NE(m_Navigator->GetNavigatorPanel()->FindChildAnywhere(name), nullptr) << name;
  EXPECT_NE(screen, nullptr);
  EXPECT_TRUE(GetParamHooks().showStringKeys);
}

TEST_F(EditNavigatorTest, OnlyFilesOpeningWithTheTypeAreListedWithTheirSubFolder) {
  // Sorted in a copy, as the order in which a folder is read isn't fixed. The screen's lines are
  // then compared with the unsorted list, which they must match line by line.
  std::vector<std::string> files = m_Navigator->GetFiles();
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"good.ini", "sub/deep.ini"}));
  ASSERT_EQ(m_Navigator->GetFileList()->GetNumLines(), 2);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(m_Navigator->GetFileList()->GetLine(i), m_Navigator->GetFiles()[size_t(i)]);
  // Another profile lists its own folder.
  m_Navigator->GetTypeList()->SetCurrentLine(3);
  Tick();
  EXPECT_EQ(m_Navigator->GetCurrentProfile(), 3u);
  EXPECT_STREQ(m_Navigator->GetPathField()->GetLine(0), "data/");
  EXPECT_EQ(LineOf("good.ini"), -1);
}

TEST_F(EditNavigatorTest, CreateNamesTheFileWithTheProfilesExtensionAndNeverOverwrites) {
  // A name already ending in the extension, in either case, is kept whole. Otherwise it is cut at
  // its first dot and the extension added, so "b.c.txt" becomes "b.ini" while "d.e.ini" stays.
  const struct {
    const char* typed;
    const char* made;
  } cases[] = {
      {"a", "a.ini"},
      {"b.c.txt", "b.ini"},
      {"X.INI", "X.INI"},
      {"d.e.ini", "d.e.ini"},
  };
  for (const auto& c : cases) {
    Create(c.typed);
    EXPECT_STREQ(m_Navigator->GetFileNameField()->GetLine(0), c.made) << c.typed;
    const std::string path = std::string("data/things/") + c.made;
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    // The type's defaults, then the one zero byte every created file ends
    // with.
    const std::string text = FileText(path.c_str());
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(text.rfind("ThingConstants = ", 0), 0u) << text;
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\0');
    EXPECT_EQ(std::count(text.begin(), text.end(), '\0'), 1);
    // The new name is the list's last line and selected.
    EXPECT_EQ(LineOf(c.made), int32_t(m_Navigator->GetFiles().size()) - 1);
    EXPECT_EQ(m_Navigator->GetFileList()->GetCurrentLine(), m_Navigator->GetFileList()->GetNumLines() - 1);
    EXPECT_EQ(m_Navigator->GetCreateButton()->GetState(), C3DUIElement::kStateNormal);
  }
  // An existing file stays as it was, and the list does not grow.
  const size_t listed = m_Navigator->GetFiles().size();
  // "good" turns into "good.ini", which exists. Nothing is written or listed, yet the button must
  // still spring back, and no temporary file may stay behind.
  Create("good");
  EXPECT_EQ(FileText("data/things/good.ini"), "ThingConstants = { Size = 3 }");
  EXPECT_EQ(m_Navigator->GetFiles().size(), listed);
  EXPECT_EQ(m_Navigator->GetCreateButton()->GetState(), C3DUIElement::kStateNormal);
  EXPECT_TRUE(TemporaryFiles("data/things").empty());
}

TEST_F(EditNavigatorTest, EditOpensTheFileAndRefreshOrCtrlShiftRSavesAndAppliesIt) {
  const int32_t line = LineOf("good.ini");
  ASSERT_GE(line, 0);
  m_Navigator->GetFileList()->SetCurrentLine(line);
  Press(m_Navigator->GetEditButton());
  Tick();
  CParamManager* manager = GetParamManager();
  ASSERT_TRUE(manager->IsEditorOpen());
  auto* editor = dynamic_cast<CParamEditor*>(manager->GetEditor());
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->GetFileName(), "data/things/good.ini");
  ASSERT_EQ(m_Navigator->GetHeldType(), FindParamType("ThingConstants"));
  ASSERT_NE(m_Navigator->GetHeldValue(), nullptr);
  // Editor and navigator share one value in memory, so writing through the reference below stands
  // for an edit made in the editor. Size is the only field, which lets the value be read as a
  // plain integer.
  EXPECT_EQ(editor->GetRoot()->m_Value, m_Navigator->GetHeldValue());
  int32_t& size = *static_cast<int32_t*>(m_Navigator->GetHeldValue());
  EXPECT_EQ(size, 3);

  size = 8;
  Press(m_Navigator->GetRefreshButton());
  Tick();
  EXPECT_NE(FileText("data/things/good.ini").find("Size = 8"), std::string::npos);
  ASSERT_NE(g_Made, nullptr);
  EXPECT_EQ(g_Made->applied, (std::vector<std::string>{"data/things/good.ini"}));
  EXPECT_EQ(m_Navigator->GetRefreshButton()->GetState(), C3DUIElement::kStateNormal);

  size = 9;
  plat::input::SetKeyState(plat::input::VK_CONTROL, true);
  plat::input::SetKeyState(plat::input::VK_SHIFT, true);
  plat::input::SetKeyState('R', true);
  Tick();
  EXPECT_NE(FileText("data/things/good.ini").find("Size = 9"), std::string::npos);
  // One apply came from the button and one from the keys.
  EXPECT_EQ(g_Made->applied.size(), 2u);
}

TEST_F(EditNavigatorTest, AFileOfAnUnknownTypeOpensWithoutAValueAndRefreshSavesNothing) {
  // The profile's type goes away: the file opens with its name only.
  g_Made->m_TypeName = "NoSuchType";
  m_Navigator->GetFileList()->SetCurrentLine(LineOf("good.ini"));
  Press(m_Navigator->GetEditButton());
  Tick();
  auto* editor = dynamic_cast<CParamEditor*>(GetParamManager()->GetEditor());
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->GetRoot(), nullptr);
  EXPECT_STREQ(editor->GetFileNameField()->GetLine(0), "good.ini");
  EXPECT_EQ(m_Navigator->GetHeldValue(), nullptr);
  Press(m_Navigator->GetRefreshButton());
  Tick();
  EXPECT_TRUE(g_Made->applied.empty());
  EXPECT_EQ(FileText("data/things/good.ini"), "ThingConstants = { Size = 3 }");
}

TEST_F(EditNavigatorTest, DoneRemovesTheNavigatorAndItsEditor) {
  m_Navigator->GetFileList()->SetCurrentLine(LineOf("good.ini"));
  Press(m_Navigator->GetEditButton());
  Tick();
  ASSERT_TRUE(GetParamManager()->IsEditorOpen());
  Press(m_Navigator->GetDoneButton());
  Tick();
  // The first tick handles the button; the second gives the world a chance to drop the dead layer.
  Tick();
  EXPECT_EQ(CEditNavigator::GetInstance(), nullptr);
  EXPECT_FALSE(GetParamManager()->IsEditorOpen());
  EXPECT_FALSE(GetParamHooks().showStringKeys);
  Tick();
}

// While a particle file is edited the edit frame is a live system of that
// file, in the manager's order (newest first); each Tab moves it on to the
// next one, wrapping around, and systems of other files are passed over.
TEST_F(EditNavigatorTest, TabMovesTheParticleFrameToTheNextSystemOfTheFileAndWraps) {
  std::filesystem::create_directories("data/particles");
  WriteText("data/particles/puff.psys", ParticleSystemText(4, 1.0f, 1.0f));
  WriteText("data/particles/other.psys", ParticleSystemText(4, 1.0f, 1.0f));
  std::vector<std::unique_ptr<CParticleSystem>> systems;
  // The spelled-out first pair sets the element type for the bare braces after it. Each system's x
  // tells it apart later, and 9 marks the one from the other file.
  for (const auto& [file, x] : {std::pair{"data/particles/puff.psys", 1.0f}, {"data/particles/other.psys", 9.0f},
                                {"data/particles/puff.psys", 2.0f}, {"data/particles/puff.psys", 3.0f}}) {
    COrientation at;
    at.position.Set(x, 0.0f, 0.0f);
    systems.push_back(std::make_unique<CParticleSystem>());
    ASSERT_TRUE(systems.back()->CreateByName(file, nullptr, at, 1.0f, true)) << file;
  }
  const EditProfileList& profiles = m_Navigator->GetProfiles();
  int32_t particles = -1;
  for (size_t i = 0; i < profiles.size(); ++i)
    if (profiles[i]->m_Name == "ParticleSystems") particles = int32_t(i);
  ASSERT_GE(particles, 0);
  m_Navigator->GetTypeList()->SetCurrentLine(particles);
  Tick();
  m_Navigator->GetFileList()->SetCurrentLine(LineOf("puff.psys"));
  Press(m_Navigator->GetEditButton());
  Tick();
  auto* editor = dynamic_cast<CParamEditor*>(GetParamManager()->GetEditor());
  ASSERT_NE(editor, nullptr);
  ASSERT_NE(m_Navigator->GetHeldValue(), nullptr);
  EXPECT_EQ(editor->GetEditFrame().position.x, 3.0f);

  std::vector<float> seen;
  for (int press = 0; press < 4; ++press) {
    // The key goes down for one tick and up for the next, so each round counts as a new press.
    plat::input::SetKeyState(plat::input::VK_TAB, true);
    Tick();
    plat::input::SetKeyState(plat::input::VK_TAB, false);
    Tick();  // no new press: the frame stays
    seen.push_back(editor->GetEditFrame().position.x);
  }
  // Newest first, the systems stand at 3, 2, 9 and 1. From 3 the presses give 2, then 1 with 9
  // passed over, then 3 by wrapping, then 2 again.
  EXPECT_EQ(seen, (std::vector<float>{2.0f, 1.0f, 3.0f, 2.0f}));
  for (auto& system : systems) system->Release();
}

}  // namespace
