/*
 * Runs the in-game editor of a parameter tree. Open finds the screen's controls and joins the
 * world's layers, and EditEntry then builds one node and one tree item for each shown value,
 * linked through the map from items to nodes. Every tick polls instead of taking callbacks: a
 * change of the tree's selected item goes to SelectItem, pressed buttons run their action, and a
 * panel that reports a change leads to RefreshSelection. The nodes hold raw pointers into the
 * edited value, so whatever replaces that value has to end the edit first and rebuild the child
 * nodes afterwards. Close undoes it all, dropping the tree before the screen is released.
 */
#include "editors/paramedit/ParamEditor.h"

#include <cstring>

#include "core/diag/DebugLog.h"
#include "core/files/FileUtils.h"
#include "core/params/ParamDef.h"
#include "core/params/ParamManager.h"
#include "core/settings/Settings.h"
#include "core/text/KeyValueParser.h"
#include "core/ui3d/3DScrollListBox.h"
#include "core/ui3d/3DUIContainer.h"
#include "core/ui3d/3DUIElement.h"
#include "core/ui3d/3DUITextField.h"
#include "editors/ui3d/3DUIManager.h"
#include "editors/ui3d/3DUIScrollTreeControl.h"
#include "framework/body/Body.h"
#include "framework/camera/GenericCam.h"
#include "framework/cursor/MouseCursor.h"
#include "framework/input/InputMan.h"
#include "framework/level/GameLevel.h"
#include "framework/session/Player.h"
#include "framework/session/SessionManager.h"
#include "framework/world/GameWorld.h"
#include "framework/world/MessageManager.h"
#include "platform/dialog/MessageBox.h"
#include "platform/fs/FileSystem.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/RenderContext.h"

namespace {

// Accepts null, since Open leaves a control null when the screen lacks it; callers need no check
// of their own.
void SetButtonState(C3DUIElement* button, int state) {
  if (button != nullptr) button->SetState(state);
}

bool Pressed(C3DUIElement* button) {
  return button != nullptr && button->IsSelected();
}

// Replaces the field's text rather than adding to it; an empty string therefore blanks the field.
void WriteField(C3DUITextField* field, const char* text) {
  if (field == nullptr) return;
  field->Clear();
  field->AddText(text, true);
}

// A missing field and a missing line both come back as an empty string, so callers only have to
// test for empty.
std::string FirstLine(C3DUITextField* field) {
  const char* line = field != nullptr ? field->GetLine(0) : nullptr;
  return line != nullptr ? line : "";
}

// The folder of a path (one level) made when it is missing.
void MakeFolderOf(const std::string& path) {
  char folder[1024];
  GetPathFolder(path.c_str(), folder, sizeof(folder));
  if (!plat::fs::IsDirectory(folder)) plat::fs::CreateDirectory(folder);
}

// The whole text put in place of the file (written beside it, then renamed);
// the common create error is reported on failure.
bool WriteTextFile(const std::string& path, const std::string& text) {
  // The folder has to exist first, because the new text is written beside the target before the
  // rename.
  MakeFolderOf(path);
  return ReplaceFileContents(path.c_str(), text.data(), static_cast<uint32_t>(text.size()));
}

// Walks from the world over the session to the local player; a gap at any step gives null, which
// is normal when no session or player exists.
CGameObject* LocalAvatar() {
  CGameWorld* world = GetGameWorld();
  CSessionManager* session = world != nullptr ? world->GetSessionManager() : nullptr;
  CPlayer* player = session != nullptr ? session->GetLocalPlayer() : nullptr;
  return player != nullptr ? player->GetAvatar() : nullptr;
}

}  // namespace

CParamEditor::CParamEditor() = default;

CParamEditor::~CParamEditor() {
  // A world that deletes the layer while the manager still holds it (the
  // stack cleared) leaves the manager nothing to point at.
  CParamManager* manager = GetParamManager();
  // The manager is told only while it still holds this very editor, so one that replaced it stays
  // open. The Close below returns at once if m_Open is already false.
  if (manager != nullptr && manager->GetEditor() == this) manager->CloseEditor();
  Close();
}

bool CParamEditor::Open(const int32_t* viewport) {
  // Opening twice starts over: the old tree and control pointers are dropped before the screen is
  // loaded again.
  if (m_Open) Close();
  CGameWorld* world = GetGameWorld();
  CParamManager* manager = GetParamManager();
  // Without a world the screen isn't even loaded, as there would be no layer stack to join.
  if (world == nullptr || !LoadUI(kParamEditorScreen)) {
    if (CMessageManager* messages = CMessageManager::GetInstance()) messages->AddMessage("couldn't find paramedit.mesh", 0);
    DebugPrintf("couldn't find paramedit.mesh\n");
    if (manager != nullptr && manager->GetEditor() == this) manager->CloseEditor();
    return false;
  }
  C3DUIManager* screen = Get3DUIManager();
  // The screen may wrap the tree in a scrolling control or place it directly under this name. If
  // neither cast fits, m_Tree stays null and nodes are built without items.
  C3DUIElement* main = screen->FindChildAnywhere("main");
  if (auto* scrolled = dynamic_cast<C3DUIScrollTreeControl*>(main)) {
    m_Tree = scrolled->GetTree();
  } else {
    m_Tree = dynamic_cast<C3DUITreeControl*>(main);
  }
  // The named controls inside their two containers; a control missing from
  // the screen stays null and its part of the editor does nothing.
  auto inside = [screen](const char* container, const char* name) -> C3DUIElement* {
    // A dynamic_cast of null gives null, so an absent container and an absent control end the same
    // way.
    auto* box = dynamic_cast<C3DUIContainer*>(screen->FindChildAnywhere(container));
    return box != nullptr ? box->FindChildAnywhere(name) : nullptr;
  };
  m_HelpList = dynamic_cast<C3DScrollListBox*>(inside("MainControls", "Help"));
  if (C3DUITextField* help = GetHelpText()) help->SetWordWrap(true);
  m_DataTypeField = dynamic_cast<C3DUITextField*>(inside("MainControls", "Datatype"));
  m_CopyButton = inside("MainControls", "CopyButton");
  m_PasteButton = inside("MainControls", "PasteButton");
  m_FileNameField = dynamic_cast<C3DUITextField*>(inside("LoadSave", "Filename"));
  m_DirectoryField = dynamic_cast<C3DUITextField*>(inside("LoadSave", "Directory"));
  m_SelectedFileField = dynamic_cast<C3DUITextField*>(inside("LoadSave", "SelectedFile"));
  // The name typed here is what SelectedFilePath reads for saving and loading the selected node.
  if (m_SelectedFileField != nullptr) m_SelectedFileField->SetEditable(true);
  m_SaveButton = inside("LoadSave", "Save");
  m_SaveSelectedButton = inside("LoadSave", "SaveSelected");
  m_LoadSelectedButton = inside("LoadSave", "LoadSelected");
  m_DoneButton = inside("LoadSave", "Done");

  if (viewport != nullptr) {
    // The screen's box: the corners in pixels and the depth range (the last
    // two words hold floats).
    float minZ = 0.0f, maxZ = 1.0f;
    // Copies the bits instead of converting the number: the word for 1.0f is 0x3F800000, and a
    // plain cast would turn it into a depth of 1065353216.
    std::memcpy(&minZ, &viewport[4], sizeof(float));
    std::memcpy(&maxZ, &viewport[5], sizeof(float));
    // Turns position and size into two corners. For x 100, y 50, width 640 and height 480 the box
    // runs from (100, 50) to (740, 530).
    const float box[6] = {float(viewport[0]), float(viewport[1]), minZ, float(viewport[0] + viewport[2]),
                          float(viewport[1] + viewport[3]), maxZ};
    std::memcpy(m_Viewport, box, sizeof(m_Viewport));
    screen->SetViewport(m_Viewport);
  }
  // Every type's panel starts hidden.
  if (manager != nullptr) {
    // From here on only SelectItem shows a panel, and it hides the previous one, so at most the
    // selected type's panel is visible. Types that name no panel are passed over.
    manager->ForEachType([screen](CParamDef* type) {
      const char* panel = type->GetEditType();
      if (panel == nullptr) return;
      if (C3DUIElement* control = screen->FindChildAnywhere(panel)) control->SetState(C3DUIElement::kStateHidden);
    });
  }
  // Set only once the controls are looked up; before that Close and HandleCommand would treat the
  // editor as closed.
  m_Open = true;
  world->AddLayer(this);
  if (CMouseCursor* cursor = world->GetMouseCursor()) cursor->Show(true);
  return true;
}

void CParamEditor::Close() {
  if (!m_Open) return;
  // Must come first: deselecting hides the panel and clears the text fields, which needs the
  // control pointers and the loaded screen.
  ClearTree();
  m_Open = false;
  m_Tree = nullptr;
  // These pointers lead into the screen released below. Once null, the helpers and the getters'
  // users see a missing control instead of a stale one.
  m_DataTypeField = m_FileNameField = m_DirectoryField = m_SelectedFileField = nullptr;
  m_CopyButton = m_PasteButton = m_SaveButton = m_DoneButton = m_SaveSelectedButton = m_LoadSelectedButton = nullptr;
  m_HelpList = nullptr;
  ReleaseUI();
  MarkDead();
  CGameWorld* world = GetGameWorld();
  if (world != nullptr && world->GetMouseCursor() != nullptr) {
    if (CInputMan* input = world->GetInputMan()) {
      const float low[2] = {0.0f, 0.0f}, high[2] = {1.0f, 1.0f};
      // UpdateCursor may have shrunk the mouse area to a single point; the full range is given
      // back so that the mouse isn't left stuck after closing.
      input->SetMouseClipRect(low, high);
    }
  }
}

CParamDef* CParamEditor::GetSelection() const {
  return m_Root != nullptr ? m_Root->m_Type : nullptr;
}

C3DUITextField* CParamEditor::GetHelpText() const {
  return m_HelpList != nullptr ? m_HelpList->GetTextField() : nullptr;
}

// The item serves only as a key and is not read, so an item already dropped from the map simply
// gives null.
CParamEditNode* CParamEditor::NodeOf(const TreeItem* item) const {
  if (item == nullptr) return nullptr;
  auto found = m_Nodes.find(item);
  return found != m_Nodes.end() ? found->second : nullptr;
}

// Takes a whole subtree out of the map, children before parents. It frees neither nodes nor items;
// the caller does that next, and must copy m_Item beforehand because it is nulled here.
void CParamEditor::Forget(CParamEditNode* node) {
  if (node == nullptr) return;
  for (auto& child : node->m_Children) Forget(child.get());
  if (node->m_Item != nullptr) m_Nodes.erase(node->m_Item);
  node->m_Item = nullptr;
}

void CParamEditor::ClearTree() {
  // Ends the edit while the node and its map entry still exist; after the lines below the old type
  // could no longer be found to hide its panel.
  SelectItem(nullptr);
  if (m_Tree != nullptr) m_Tree->Clear();
  m_Nodes.clear();
  m_Root.reset();
}

// The clipboard and its type survive this call, so a node copied from one file can be pasted into
// another.
void CParamEditor::EditEntry(CParamDef* type, void* value, const char* fileName) {
  ClearTree();
  m_FileName = fileName != nullptr ? fileName : "";
  if (type != nullptr && value != nullptr) {
    m_Root = std::make_unique<CParamEditNode>(type, value);
    BuildBranch(m_Root.get(), nullptr, 0);
  }
  SetButtonState(m_CopyButton, C3DUIElement::kStateNormal);
  // Disabled before the selection is made, since SelectItem enables it again when the selected
  // type is the copied one.
  SetButtonState(m_PasteButton, C3DUIElement::kStateDisabled);
  SelectItem(m_Tree != nullptr ? m_Tree->GetSelectedNode() : nullptr);
  // The name after the last separator, and the folder up to and with it
  // ("." for a bare name).
  const size_t cut = m_FileName.find_last_of("\\/");
  // For "data/particles/smoke.psys" the cut is at 14: the name is "smoke.psys" and the folder
  // "data/particles/".
  const std::string name = cut == std::string::npos ? m_FileName : m_FileName.substr(cut + 1);
  const std::string folder = cut == std::string::npos ? std::string(".") : m_FileName.substr(0, cut + 1);
  WriteField(m_FileNameField, name.c_str());
  WriteField(m_DirectoryField, folder.c_str());
  SetButtonState(m_SaveButton, C3DUIElement::kStateNormal);
  SetButtonState(m_SaveSelectedButton, C3DUIElement::kStateNormal);
  SetButtonState(m_LoadSelectedButton, C3DUIElement::kStateNormal);
}

// Recurses with BuildChildren, depth first. The node's own item is made before its children, which
// hang their items under it.
void CParamEditor::BuildBranch(CParamEditNode* node, TreeItem* parentItem, int position) {
  if (m_Tree != nullptr) {
    node->m_Item = m_Tree->AddItem(parentItem, "", 0, position);
    // Entered before the label is set, because UpdateItemLabel finds the node through this map and
    // would otherwise leave the text empty.
    if (node->m_Item != nullptr) m_Nodes[node->m_Item] = node;
    UpdateItemLabel(node->m_Item);
  }
  BuildChildren(node);
}

void CParamEditor::BuildChildren(CParamEditNode* node) {
  CParamDef* type = node->m_Type;
  const uint32_t count = type->GetNumChildren(node->m_Value);
  for (uint32_t i = 0; i < count; ++i) {
    // Hidden children get no node, so a position in m_Children is not the type's child index. With
    // children 0, 1 and 2 and the second hidden, m_Children holds two nodes, for 0 and 2;
    // IndexInParent finds the real index again.
    if (type->IsChildHidden(node->m_Value, i)) continue;
    CParamDef* childType = type->GetChildType(node->m_Value, i);
    if (childType == nullptr) continue;
    // Each node is allocated on its own, so its address holds when the vector grows; the map keeps
    // raw pointers to it.
    node->m_Children.push_back(std::make_unique<CParamEditNode>(childType, type->GetChildValue(node->m_Value, i)));
    BuildBranch(node->m_Children.back().get(), node->m_Item, int(i));
  }
}

// Compares value addresses, not contents, and takes the first match. It asks the parent's type
// afresh each time, so a child whose value has moved gives -1 until the children are rebuilt.
int32_t CParamEditor::IndexInParent(CParamEditNode* parent, CParamEditNode* node) {
  const uint32_t count = parent->m_Type->GetNumChildren(parent->m_Value);
  for (uint32_t i = 0; i < count; ++i)
    if (parent->m_Type->GetChildValue(parent->m_Value, i) == node->m_Value) return int32_t(i);
  return -1;
}

void CParamEditor::UpdateItemLabel(TreeItem* item) {
  CParamEditNode* node = NodeOf(item);
  if (node == nullptr || m_Tree == nullptr) return;
  std::string label;
  // The root has no parent item and so gets only its own display text; a child starts with the
  // label its parent's type gives it.
  if (CParamEditNode* parent = NodeOf(item->parent)) {
    const int32_t index = IndexInParent(parent, node);
    if (index >= 0) parent->m_Type->GetChildLabel(parent->m_Value, uint32_t(index), label);
  }
  node->m_Type->GetDisplayText(node->m_Value, label);
  m_Tree->SetItemText(item, label.c_str());
}

void CParamEditor::SelectItem(TreeItem* item) {
  // The old edit is finished before the new one starts. Both nodes may share one type object,
  // which holds a single edit widget, so the reverse order would clear the widget just set.
  if (CParamEditNode* old = NodeOf(m_Selection)) {
    if (C3DUIContainer* panel = old->m_Type->GetEditWidget()) panel->SetState(C3DUIElement::kStateHidden);
    old->m_Type->SetEditWidget(nullptr);
    old->m_Type->EndEdit(old->m_Value);
  }
  m_Selection = item;
  WriteField(m_DataTypeField, "");
  WriteField(GetHelpText(), "");
  CParamEditNode* node = NodeOf(item);
  if (node == nullptr) return;
  CParamDef* type = node->m_Type;
  C3DUIManager* screen = Get3DUIManager();
  const char* panelName = type->GetEditType();
  auto* panel = screen != nullptr && panelName != nullptr
                    ? dynamic_cast<C3DUIContainer*>(screen->FindChildAnywhere(panelName))
                    : nullptr;
  if (panel != nullptr) panel->SetState(C3DUIElement::kStateNormal);
  // Set before BuildEditPanel so that the type has its widget by then; null when the type names no
  // panel or the screen lacks it.
  type->SetEditWidget(panel);
  if (CParamEditNode* parent = NodeOf(item->parent)) {
    const int32_t index = IndexInParent(parent, node);
    const char* help = index >= 0 ? parent->m_Type->GetChildHelp(parent->m_Value, uint32_t(index)) : nullptr;
    // Help written for this particular child wins over the general help of its type. The root has
    // no parent and shows no help.
    if (help == nullptr || help[0] == '\0') help = type->GetTypeHelp();
    if (help != nullptr) WriteField(GetHelpText(), help);
  }
  if (m_HelpList != nullptr) m_HelpList->SetCurrentLine(0);
  type->BuildEditPanel(node->m_Value);
  if (type == m_CopiedType) SetButtonState(m_PasteButton, C3DUIElement::kStateNormal);
  WriteField(m_DataTypeField, type->GetTypeName());
}

void CParamEditor::RefreshSelection() {
  TreeItem* item = m_Selection;
  CParamEditNode* node = NodeOf(item);
  if (node == nullptr) return;
  if (CParamEditNode* parent = NodeOf(item->parent)) {
    // Some parents change shape with a child's value. The selection then moves up one level before
    // the rebuild, since the rebuild frees the node selected until now and its edit must be ended
    // while it exists.
    if (parent->m_Type->NeedsRebuild(parent->m_Value)) {
      SelectItem(item->parent);
      if (m_Tree != nullptr && item->parent->row >= 0) m_Tree->SelectRow(item->parent->row);
      item = item->parent;
      node = parent;
    }
  }
  UpdateItemLabel(item);
  // The children go, last first, with their items; then they are built
  // again from the value as it is now.
  for (size_t i = node->m_Children.size(); i-- > 0;) {
    // The item is copied first because Forget nulls it, and Forget runs before the reset because
    // it walks the node. The tree's item goes last, when no map entry refers to it.
    CParamEditNode* child = node->m_Children[i].get();
    TreeItem* childItem = child->m_Item;
    Forget(child);
    node->m_Children[i].reset();
    if (m_Tree != nullptr && childItem != nullptr) m_Tree->RemoveItem(childItem);
  }
  node->m_Children.clear();
  BuildChildren(node);
  // Removing items may have moved the tree's row; the selection stays.
  if (m_Tree != nullptr && m_Selection != nullptr && m_Selection->row >= 0) m_Tree->SelectRow(m_Selection->row);
}

void CParamEditor::HandleCommand(float dt) {
  C3DUIActionLayer::Tick(dt);
  if (!m_Open) return;
  // The tree decides what is selected; clicks and keys reach the editor only through this
  // comparison.
  if (m_Tree != nullptr && m_Tree->GetSelectedNode() != m_Selection) SelectItem(m_Tree->GetSelectedNode());
  if (Pressed(m_DoneButton)) {
    // An editor held by the manager is closed through it, so that it doesn't keep pointing at a
    // closed one. The tick ends here, as the controls used below are gone.
    if (CParamManager* manager = GetParamManager(); manager != nullptr && manager->GetEditor() == this) {
      manager->CloseEditor();
    } else {
      Close();
    }
    return;
  }
  if (Pressed(m_SaveButton)) {
    // Put back before the action, because the pressed state is polled each tick and one click
    // would otherwise save again and again.
    SetButtonState(m_SaveButton, C3DUIElement::kStateNormal);
    Save();
  }
  if (Pressed(m_SaveSelectedButton)) {
    SetButtonState(m_SaveSelectedButton, C3DUIElement::kStateNormal);
    SaveSelected();
  }
  if (Pressed(m_LoadSelectedButton)) {
    SetButtonState(m_LoadSelectedButton, C3DUIElement::kStateNormal);
    LoadSelected();
  }
  // Fetched only now, since loading above can rebuild the tree and free the node that was selected
  // before.
  if (CParamEditNode* node = GetSelectedNode()) {
    if (Pressed(m_CopyButton)) {
      SetButtonState(m_CopyButton, C3DUIElement::kStateNormal);
      Copy();
    } else if (Pressed(m_PasteButton)) {
      SetButtonState(m_PasteButton, C3DUIElement::kStateNormal);
      // The panel is polled only when neither copy nor paste ran, as pasting may free this node. A
      // true result means the value changed and the tree has to follow.
      Paste();
    } else if (node->m_Type->UpdateEditPanel(node->m_Value, dt)) {
      RefreshSelection();
    }
  }
  UpdateCursor();
  UpdateCamera(dt);
}

// Stores the value as text headed by its type name, such as "ParticleSystem = " and the value;
// Paste finds the block again by that name.
void CParamEditor::Copy() {
  CParamEditNode* node = GetSelectedNode();
  if (node == nullptr) return;
  m_CopiedType = node->m_Type;
  m_Clipboard = node->m_Type->GetTypeName();
  m_Clipboard += " = ";
  node->m_Type->WriteText(node->m_Value, m_Clipboard, 0);
  SetButtonState(m_PasteButton, C3DUIElement::kStateNormal);
}

void CParamEditor::Paste() {
  CParamEditNode* node = GetSelectedNode();
  // The text can be read only by the type that wrote it, so a node of another type is left
  // untouched.
  if (node == nullptr || m_CopiedType != node->m_Type) return;
  TreeItem* item = m_Selection;
  // Ends the edit before the value is released, so the type's EndEdit still sees the old, intact
  // value.
  SelectItem(nullptr);
  CParamDef* type = node->m_Type;
  type->ReleaseValue(node->m_Value);
  // The value is set up anew before reading, so nothing of the old contents is left under entries
  // the text doesn't mention.
  type->InitValue(node->m_Value);
  std::string block;
  ParseKeyValueBlock(m_Clipboard.c_str(), type->GetTypeName(), block);
  type->ReadText(node->m_Value, block.c_str());
  SelectItem(m_Tree != nullptr ? m_Tree->GetSelectedNode() : item);
  // The child nodes still point into the released value until this rebuilds them, so nothing may
  // use them in between.
  RefreshSelection();
}

std::string CParamEditor::SelectedFilePath() const {
  const std::string name = FirstLine(m_SelectedFileField);
  if (name.empty()) return std::string();
  return FirstLine(m_DirectoryField) + name;
}

// Writes the selected node alone, to the path from the two text fields; m_FileName, which Save
// uses, is not changed.
void CParamEditor::SaveSelected() {
  CParamEditNode* node = GetSelectedNode();
  CParamManager* manager = GetParamManager();
  const std::string path = SelectedFilePath();
  if (node == nullptr || manager == nullptr || path.empty()) return;
  std::string text;
  manager->WriteParamLine(node->m_Type, node->m_Value, text);
  WriteTextFile(path, text);
}

void CParamEditor::LoadSelected() {
  CParamEditNode* node = GetSelectedNode();
  CParamManager* manager = GetParamManager();
  const std::string path = SelectedFilePath();
  if (node == nullptr || manager == nullptr || path.empty()) return;
  uint32_t size = 0;
  std::unique_ptr<char[]> text = LoadFileToBuffer(path.c_str(), &size);
  // An unreadable file ends the load with the value as it was.
  if (text == nullptr) return;
  if (!manager->ParseParamBlock(node->m_Type, node->m_Value, text.get())) return;
  // The panel shows the loaded value, or its next poll would write the old
  // one back.
  TreeItem* item = m_Selection;
  // Selecting none and then the same item again makes the type build its panel from the new value;
  // the refresh after it replaces the child nodes.
  SelectItem(nullptr);
  SelectItem(item);
  RefreshSelection();
}

bool CParamEditor::Save() {
  CParamManager* manager = GetParamManager();
  if (m_Root == nullptr || m_FileName.empty() || manager == nullptr) return false;
  std::string text;
  // Starts at the root whatever is selected, so the file holds the complete value.
  manager->WriteParamLine(m_Root->m_Type, m_Root->m_Value, text);
  if (WriteTextFile(m_FileName, text)) return true;
  // The create error is in the debug output already; a windowed game also
  // says so on screen.
  CSettings* settings = GetSettings();
  if (settings != nullptr && settings->GetData().m_Fullscreen == 0)
    plat::dialog::MessageBox(nullptr, "Check File is not Read Only!", "Save Error!", plat::dialog::MB_OK);
  return false;
}

void CParamEditor::UpdateCursor() {
  CParamEditNode* node = GetSelectedNode();
  // With nothing selected the cursor stays available, or the user could not pick an item.
  const bool allowed = node == nullptr || node->m_Type->ShowsCursor();
  CGameWorld* world = GetGameWorld();
  CMouseCursor* cursor = world != nullptr ? world->GetMouseCursor() : nullptr;
  if (cursor == nullptr) return;
  cursor->Show(allowed);
  if (CInputMan* input = world->GetInputMan()) {
    const float low[2] = {0.0f, 0.0f};
    // The upper corner is (1, 1) for the full area or (0, 0), which leaves the mouse a single
    // point while the type hides the cursor.
    const float high[2] = {allowed ? 1.0f : 0.0f, allowed ? 1.0f : 0.0f};
    input->SetMouseClipRect(low, high);
  }
}

void CParamEditor::UpdateCamera(float dt) {
  CGameWorld* world = GetGameWorld();
  CGameLevel* level = world != nullptr ? world->GetLevel() : nullptr;
  if (level == nullptr) return;
  CParamEditNode* node = GetSelectedNode();
  m_CameraAllowed = node == nullptr || node->m_Type->AllowsCameraControl();
  if (m_CameraAllowed) {
    COrientation target;
    // The camera gets this identity placement when there is no avatar or the avatar is not a body.
    target.SetIdentity();
    CMeshInstance* follow = nullptr;
    CGameObject* avatar = LocalAvatar();
    if (avatar != nullptr) {
      // Ticked before its transform is read, so the camera follows this frame's placement and not
      // the last one's.
      avatar->Tick(dt);
      if (auto* body = dynamic_cast<CBody*>(avatar)) {
        follow = body->GetSceneNode();
        target = body->GetWorldTransform();
      }
    }
    if (CGenericCam* camera = level->GetCurrentCameraObject())
      camera->Update(target, dt, world->GetInputMan(), level->GetOctree(), follow, avatar);
  }
  // Independent of the camera: the level moves on only when SetTickLevel asked for it, and by
  // default it doesn't.
  if (m_TickLevel) level->Tick(dt);
}

void CParamEditor::HandleInput(UIInputEvent& event) {
  C3DUIActionLayer::HandleInput(event);
  CParamEditNode* node = GetSelectedNode();
  // The type sees the event whether or not it allows camera control; only the avatar and the
  // camera below depend on that.
  if (node != nullptr) node->m_Type->HandleEditInput(node->m_Value, event);
  CGameWorld* world = GetGameWorld();
  CGameLevel* level = world != nullptr ? world->GetLevel() : nullptr;
  if (level == nullptr || (node != nullptr && !node->m_Type->AllowsCameraControl())) return;
  if (auto* controlled = dynamic_cast<CControllableObject*>(LocalAvatar())) controlled->HandleControlEvent(event);
  if (CGenericCam* camera = level->GetCurrentCameraObject()) camera->HandleInput(event);
}

void CParamEditor::Render(CRenderContext* context, CSurfaceLock** lockWord) {
  C3DUIActionLayer::Render(context, lockWord);
  CParamEditNode* node = GetSelectedNode();
  if (node == nullptr || context == nullptr) return;
  C3DUIManager* screen = Get3DUIManager();
  // The type's panel is drawn in a scene of its own, after the screen's controls. The checks above
  // come before it, so every BeginScene here has its EndScene.
  context->BeginScene(screen != nullptr ? screen->GetViewport() : nullptr, nullptr, true);
  node->m_Type->DrawPanel(context, node->m_Value);
  context->EndScene();
}

// Drawn apart from Render, for types that show their value in the world itself; without a selected
// node nothing is drawn.
void CParamEditor::RenderInWorld(CRenderContext* context) {
  CParamEditNode* node = GetSelectedNode();
  if (m_Root != nullptr && node != nullptr) node->m_Type->DrawInWorld(context, node->m_Value);
}
