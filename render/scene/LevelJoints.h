#pragma once
// The joint types the level reads of its meshes.

#include <cstdint>
#include <string>
#include <vector>

#include "render/scene/MeshInstance.h"

class CShadedMesh;
class CMeshInstance;
class COctree;

// Joint types of level meshes.
inline constexpr uint32_t kJointTrigger = 61;
inline constexpr uint32_t kJointAttachEffect = 62;
inline constexpr uint32_t kJointStartPosition = 1001;
inline constexpr uint32_t kJointPathGraph = 1013;
inline constexpr uint32_t kJointSpline = 1014;
inline constexpr uint32_t kJointWorldBounds = 1019;
inline constexpr uint32_t kJointCrossReference = 1020;
inline constexpr uint32_t kJointLight = 10000;
inline constexpr uint32_t kJointGlow = 50000;
inline constexpr uint32_t kJointEnvironmentMaps = 50002;

// A joint record of the mesh's own table.
using CMeshJoint = MeshJointRecord;
