#pragma once
// The terrain's debug labels (each patch's ground-type number) are written
// with a texture font, and fonts live above the terrain: the terrain's host
// gives the drawer (TerrainHost.h). Without one, no label is drawn.

class CRenderContext;
class C3DVector;

// Writes the text flat on the ground, centred on the point, reading along +x
// with its top towards +y, its line height `size` world units.
using GroundLabelDrawer = void (*)(CRenderContext* context, const char* text, const C3DVector& centre,
                                   float size);

GroundLabelDrawer GetGroundLabelDrawer();
