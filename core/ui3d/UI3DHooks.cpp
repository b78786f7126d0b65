/*
 * Puts one table of function pointers between the controls and the layers above. The wrappers look
 * the table up on each call and answer with a default when the node or the hook is missing, so a
 * hook registered later takes effect at the next call. Box picking and the fallback screen mapping
 * are computed here.
 */
#include "core/ui3d/UI3DHooks.h"

#include <strings.h>

#include "core/math/Orientation.h"
#include "core/math/RayInfo.h"

UI3DHooks& GetUI3DHooks() {
  // Built on the first call, so it can be used during static initialisation in other files.
  static UI3DHooks hooks;
  return hooks;
}

const char* UINodeName(CMeshInstance* node) {
  const UI3DHooks& hooks = GetUI3DHooks();
  const char* name = node != nullptr && hooks.nodeName != nullptr ? hooks.nodeName(node) : nullptr;
  // Null becomes an empty string, which lets IsUICollisionNode compare the result without a check.
  return name != nullptr ? name : "";
}

int32_t UINodeChildCount(CMeshInstance* node) {
  const UI3DHooks& hooks = GetUI3DHooks();
  return node != nullptr && hooks.nodeChildCount != nullptr ? hooks.nodeChildCount(node) : 0;
}

CMeshInstance* UINodeChild(CMeshInstance* node, int32_t index) {
  const UI3DHooks& hooks = GetUI3DHooks();
  return node != nullptr && hooks.nodeChild != nullptr ? hooks.nodeChild(node, index) : nullptr;
}

bool UINodeHasTypedJoint(CMeshInstance* node) {
  const UI3DHooks& hooks = GetUI3DHooks();
  return node != nullptr && hooks.nodeHasTypedJoint != nullptr && hooks.nodeHasTypedJoint(node);
}

void UISetNodeVisible(CMeshInstance* node, bool visible, bool recursive) {
  const UI3DHooks& hooks = GetUI3DHooks();
  if (node != nullptr && hooks.setVisible != nullptr) hooks.setVisible(node, visible, recursive);
}

bool UINodeWorldTransform(CMeshInstance* node, bool parent, COrientation& out) {
  const UI3DHooks& hooks = GetUI3DHooks();
  // When the node or the hook is missing, out is left untouched.
  return node != nullptr && hooks.worldTransform != nullptr && hooks.worldTransform(node, parent, out);
}

bool UIJointWorldFrame(CMeshInstance* node, const COrientation& joint, COrientation& out) {
  COrientation world;
  if (!UINodeWorldTransform(node, false, world)) return false;
  // The joint's transform applies first, then the node's; out is written only on success.
  out = world.Compose(joint);
  return true;
}

bool PickJointBoxFace(const COrientation& frame, const float box[6], RayInfo& ray) {
  // Three corners fix the face: y runs from box[1] to box[4], and z from box[5] at the top down to
  // box[2].
  const C3DVector topLeft = frame.TransformPoint(C3DVector(box[3], box[1], box[5]));
  const C3DVector topRight = frame.TransformPoint(C3DVector(box[3], box[4], box[5]));
  const C3DVector bottomLeft = frame.TransformPoint(C3DVector(box[3], box[1], box[2]));
  C3DVector normal = CrossProduct(topRight - topLeft, bottomLeft - topLeft);
  // The cross product's length is the face's area. A face of 0.0005 by 0.001 falls below the limit
  // and, having no dependable direction to normalise, gets the x axis.
  if (normal.Length() < 0.000001f) {
    normal = C3DVector(1, 0, 0);
  } else {
    normal.Normalize();
  }
  return ray.TestTriangleTwoSided(topLeft, topRight, bottomLeft, normal, true, 0);
}

bool IsUICollisionNode(CMeshInstance* node) {
  // 15 is the length of the prefix, so "joint_collision_2" matches too.
  return strncasecmp(UINodeName(node), "JOINT_COLLISION", 15) == 0;
}

void ScreenToViewWholeScreen(float out[2], int32_t x, int32_t y) {
  const UI3DHooks& hooks = GetUI3DHooks();
  if (hooks.screenToView != nullptr) {
    hooks.screenToView(out, x, y);
    return;
  }
  const int32_t width = 640, height = 480;
  // The width is the larger side and divides both axes: pixel (640, 480) maps to (1, 0.75), and
  // (320, 240) to (0, 0).
  const float size = float(width);
  out[0] = (2.0f * float(x) - float(width)) / size;
  out[1] = (2.0f * float(y) - float(height)) / size;
}

int32_t PlayControlSound(int32_t soundId, bool loop) {
  const UI3DHooks& hooks = GetUI3DHooks();
  return hooks.playSound != nullptr ? hooks.playSound(soundId, loop) : -1;
}

void StopControlSound(int32_t handle) {
  const UI3DHooks& hooks = GetUI3DHooks();
  if (hooks.stopSound != nullptr) hooks.stopSound(handle);
}

void ReadUIMouse(int32_t& x, int32_t& y, bool& leftDown) {
  // Set before the hook is looked up, so the caller gets defined values without one.
  x = 0;
  y = 0;
  leftDown = false;
  const UI3DHooks& hooks = GetUI3DHooks();
  if (hooks.readMouse != nullptr) hooks.readMouse(x, y, leftDown);
}

bool ViewUIEvent(const UIInputEvent* event, UIEventView& out) {
  // Cleared even on failure, so no earlier event's fields survive. A cleared control of 0 also
  // stands for a typed key, so check the result before reading the view.
  out = UIEventView();
  const UI3DHooks& hooks = GetUI3DHooks();
  if (event == nullptr || hooks.viewEvent == nullptr) return false;
  hooks.viewEvent(event, out);
  return true;
}

void ConsumeUIEvent(UIInputEvent* event) {
  const UI3DHooks& hooks = GetUI3DHooks();
  if (event != nullptr && hooks.consumeEvent != nullptr) hooks.consumeEvent(event);
}
