#pragma once
// The fog factor of a world point in an environment (1.0 = no fog), which
// the 3D line batch writes into each vertex. The environment and its fog
// belong to the layers above the device; they register the query at
// start-up. Without one every point is unfogged.

class C3DVector;
class CEnvironmentContext;

using LineFogQuery = float (*)(CEnvironmentContext* environment, const C3DVector& point);
void SetLineFogQuery(LineFogQuery query);
float GetLineFogFactor(CEnvironmentContext* environment, const C3DVector& point);
