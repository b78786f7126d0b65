#pragma once
// What the level's render passes and the swoop camera ask each frame of the
// lighting, shadow and reflection systems:
// their per-frame preparations, their drawing and their debug views.
//
// Stand-in until those systems draw: each call records itself in the render
// context it is given (see CRenderContext::Record) and does nothing else,
// except where noted.

#include <cstdint>
#include <vector>

#include "core/math/3DVector.h"

class CRenderContext;
class CShadowSet;
class CReflectionManager;
class CMeshInstance;

void PrepareShadowSet(CShadowSet* shadows, CRenderContext* context);
// Reloads the instance's shadow texture and clears its refresh flag.
void RefreshShadowLight(CShadowSet* shadows, CMeshInstance* instance, CRenderContext* context);
void RefreshAllShadows(CShadowSet* shadows, CRenderContext* context);

void PrepareReflectionMaps(CReflectionManager* reflections, CRenderContext* context, bool flag);
// Where the reflection maps sit (for the debug spheres); tests fill it.
std::vector<C3DVector>& GetReflectionMapPositions(const CReflectionManager* reflections);
