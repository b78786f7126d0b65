#pragma once
// Sampling a terrain height layer: a picture whose texels carry the height
// in their low 24 bits (0 to 16777215 for 0 to the terrain's height).

#include "core/math/3DVector.h"

class CTexture;

// The bilinear sample (0 to 1) at (u, v) over the picture; 0 without pixels.
float SampleHeight(const CTexture* texture, float u, float v);
// The height (sample x dimensions.z) and the unnormalised normal
// (-dh/dx, -dh/dy, 1) from central differences a third of a step apart.
void SampleHeightAndNormal(const CTexture* texture, float u, float v, float du, float dv,
                           const float dimensions[3], float& height, C3DVector& normal);
