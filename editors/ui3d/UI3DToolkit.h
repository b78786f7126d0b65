#pragma once
// Hands the 3D interface toolkit's parts to core's controls: the scene nodes
// of screen meshes, mesh picks, animations, sounds, the mouse mapping, the
// tool-tip and the control factories. Run once at start-up (again does no
// harm).

void RegisterUI3DToolkit();
