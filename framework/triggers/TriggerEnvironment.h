#pragma once
// What triggers read of the running game: the current camera, the local
// player's avatar, the level's octree, the level's own game-world values and
// its script cameras. The world environment answers from the world's current
// level; a trigger manager may be given another (a tool that evaluates
// triggers outside a running level, or a test).

#include <cstdint>

#include "core/math/3DVector.h"

class CSpacialHeirarchy;

// A camera of the level's camera list that runs a script; no level has one
// yet, so the lookup below finds none.
class CScriptCam {
 public:
  virtual ~CScriptCam() = default;
  virtual int32_t GetScriptId() const = 0;
  // Seconds into its script.
  virtual float GetScriptTime() const = 0;
};

class CTriggerEnvironment {
 public:
  virtual ~CTriggerEnvironment() = default;
  // The current camera's world position; false without a camera.
  virtual bool GetCameraPosition(C3DVector& out);
  // The centre of the bounds of the session's local avatar; false without a
  // local player, without an avatar, or when the avatar has no bounds.
  virtual bool GetLocalAvatarPoint(C3DVector& out);
  virtual CSpacialHeirarchy* GetOctree();
  // The current level's value of a game-world trigger.
  virtual float GetGameWorldTriggerValue(int32_t id);
  virtual CScriptCam* FindScriptCameraById(int32_t id);
};

// The environment of the world's current level.
CTriggerEnvironment* GetWorldTriggerEnvironment();
