#pragma once
// What the 3D interface's controls need of the layers above core: their
// nodes are mesh instances of a screen mesh, hit tests are mesh picks,
// animations and sounds are the scene's and the sound manager's, and the
// screen size is the input manager's. The toolkit hands its parts over at
// start-up. Until it has, nodes have no name and no children, picks miss,
// animations and sounds do nothing and the screen is 640 x 480.

#include <cstdint>
#include <memory>
#include <string>

#include "core/ui3d/UITextLine.h"

class C3DUIElement;
class C3DVector;
class CCamera;
class COrientation;
class CRenderContext;
class CBaseUIContainer;
class CMeshInstance;
class CUIMeshCarrier;
class RayInfo;
struct UIInputEvent;

// What a control reads of an input event: the code (0 for a typed key,
// a raw mouse code, a bound control), the pointer's x and y, and a typed
// key's virtual-key code and character.
struct UIEventView {
  int32_t control = 0;
  float x = 0.0f;
  float y = 0.0f;
  int32_t keyCode = 0;
  int32_t character = 0;
};

// The raw left-button release (0x80000001).
inline constexpr int32_t kUIMouseLeftRelease = -0x7FFFFFFF;
inline constexpr int32_t kUIMouseRightRelease = -0x7FFFFFFE;
// The raw left-button press.
inline constexpr int32_t kUIMouseLeftPress = 0x7FFFFFFF;
// Mouse buttons and moves: every code at least 0x7FFFFFFB away from 0.
inline bool IsUIMouseCode(int32_t code) {
  return code >= 0x7FFFFFFB || code <= -0x7FFFFFFB;
}

struct UI3DHooks {
  // The scene node tree of a screen mesh.
  const char* (*nodeName)(CMeshInstance* node) = nullptr;
  // The mesh-instance children of a node, in order (other scene nodes are
  // left out).
  int32_t (*nodeChildCount)(CMeshInstance* node) = nullptr;
  CMeshInstance* (*nodeChild)(CMeshInstance* node, int32_t index) = nullptr;
  // Whether any joint of the node's source mesh is typed (the node then
  // belongs to a control of its own).
  bool (*nodeHasTypedJoint)(CMeshInstance* node) = nullptr;
  void (*setVisible)(CMeshInstance* node, bool visible, bool recursive) = nullptr;
  // Starts the named sequence of the node's mesh (exact name first, else a
  // prefix); nothing when the mesh has none of that name.
  void (*playAnimation)(CMeshInstance* node, const char* sequence) = nullptr;
  bool (*pickNode)(CMeshInstance* node, RayInfo& ray) = nullptr;
  // The carrier's screen mesh instance.
  CMeshInstance* (*carrierMesh)(CUIMeshCarrier* carrier) = nullptr;

  // The control factories of a screen (the compound control of a node, its
  // leaf controls, and the whole walk over a node and what hangs below it).
  C3DUIElement* (*buildControls)(CBaseUIContainer* container, CUIMeshCarrier* carrier, CMeshInstance* node,
                                 int32_t* jointIndex) = nullptr;
  void (*buildLeafControls)(CBaseUIContainer* container, CUIMeshCarrier* carrier,
                            CMeshInstance* node) = nullptr;
  void (*buildNodeTree)(CBaseUIContainer* container, CUIMeshCarrier* carrier, CMeshInstance* node) = nullptr;

  // Whether an event has been taken (handled, and not passed on to every
  // control as releases and moves are).
  bool (*eventStopped)(const UIInputEvent* event) = nullptr;
  // The input manager's screen-to-view mapping.
  void (*screenToView)(float out[2], int32_t x, int32_t y) = nullptr;
  // The shared tool-tip text.
  void (*setToolTip)(const std::string& text) = nullptr;
  // A sound of the resource table played in the interface's category; the
  // handle, -1 when none plays.
  int32_t (*playSound)(int32_t soundId, bool loop) = nullptr;
  void (*stopSound)(int32_t handle) = nullptr;
  // The input manager's cursor in screen pixels and whether the left mouse
  // button is held.
  void (*readMouse)(int32_t& x, int32_t& y, bool& leftDown) = nullptr;
  // The event's fields, and marking it taken so that no layer below sees it.
  void (*viewEvent)(const UIInputEvent* event, UIEventView& out) = nullptr;
  void (*consumeEvent)(UIInputEvent* event) = nullptr;

  // --- drawing text boxes, scroll bars and highlights
  // A template line in the world's texture font of that face and style; null
  // when there is no font manager.
  std::unique_ptr<CUITextLine> (*createText)(const char* face, bool bold, bool italic) = nullptr;
  // The six floats of the node's joint when it is a box record (type 50003),
  // and the joint's bind transform; false for another joint.
  bool (*jointBox)(CMeshInstance* node, int32_t joint, float box[6], COrientation& bindPose) = nullptr;
  // The node's world transform (of its parent node with parent set); false
  // without one.
  bool (*worldTransform)(CMeshInstance* node, bool parent, COrientation& out) = nullptr;
  // Whether the node is shown: visible, and opaque above 0.
  bool (*nodeShown)(CMeshInstance* node) = nullptr;
  void (*drawLine3D)(CRenderContext* context, const C3DVector& from, const C3DVector& to,
                     uint32_t colour) = nullptr;
  // The node's position in its parent's frame at that fraction (0 the first
  // frame, 1 the last) of its named sequence; false without the sequence.
  bool (*sequencePosition)(CMeshInstance* node, const char* sequence, float fraction, C3DVector& out) = nullptr;
  // Poses the node at that fraction of the sequence and holds it there.
  void (*holdSequence)(CMeshInstance* node, const char* sequence, float fraction) = nullptr;
  // The screen in pixels.
  void (*screenSize)(int32_t& width, int32_t& height) = nullptr;
  // A node control shifted by that offset before its own transform.
  void (*shiftNode)(C3DUIElement* control, const C3DVector& offset) = nullptr;
};

// The process's hooks; the toolkit fills in its parts.
UI3DHooks& GetUI3DHooks();

// The hooks' answers, with the defaults above where a part is missing.
const char* UINodeName(CMeshInstance* node);
int32_t UINodeChildCount(CMeshInstance* node);
CMeshInstance* UINodeChild(CMeshInstance* node, int32_t index);
bool UINodeHasTypedJoint(CMeshInstance* node);
void UISetNodeVisible(CMeshInstance* node, bool visible, bool recursive);
// The node's world transform (its parent's with parent set); false without a
// node or without the toolkit.
bool UINodeWorldTransform(CMeshInstance* node, bool parent, COrientation& out);
// The world frame of a box joint on the node: the node's world transform
// composed with the joint's; false as UINodeWorldTransform.
bool UIJointWorldFrame(CMeshInstance* node, const COrientation& joint, COrientation& out);
// A pick ray against a box joint's front face, x = box[3] (the box holds its
// minimum x, y, z, then its maximum, in the frame given), from either side:
// true on a hit, whose u runs across y and v down z in the ray's record.
bool PickJointBoxFace(const COrientation& frame, const float box[6], RayInfo& ray);
// A node whose name begins with "JOINT_COLLISION" (any letter case).
bool IsUICollisionNode(CMeshInstance* node);

// Screen pixel to view coordinates over the whole screen: the input
// manager's mapping, ((2x - W) / S, (2y - H) / S) with S the larger of width
// W and height H (640 x 480 until the toolkit registers).
void ScreenToViewWholeScreen(float out[2], int32_t x, int32_t y);

// Plays a sound for a control; -1 when there is no sound manager.
int32_t PlayControlSound(int32_t soundId, bool loop);
void StopControlSound(int32_t handle);
// The cursor and the left button; (0, 0) and up without an input manager.
void ReadUIMouse(int32_t& x, int32_t& y, bool& leftDown);
// False for a null event or without the toolkit.
bool ViewUIEvent(const UIInputEvent* event, UIEventView& out);
void ConsumeUIEvent(UIInputEvent* event);
