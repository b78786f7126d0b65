// The designers' editors in the game on a scratch copy of the demo data,
// headless, driven as a designer drives them: the navigator opens by its
// typed code, a fire constant is changed, saved and read again by Refresh;
// Shift+Ctrl+E opens the level edit layer once, and it places a structure
// where the designer clicks.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "core/params/ParamDef.h"
#include "core/files/FileUtils.h"
#include "core/params/ParamManager.h"
#include "core/resources/ResourceTable.h"
#include "core/settings/GameSettings.h"
#include "core/settings/SettingsData.h"
#include "core/ui3d/3DUITextField.h"
#include "editors/leveledit/EditLayer.h"
#include "editors/paramedit/EditNavigator.h"
#include "editors/paramedit/NavigatorProfiles.h"
#include "editors/paramedit/ParamEditor.h"
#include "fire/FireConstants.h"
#include "framework/camera/ObserverCam.h"
#include "framework/input/Win32MouseSampler.h"
#include "framework/session/Player.h"
#include "framework/session/SessionManager.h"
#include "framework/session/Team.h"
#include "framework/world/DebugSwitches.h"
#include "platform/gfx/Backends.h"
#include "platform/input/Keyboard.h"
#include "platform/input/Mouse.h"
#include "platform/input/VirtualKeys.h"
#include "render/device/D3DDevice.h"
#include "render/device/D3DRasterizer.h"
#include "render/scene/RenderContext.h"
#include "render/terrain/PatchChild.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "screens/CommandLayer.h"
#include "tests/framework/level/LevelFixtures.h"
#include "tests/framework/level/LevelView.h"
#include "ui/UIInputEvent.h"
#include "physics/CreatureBody.h"
#include "units/Creature.h"
#include "units/StructureConstDef.h"
#include "units/VNStructure.h"

using namespace vntest;
namespace vk = plat::input;

namespace {

// The demo clearing's middle, where the valley floor is flat and bare.
const C3DVector kClearing(680.0f, 544.0f, 0.0f);

// Feeds the text straight to the access-code matcher, one event per character, so a code takes
// effect without key events or a world tick.
void Type(const char* text) {
  for (const char* c = text; *c != '\0'; ++c) {
    UIInputEvent event;
    event.control = 0;
    // The cast keeps a character above 127 from turning negative where char is signed.
    event.character = static_cast<unsigned char>(*c);
    MatchAccessCodes(event);
  }
}

// Writes a value out as its type would, so that two values can be compared as text without naming
// a single field of them.
std::string ValueText(CParamDef* type, void* value) {
  std::string out;
  type->WriteText(value, out, 0);
  return out;
}

// The first node of a type below a node, depth first.
CParamEditNode* FindNode(CParamEditNode* node, const char* typeName) {
  // A null node gives null, so a caller can pass an editor's root unchecked and test only the
  // result.
  if (node == nullptr) return nullptr;
  if (std::string(node->m_Type->GetTypeName()) == typeName) return node;
  for (auto& child : node->m_Children)
    if (CParamEditNode* found = FindNode(child.get(), typeName)) return found;
  return nullptr;
}

// Builds a world on a scratch copy of the data with neither display nor level; a test that needs
// those calls OpenLevel first. Input is put directly into the keyboard and mouse state, and Tick
// then lets the world act on it.
class EditorsPlay : public ::testing::Test {
 protected:
  EditorsPlay() {
    // Members are constructed before this body runs, so m_Dir exists by now. The copy has no
    // overwrite option: a file already at the target makes it throw.
    std::filesystem::copy(std::string(VN_BUILD_DIR) + "/data", "data", std::filesystem::copy_options::recursive);
    vk::ResetKeyboard();
    vk::ResetMouse();
    // Mouse messages go directly to the sampler, so the tests' mouse events need no message loop.
    vk::SetMouseMessageSink([](const vk::MouseMessage& message) {
      CWin32MouseSampler::HandleMouseMessage(nullptr, message.message, message.wParam, message.lParam);
    });
    // Set before the world exists and before OpenLevel opens a display, so that the display is
    // made on the null system.
    SetGfxSystemFactory(&plat::gfx::null::CreateNullGfxSystem);
    // The matcher's state lives outside the fixture; without this, letters typed by an earlier
    // test could run into this test's codes.
    ResetAccessCodeMatcher();
    m_Settings.SetDefaultBindings();
    m_World = std::make_unique<CVarnholtWorld>(nullptr, nullptr, &m_Settings);
  }
  // The order matters: the level closes while its world is alive, the world goes next, and only
  // then the device and the factory. Left to the member's own destructor, the world would outlive
  // the device, because members are destroyed after this body.
  ~EditorsPlay() override {
    if (m_World != nullptr) m_World->CloseLevel(true);
    m_World.reset();
    ReleaseDirect3D();
    SetGfxSystemFactory(nullptr);
    vk::ResetMouse();
    vk::ResetKeyboard();
    // These switches are static and would stay on for the next test; the edit layer test sets
    // GameDiagnostics by hand.
    DebugSwitches::EngineDiagnostics = false;
    DebugSwitches::GameDiagnostics = false;
  }
  // Game time moves in fixed steps of 0.1, whatever the machine's speed: Tick(2) advances the
  // world by 0.2.
  void Tick(int count = 1) {
    for (int i = 0; i < count; ++i) m_World->Tick(0.1f);
  }
  // Selects the button by its state instead of a click at a screen position, so it also works in
  // the navigator test, which opens no display. The tests run a Tick afterwards before they look
  // at the effect.
  static void Press(C3DUIElement* button) {
    ASSERT_NE(button, nullptr);
    button->SetState(C3DUIElement::kStateSelected);
  }

  // The null display of 800 x 600 and the demo level, seen from above the
  // clearing with the mouse in the screen's middle.
  void OpenLevel() {
    ASSERT_TRUE(OpenDisplay(*m_World, 800, 600));
    m_World->LoadLevel("data/levels/demo/demo.ini", nullptr);
    m_Level = GetVarnholtLevel();
    ASSERT_NE(m_Level, nullptr);
    Tick(2);
    m_Level->SetCameraIndex(0);
    ASSERT_NE(dynamic_cast<CObserverCam*>(m_Level->GetCurrentCameraObject()), nullptr);
    // A reference, so that aiming changes the current camera itself and not a copy of its
    // orientation.
    COrientation& o = m_Level->GetCurrentCamera()->m_Orientation;
    // kClearing has height 0; the camera has to aim at the terrain's real height there, or the
    // screen's middle would show another spot.
    const C3DVector focus = Ground(kClearing);
    AimDownAt(o, focus);
    vk::MouseMotionEvent(400, 300);
  }
  // Returns the point moved onto the terrain, or unchanged when the level has no patch grid.
  C3DVector Ground(const C3DVector& p) {
    C3DVector out = p;
    if (CRenderablePatchGrid* grid = m_Level->GetPatchGrid()) grid->GetRoot()->GetGroundPointXY(out, p.x, p.y, -1);
    return out;
  }

  ScopedTempDir m_Dir;
  LogCapture m_Log;
  ScopedDetail m_Detail{1.0f};
  CGameSettings m_Settings;
  std::unique_ptr<CVarnholtWorld> m_World;
  // Not owned. It is null until OpenLevel sets it, and has to be fetched again after every
  // LoadLevel.
  CVarnholtLevel* m_Level = nullptr;
};

TEST_F(EditorsPlay, TheNavigatorOpensByItsCodeAndRefreshReadsTheSavedFireConstantsAgain) {
  Type("OwlView");
  EXPECT_EQ(CEditNavigator::GetInstance(), nullptr) << "not without engine debugging";
  // The same word that just failed works after this one, which shows that the first attempt was
  // stopped by the switch and not by a wrong code.
  Type("OwlProbe");
  Type("OwlView");
  CEditNavigator* navigator = CEditNavigator::GetInstance();
  ASSERT_NE(navigator, nullptr);
  ASSERT_NE(navigator->GetFileList(), nullptr);
  Tick();
  // The game's own profiles come first; the fire's file is listed.
  ASSERT_GE(navigator->GetProfiles().size(), 7u);
  EXPECT_EQ(navigator->GetProfiles()[0]->m_Name, "FireConstants");
  EXPECT_EQ(navigator->GetProfiles()[1]->m_Name, "GameConstants");
  // Stays -1 when the file is missing, which the assertion below catches. The index in GetFiles()
  // is used as the line of the list, so both must keep the same order.
  int32_t line = -1;
  for (size_t i = 0; i < navigator->GetFiles().size(); ++i)
    if (navigator->GetFiles()[i] == "Fire.ini") line = int32_t(i);
  ASSERT_GE(line, 0);
  navigator->GetFileList()->SetCurrentLine(line);
  Press(navigator->GetEditButton());
  Tick();

  // The cast gives null both when no editor exists and when it is of another type, so one
  // assertion covers both.
  auto* editor = dynamic_cast<CParamEditor*>(GetParamManager()->GetEditor());
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(editor->IsOpen());
  EXPECT_EQ(editor->GetFileName(), "data/Fire.ini");
  CParamDef* type = FindParamType("FireConstants");
  ASSERT_EQ(editor->GetSelection(), type);
  // Takes whichever number comes first in the tree, so the test depends on no particular constant.
  CParamEditNode* number = FindNode(editor->GetRoot(), "Number");
  ASSERT_NE(number, nullptr);
  // A value changed in the tree, then Refresh.
  std::string old;
  number->m_Type->WriteText(number->m_Value, old, 0);
  // The step is large enough to survive the text form: a value of 2 becomes 3.25, written by
  // to_string as 3.250000.
  const double changed = std::atof(old.c_str()) + 1.25;
  number->m_Type->ReadText(number->m_Value, std::to_string(changed).c_str());
  // Both texts are taken before Refresh. They must differ, since an edit that had already reached
  // the world would make the comparison after Refresh prove nothing.
  const std::string before = ValueText(type, m_World->GetFireConstants());
  const std::string edited = ValueText(type, navigator->GetHeldValue());
  ASSERT_NE(before, edited);
  Press(navigator->GetRefreshButton());
  Tick();
  // The world read the saved file again: its constants are the edited ones.
  EXPECT_EQ(ValueText(type, m_World->GetFireConstants()), edited);
  const std::vector<unsigned char> saved = ReadBytes("data/Fire.ini");
  // Searching backwards from position 0 can match only at the very start, so this checks what the
  // file begins with.
  EXPECT_EQ(std::string(saved.begin(), saved.end()).rfind("FireConstants = ", 0), 0u);

  // Only the navigator's button is pressed, yet the parameter editor has to close with it.
  Press(navigator->GetDoneButton());
  Tick(2);
  EXPECT_EQ(CEditNavigator::GetInstance(), nullptr);
  EXPECT_FALSE(GetParamManager()->IsEditorOpen());
}

TEST_F(EditorsPlay, ShiftCtrlEOpensTheEditLayerOnceAndItPlacesTheChosenStructure) {
  OpenLevel();
  DebugSwitches::GameDiagnostics = true;
  vk::SetKeyState(vk::VK_SHIFT, true);
  vk::SetKeyState(vk::VK_CONTROL, true);
  vk::SetKeyState('E', true);
  Tick();
  auto* layer = dynamic_cast<CEditLayer*>(m_World->FindLayerByName("EditLayer"));
  ASSERT_NE(layer, nullptr);
  // The three keys are still held during this tick, so the shortcut is seen again while the layer
  // is open.
  Tick();
  size_t layers = 0;
  for (CGameActionLayer* l : m_World->GetLayers()) layers += std::string(l->GetName()) == "EditLayer";
  EXPECT_EQ(layers, 1u) << "a second Shift+Ctrl+E does nothing";
  // The keys are let go before the lists and the click are used, so that the shortcut cannot act
  // on them or reopen the layer after Done.
  vk::ResetKeyboard();
  EXPECT_TRUE(m_Level->IsEditMode());

  // Structures; the last type of the list.
  ASSERT_NE(layer->GetClassList(), nullptr);
  // The class value doubles as the line number in the class list; the layer takes over the chosen
  // line during the next tick.
  layer->GetClassList()->SetCurrentLine(CEditLayer::kStructures);
  Tick();
  ASSERT_EQ(layer->GetClass(), CEditLayer::kStructures);
  // With 3 lines this is 2. Requiring more than 0 means at least two types, so the choice differs
  // from the list's first line. The same number is used below as the index of the structure type.
  const int32_t last = layer->GetTypeList()->GetNumLines() - 1;
  ASSERT_GT(last, 0);
  layer->GetTypeList()->SetCurrentLine(last);
  Tick();
  auto* commands = dynamic_cast<CCommandLayer*>(m_Level->GetCommandLayer());
  ASSERT_NE(commands, nullptr);
  EXPECT_EQ(commands->GetCommandMode(), CEditLayer::kModePlaceStructure);
  const StructureConstants* chosen = m_Level->GetStructureType(uint32_t(last));
  ASSERT_EQ(commands->GetPlacementTypes().structure, chosen);

  // A click on the clearing (the screen's middle) places it there.
  const size_t before = m_Level->GetStructureList().size();
  // Press and release get a tick each, so the world sees the button go down and come up again. The
  // count below must grow by exactly one, so neither the release nor the armed type may place a
  // second structure.
  vk::MouseMotionEvent(400, 300);
  vk::MouseButtonEvent(vk::kMouseLeft, true, 400, 300);
  Tick();
  vk::MouseButtonEvent(vk::kMouseLeft, false, 400, 300);
  Tick();
  ASSERT_EQ(m_Level->GetStructureList().size(), before + 1);
  // Relies on new structures being added at the end of the list.
  CVNStructure* placed = CUnitLevel::GetStructure(m_Level->GetStructureList().back());
  ASSERT_NE(placed, nullptr);
  EXPECT_EQ(&placed->Type(), chosen);
  // The footprint's middle is compared, not a corner: bounds from 670 to 690 in x give 680. It may
  // lie up to 10 units off the clearing's point on each axis.
  const CBox area = placed->GetFootprint().GetBounds();
  EXPECT_NEAR((area.min.x + area.max.x) * 0.5f, kClearing.x, 10.0f);
  EXPECT_NEAR((area.min.y + area.max.y) * 0.5f, kClearing.y, 10.0f);
  // The same type is armed again for the next one.
  Tick();
  EXPECT_EQ(commands->GetPlacementTypes().structure, chosen);

  Press(layer->GetDoneButton());
  Tick(2);
  EXPECT_EQ(m_World->FindLayerByName("EditLayer"), nullptr);
  EXPECT_FALSE(m_Level->IsEditMode());
}

}  // namespace

namespace {

// Null for a null object, for one that is not a creature, and for a creature without constants.
const CreatureConstants* CreatureConstantsOf(CGameObject* object) {
  auto* creature = dynamic_cast<CCreature*>(object);
  return creature != nullptr ? creature->GetConstants() : nullptr;
}

}  // namespace

// The single-player world makes its own session on the demo level: two
// teams with the level's start markers in them and this machine's player in
// the players' team. The player's avatar stands at that team's start
// marker, and a creature constants file saved in the editor replaces it
// with one that walks by the saved values.
TEST_F(EditorsPlay, TheDemoLevelHasTheLocalPlayerItsTeamAndStartPositionsAndACreatureEditReachesTheAvatar) {
  OpenLevel();
  CSessionManager* session = m_World->GetSessionManager();
  ASSERT_NE(session, nullptr);
  ASSERT_EQ(session->GetTeamCount(), 2);
  for (int i = 0; i < 2; ++i) {
    ASSERT_NE(session->GetTeam(i), nullptr) << i;
    EXPECT_EQ(session->GetTeam(i)->GetStartPositionCount(), 1u) << "team " << i;
  }
  CPlayer* player = session->GetLocalPlayer();
  ASSERT_NE(player, nullptr) << m_Log.Text();
  EXPECT_STREQ(player->GetPlayerName(), "Player");
  EXPECT_EQ(session->m_Players, (std::vector<ObjectId>{player->GetId()}));
  CTeam* team = player->FindControllingTeam();
  ASSERT_EQ(team, session->GetTeam(1)) << "index 0 is nobody's team";
  EXPECT_EQ(team->m_PlayerIds, (std::vector<ObjectId>{player->GetId()}));

  // A second load keeps the player and refills the teams' start positions.
  m_World->LoadLevel("data/levels/demo/demo.ini", nullptr);
  // The level is fetched anew, while player and team are kept from before the load on purpose: the
  // session has to hold on to the same objects. A start position count of 2 would mean that the
  // load had added to the old markers instead of replacing them.
  m_Level = GetVarnholtLevel();
  ASSERT_NE(m_Level, nullptr);
  EXPECT_EQ(session->GetLocalPlayer(), player);
  EXPECT_EQ(session->GetTeamCount(), 2);
  EXPECT_EQ(team->GetStartPositionCount(), 1u);

  CResourceTable* resources = m_World->GetResourceTable();
  const int32_t mesh = resources->Register("data/objects/units/crew/crew.mesh");
  ASSERT_GE(mesh, 0);
  player->RequestAvatar(static_cast<uint32_t>(mesh), kClassCreature);
  CGameObject* first = player->GetAvatar();
  ASSERT_NE(dynamic_cast<CCreature*>(first), nullptr) << m_Log.Text();
  const float* start = team->m_StartPositions[0].m_Position;
  const C3DVector at = dynamic_cast<CCreature*>(first)->GetWorldTransform().position;
  EXPECT_NEAR(at.x, start[0], 1e-3f);
  EXPECT_NEAR(at.y, start[1], 1e-3f);
  ASSERT_NE(CreatureConstantsOf(first), nullptr) << "the avatar walks by the crew's constants";
  // The id is kept because a new object could be given the address of a deleted one; comparing
  // pointers would then prove nothing.
  const ObjectId firstId = first->GetId();

  const char* constants = "data/objects/units/crew/crew.cconst";
  std::vector<unsigned char> bytes = ReadBytes(constants);
  std::string text(bytes.begin(), bytes.end());
  const size_t mass = text.find("Mass = ");
  ASSERT_NE(mass, std::string::npos);
  // Stops before either kind of line ending and so leaves it in place: "Mass = 80" and its line
  // break become "Mass = 250" and the same break. On a last line without a break the replacement
  // runs to the end of the text.
  const size_t end = text.find_first_of("\r\n", mass);
  text.replace(mass, end - mass, "Mass = 250");
  {
    // Binary mode writes the line endings back exactly as they were read.
    std::FILE* file = std::fopen(constants, "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
  }
  // Has to come before Apply, so that the constants are read from the file just written and not
  // from a cached copy.
  DropCachedFile(constants);
  CCreatureEditProfile profile;
  // No tick runs between this call and the checks below, so the old avatar must be dead and the
  // new one in place by the time Apply returns.
  profile.Apply(constants);
  EXPECT_TRUE(first->IsDead()) << "the avatar of the saved file goes";
  CGameObject* second = player->GetAvatar();
  ASSERT_NE(second, nullptr) << m_Log.Text();
  EXPECT_NE(second->GetId(), firstId);
  ASSERT_NE(CreatureConstantsOf(second), nullptr);
  EXPECT_EQ(CreatureConstantsOf(second)->Mass, 250.0f) << "the new avatar read the saved file";
  // The ticks give the team a chance to react to the dead avatar; it must neither count as a loss
  // nor cause another replacement.
  Tick(2);
  EXPECT_EQ(player->GetAvatar(), second);
  EXPECT_EQ(team->m_State, CTeam::kPlaying) << "a replaced avatar is no loss";
}
