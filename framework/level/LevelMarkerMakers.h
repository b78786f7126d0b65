#pragma once
// Path graphs (joint type 1013) and splines (1014) of level meshes are
// classes of the units library, above this one: it registers a maker per
// joint type at start-up, and the level load asks here for the object a
// marker joint describes.

#include <cstdint>
#include <memory>

#include "render/scene/LevelJoints.h"

class CBoundedObject;

// The object the joint describes, already placed by the joint's position or
// transform; null when the joint's data describes none (the maker logs why).
using LevelMarkerMaker = std::unique_ptr<CBoundedObject> (*)(const CMeshJoint& joint);

// A null maker removes the joint type's maker.
void SetLevelMarkerMaker(uint32_t jointType, LevelMarkerMaker maker);
// Null when nothing is registered for the type.
LevelMarkerMaker GetLevelMarkerMaker(uint32_t jointType);
