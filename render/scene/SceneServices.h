#pragma once
// Hands the scene code's parts to the layers below that need them: the mesh
// loader of the resource table, the drawing of the parameter panels and the
// mesh names of the octree's log lines. Run once at start-up (again does no
// harm).

void RegisterSceneServices();
