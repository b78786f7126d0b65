#pragma once
// Registers the mesh loaders with the resource table ("MESH").

void RegisterMeshResources();
