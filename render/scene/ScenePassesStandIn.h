#pragma once
// What the level's render passes ask of the scene code beyond the render
// context: the visibility network's volume for a view and its debug view. The
// debug shapes are render/scene/DebugDraw's.
//
// Stand-in until the visibility network stands: a network gives a volume
// that takes everything, unless a test said it has none for its views.

#include <cstdint>

#include "core/math/Box.h"
#include "core/math/Orientation.h"

class CRenderContext;
class CCamera;
class CSpacialQuery;
class CSpacialHeirarchy;
class CVisibilityNetwork;

CSpacialQuery* ComputeVisibilityVolume(CVisibilityNetwork* network, const CCamera& view);
void SetVisibilityVolumeAvailable(const CVisibilityNetwork* network, bool available);
void DrawVisibilityDebug(CVisibilityNetwork* network, CRenderContext* context, CSpacialQuery* volume);
