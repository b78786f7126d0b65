#pragma once
// The level's lightmap and contact-effect systems, as far as the level
// creates, configures and ticks them (the shadow set stands in ShadowSet.h,
// the reflection maps in lighting/ReflectionManager.h).
// Until the lighting and effects code stands, each keeps what it was given
// (so that the level's set-up can be checked) and draws nothing.

#include <cstdint>
#include <string>
#include <vector>

#include "render/device/FogState.h"
#include "render/effects/ImposterSet.h"
#include "render/effects/ShadowColour.h"
#include "render/effects/ShadowSet.h"
#include "render/scene/LightList.h"

class CMeshInstance;
class COctree;
class CRenderContext;

class CLightmapRegistry {};

