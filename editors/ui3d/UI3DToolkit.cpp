/*
 * Fills core's hook table with functions that work on mesh instances, input, sound and fonts, so
 * that core's controls can use them without including the toolkit. The larger part is the control
 * factory: it walks a screen mesh's nodes, reads the "type" property of their joints, and turns
 * matching joints into controls nested like the nodes. A node gives at most one compound control,
 * which then receives that node's leaf controls and the controls of the nodes below it. The
 * remaining hooks are thin adapters, several with a fallback for when there is no input manager.
 */
#include "editors/ui3d/UI3DToolkit.h"

#include <strings.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/diag/DebugLog.h"
#include "core/math/RayInfo.h"
#include "core/ui3d/3DUIContainer.h"
#include "core/ui3d/3DUIElement.h"
#include "core/ui3d/3DUITextField.h"
#include "core/ui3d/BaseUIContainer.h"
#include "core/ui3d/JointProperty.h"
#include "core/ui3d/UI3DHooks.h"
#include "core/ui3d/3DScrollBar.h"
#include "core/ui3d/3DScrollListBox.h"
#include "editors/ui3d/3DCycleControl.h"
#include "editors/ui3d/3DDropBox.h"
#include "editors/ui3d/3DUIScrollTreeControl.h"
#include "editors/ui3d/3DUITreeControl.h"
#include "editors/ui3d/3DUIButton.h"
#include "editors/ui3d/3DUIButtonGroup.h"
#include "editors/ui3d/UIAttachPoint.h"
#include "editors/ui3d/UICamera.h"
#include "editors/ui3d/UINode.h"
#include "editors/ui3d/UIMeshCarrier.h"
#include "editors/ui3d/UISequence.h"
#include "editors/ui3d/UI3DTextLine.h"
#include "framework/world/GameWorld.h"
#include "render/scene/RenderContext.h"
#include "ui/TextureFontManager.h"
#include "framework/input/InputEnvironment.h"
#include "framework/input/InputMan.h"
#include "render/scene/AnimSequenceTable.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/ShadedMesh.h"
#include "sound/SoundMan.h"
#include "ui/UIButton.h"
#include "ui/UIElement.h"
#include "ui/UIInputEvent.h"

namespace {

// --- the scene nodes of a screen mesh

// A node's name is its mesh node's own (a screen's "JOINT_COLLISION" parts
// are named so in the file).
const char* NodeName(CMeshInstance* node) {
  return node->m_pSourceMesh != nullptr ? node->m_pSourceMesh->m_Name : "";
}

// The mesh instances below a node: the instances of its mesh's attachment
// joints, then instances hung on it as scene nodes (a secondary screen mesh
// on an attach point).
template <typename Visit>
void ForChildInstances(CMeshInstance* node, Visit visit) {
  // The visitor returns false to end the walk, which also skips the scene children below.
  for (const CMeshInstance::AttachedEntry& entry : node->m_Attached)
    if (entry.m_pInstance != nullptr && !visit(entry.m_pInstance)) return;
  for (CXFormNode* child : node->m_Children) {
    auto* instance = dynamic_cast<CMeshInstance*>(child);
    if (instance == nullptr) continue;
    // An attached instance may also be listed among the scene children; without this test it would
    // be visited twice, and NodeChildCount and NodeChild would count it twice.
    bool attached = false;
    for (const CMeshInstance::AttachedEntry& entry : node->m_Attached)
      attached = attached || entry.m_pInstance == instance;
    if (!attached && !visit(instance)) return;
  }
}

int32_t NodeChildCount(CMeshInstance* node) {
  int32_t count = 0;
  ForChildInstances(node, [&count](CMeshInstance*) {
    ++count;
    return true;
  });
  return count;
}

CMeshInstance* NodeChild(CMeshInstance* node, int32_t index) {
  CMeshInstance* found = nullptr;
  ForChildInstances(node, [&](CMeshInstance* instance) {
    // Counts down to the wanted child: index 2 lets two instances pass and stops at the third. An
    // index that is negative or past the end never meets zero here, so the result stays null. The
    // order is the one NodeChildCount counts in.
    if (index-- != 0) return true;
    found = instance;
    return false;
  });
  return found;
}

bool NodeHasTypedJoint(CMeshInstance* node) {
  const CShadedMesh* mesh = node->m_pSourceMesh;
  if (mesh == nullptr) return false;
  for (uint32_t j = 0; j < mesh->GetNumJoints(); ++j)
    if (GetJointProperty(mesh->GetJointData(j), "type", nullptr)) return true;
  return false;
}

void PlayAnimation(CMeshInstance* node, const char* name) {
  PlayUISequence(node, FindUISequence(node, name), 0.0f, 1.0f);
}

// --- drawing

std::unique_ptr<CUITextLine> CreateText(const char* face, bool bold, bool italic) {
  CGameWorld* world = GetGameWorld();
  CTextureFontManager* fonts = world != nullptr ? world->GetTextureFontManager() : nullptr;
  // Null is returned just for a missing world or font manager. A line is made whatever GetFont
  // returns, so callers should also ask HasFont().
  if (fonts == nullptr) return nullptr;
  return std::make_unique<CUI3DTextLine>(fonts->GetFont(face, bold, italic));
}

bool JointBox(CMeshInstance* node, int32_t joint, float box[6], COrientation& bindPose) {
  const CShadedMesh* mesh = node->m_pSourceMesh;
  if (mesh == nullptr || joint < 0 || size_t(joint) >= mesh->m_Joints.size()) return false;
  const CXFormBlob& blob = mesh->m_Joints[size_t(joint)];
  // The bind pose is written before the box is checked, so a joint of another type still yields
  // its pose although the result is false; box is then left untouched.
  bindPose = blob.GetOrientation();
  // The payload must hold six floats, as the copy below reads that many bytes whatever its real
  // size.
  if (blob.m_Type != kJointBox || blob.GetPayloadSize() < 6 * sizeof(float)) return false;
  std::memcpy(box, blob.GetPayload(), 6 * sizeof(float));
  return true;
}

bool WorldTransform(CMeshInstance* node, bool parent, COrientation& out) {
  CXFormNode* of = parent ? node->m_pParent : node;
  if (of == nullptr) return false;
  out = of->GetWorldTransform();
  return true;
}

// Holds the node at that fraction of the sequence (a sequence that stands
// still); false without the sequence.
bool PoseAt(CMeshInstance* node, const char* name, float fraction) {
  const AnimSequenceRecord* sequence = FindUISequence(node, name);
  if (sequence == nullptr) return false;
  // The fraction is scaled by the sequence's length: 0.25 of a sequence of length 2 holds it at
  // 0.5.
  node->AddKeySequence(node->GetSequenceTable(), sequence, sequence->m_Length * fraction, 0.0f, true, 0.0f);
  // Both steps drop what was worked out for the earlier pose, so that a caller reading the
  // transforms straight afterwards, as the sequencePosition hook does, gets the new one.
  node->m_OwnFlags &= static_cast<uint16_t>(~kNodeOffsetEvaluated);
  node->InvalidateWorldTransform();
  return true;
}

// --- the control factory

// A joint's control type: its "type" with underscores read as spaces.
std::string ControlType(const char* properties) {
  std::string type;
  // A joint without a type gives an empty string, which equals no word in the tables, so the joint
  // is passed over.
  if (!GetJointProperty(properties, "type", &type)) return std::string();
  for (char& c : type)
    if (c == '_') c = ' ';
  return type;
}

using Maker = std::unique_ptr<C3DUIElement> (*)();

// Gives each control class a plain function of the same signature, which lets the tables below be
// constant arrays of word and function pointer.
template <typename Control>
std::unique_ptr<C3DUIElement> Make() {
  return std::make_unique<Control>();
}

struct TypeEntry {
  const char* word;
  Maker make;
};

// Types looked for once per node by BuildControls. A new type belongs here if it should take in
// the rest of its node, and in the leaf table if a node may have several of it.
constexpr TypeEntry kCompoundTypes[] = {
    {"button", Make<C3DUIButton>},
    {"button group", Make<C3DUIButtonGroup>},
    {"node", Make<CUINode>},
    {"scroll bar", Make<C3DScrollBar>},
    {"scroll list box", Make<C3DScrollListBox>},
    {"cycle control", Make<C3DCycleControl>},
    {"scroll tree control", Make<C3DUIScrollTreeControl>},
    {"drop box", Make<C3DDropBox>},
};
constexpr TypeEntry kLeafTypes[] = {
    {"text field", Make<C3DUITextField>},
    {"attach point", Make<CUIAttachPoint>},
    {"camera", Make<CUICamera>},
    {"tree control", Make<C3DUITreeControl>},
};

// Compares the whole word without regard to case, so "Scroll_Bar", read as "Scroll Bar", finds
// "scroll bar", and "button" is not mistaken for "button group". The order of the entries
// therefore does not matter.
template <size_t N>
const TypeEntry* FindType(const TypeEntry (&table)[N], const std::string& type) {
  for (const TypeEntry& entry : table)
    if (strcasecmp(entry.word, type.c_str()) == 0) return &entry;
  return nullptr;
}

// Collision and carrier are set before the properties are read, so a control's ReadProperties can
// already use them. Both builders call this before the control joins its container.
void SetUp(C3DUIElement& control, CUIMeshCarrier* carrier, CMeshInstance* node, const char* properties,
           int32_t joint) {
  control.ReadCollision(node);
  control.SetCarrier(carrier, false);
  control.ReadProperties(properties, joint);
}

// Makes a control for the first joint with a compound type and ignores later ones on the same
// node. The container takes ownership and the returned pointer merely refers to the control. Null,
// with a joint index of -1, means that no joint matched.
C3DUIElement* BuildControls(CBaseUIContainer* container, CUIMeshCarrier* carrier, CMeshInstance* node,
                            int32_t* jointIndex) {
  if (jointIndex != nullptr) *jointIndex = -1;
  const CShadedMesh* mesh = node != nullptr ? node->m_pSourceMesh : nullptr;
  if (container == nullptr || mesh == nullptr) return nullptr;
  for (uint32_t j = 0; j < mesh->GetNumJoints(); ++j) {
    const char* properties = mesh->GetJointData(j);
    const TypeEntry* entry = FindType(kCompoundTypes, ControlType(properties));
    if (entry == nullptr) continue;
    if (jointIndex != nullptr) *jointIndex = int32_t(j);
    std::unique_ptr<C3DUIElement> control = entry->make();
    SetUp(*control, carrier, node, properties, int32_t(j));
    return container->AddChild(std::move(control));
  }
  return nullptr;
}

// Unlike BuildControls this goes on after a match, so a node with three "text field" joints gets
// three text fields, in joint order.
void BuildLeafControls(CBaseUIContainer* container, CUIMeshCarrier* carrier, CMeshInstance* node) {
  const CShadedMesh* mesh = node != nullptr ? node->m_pSourceMesh : nullptr;
  if (container == nullptr || mesh == nullptr) return;
  for (uint32_t j = 0; j < mesh->GetNumJoints(); ++j) {
    const char* properties = mesh->GetJointData(j);
    const TypeEntry* entry = FindType(kLeafTypes, ControlType(properties));
    if (entry == nullptr) continue;
    std::unique_ptr<C3DUIElement> control = entry->make();
    SetUp(*control, carrier, node, properties, int32_t(j));
    container->AddChild(std::move(control));
  }
}

// Works from the top down, since the control made for a node decides where everything below it
// goes. A node with a "scroll list box" joint and two "text field" joints puts the box in the
// given container and, as long as the box is a container, both fields in the box.
void BuildNodeTree(CBaseUIContainer* container, CUIMeshCarrier* carrier, CMeshInstance* node) {
  if (container == nullptr || node == nullptr) return;
  int32_t joint = -1;
  // The factory adds the control it makes; a compound control receives the
  // rest of this node.
  C3DUIElement* made = container->BuildControls(carrier, node, &joint);
  CBaseUIContainer* target = container;
  // If the control is no container, the leaf controls and child nodes go to the outer container
  // instead, beside it.
  if (made != nullptr && made->IsContainer())
    if (auto* inner = dynamic_cast<C3DUIContainer*>(made)) target = inner;
  target->BuildLeafControls(carrier, node);
  for (const CMeshInstance::AttachedEntry& entry : node->m_Attached)
    if (entry.m_pInstance != nullptr) target->BuildNodeTree(carrier, entry.m_pInstance);
  // Extra meshes are matched by their scene parent, so one is found only if it already hangs
  // directly on this node when the walk gets here.
  if (carrier != nullptr)
    for (const auto& extra : carrier->GetExtraMeshes())
      if (extra->m_pParent == node) target->BuildNodeTree(carrier, extra.get());
}

}  // namespace

void RegisterUI3DToolkit() {
  UI3DHooks& hooks = GetUI3DHooks();
  hooks.nodeName = NodeName;
  hooks.nodeChildCount = NodeChildCount;
  hooks.nodeChild = NodeChild;
  hooks.nodeHasTypedJoint = NodeHasTypedJoint;
  hooks.setVisible = [](CMeshInstance* node, bool visible, bool recursive) {
    node->SetVisible(visible, recursive);
  };
  hooks.playAnimation = PlayAnimation;
  hooks.pickNode = [](CMeshInstance* node, RayInfo& ray) { return node->RayPick(ray, true); };
  hooks.carrierMesh = [](CUIMeshCarrier* carrier) { return carrier->GetMesh(); };
  hooks.buildControls = BuildControls;
  hooks.buildLeafControls = BuildLeafControls;
  hooks.buildNodeTree = BuildNodeTree;
  // A release is reported as not stopped even when it has been handled, so a control that acts on
  // the press can still see its end.
  hooks.eventStopped = [](const UIInputEvent* event) {
    return IsInputHandled(*event) && (event->flags & kInputRelease) == 0;
  };
  hooks.screenToView = [](float out[2], int32_t x, int32_t y) {
    CInputMan* input = GetInputMan();
    if (input != nullptr) {
      input->ScreenToView(out[0], out[1], x, y);
    } else {
      // Stands in for a 640 by 480 screen. Both axes are divided by 640 to keep the scale square:
      // x from 0 to 640 gives -1 to 1, y from 0 to 480 gives -0.75 to 0.75.
      out[0] = (2.0f * float(x) - 640.0f) / 640.0f;
      out[1] = (2.0f * float(y) - 480.0f) / 640.0f;
    }
  };
  hooks.setToolTip = [](const std::string& text) { SetTooltipText(text); };
  hooks.playSound = [](int32_t id, bool loop) { return int32_t(PlayUISound(SoundId(id), loop)); };
  hooks.stopSound = [](int32_t handle) {
    if (CSoundMan* sounds = GetSoundMan()) sounds->StopSound(SoundHandle(handle));
  };
  hooks.viewEvent = [](const UIInputEvent* event, UIEventView& out) {
    out.control = event->control;
    out.x = event->x;
    out.y = event->y;
    out.keyCode = event->keyCode;
    out.character = event->character;
  };
  hooks.consumeEvent = [](UIInputEvent* event) { MarkInputHandled(*event); };
  hooks.readMouse = [](int32_t& x, int32_t& y, bool& leftDown) {
    CInputMan* input = GetInputMan();
    // The outputs are left as they were, so callers must give them starting values.
    if (input == nullptr) return;
    input->GetMousePosition(x, y);
    // Input control 1: the left mouse button.
    leftDown = input->IsControlActive(1);
  };
  hooks.createText = CreateText;
  hooks.jointBox = JointBox;
  hooks.worldTransform = WorldTransform;
  // A node faded out completely counts as not shown even though it is not hidden.
  hooks.nodeShown = [](CMeshInstance* node) { return node->m_bHidden == 0 && node->GetColor()[3] > 0.0f; };
  hooks.drawLine3D = [](CRenderContext* context, const C3DVector& from, const C3DVector& to, uint32_t colour) {
    if (context != nullptr) context->DrawLine3D(from, to, colour);
  };
  hooks.sequencePosition = [](CMeshInstance* node, const char* name, float fraction, C3DVector& out) {
    // Posing is a lasting side effect: the node is still held at this fraction after its position
    // has been read. Without the sequence, out is not written.
    if (!PoseAt(node, name, fraction)) return false;
    out = node->GetLocalTransform().Compose(node->GetOffsetTransform()).position;
    return true;
  };
  hooks.holdSequence = [](CMeshInstance* node, const char* name, float fraction) { PoseAt(node, name, fraction); };
  hooks.screenSize = [](int32_t& width, int32_t& height) {
    // The same screen the pick rays are cast over.
    if (GetInputMan() == nullptr) {
      // The same size that screenToView assumes without an input manager; the two have to change
      // together.
      width = 640;
      height = 480;
      return;
    }
    const CInputEnvironment& environment = GetInputEnvironment();
    width = environment.GetScreenWidth();
    height = environment.GetScreenHeight();
  };
  hooks.shiftNode = [](C3DUIElement* control, const C3DVector& offset) {
    auto* node = dynamic_cast<CUINode*>(control);
    // Other kinds of control, and null, are ignored.
    if (node == nullptr) return;
    COrientation shift;
    shift.position = offset;
    node->SetOffsetTransform(shift);
    node->UpdateTransform();
  };
}
