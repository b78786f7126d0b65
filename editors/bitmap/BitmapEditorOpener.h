#pragma once
// Opens the terrain bitmap editor for a typed mode: 1 the ground types,
// 2 the foliage layers, 3 the height map, each with its layers and brushes.
// The editors hand these to the framework at start-up.

class CRenderContext;

// True when an editor was opened (a level with a terrain, no editor open and
// a mode of 1 to 3).
bool OpenTerrainBitmapEditor(int mode);
// The open editor's brush cursor on the ground.
void DrawBitmapEditorCursor(CRenderContext* context);
