#pragma once
// What the level's render passes and the swoop camera ask each frame of the
// reflection system:
// their per-frame preparations, their drawing and their debug views.
//
// Stand-in until those systems draw: each call records itself in the render
// context it is given (see CRenderContext::Record) and does nothing else,
// except where noted.

#include <cstdint>
#include <vector>

#include "core/math/3DVector.h"

class CRenderContext;
class CReflectionManager;
class CMeshInstance;

void PrepareReflectionMaps(CReflectionManager* reflections, CRenderContext* context, bool flag);
// Where the reflection maps sit (for the debug spheres); tests fill it.
std::vector<C3DVector>& GetReflectionMapPositions(const CReflectionManager* reflections);
