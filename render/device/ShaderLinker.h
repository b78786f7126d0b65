#pragma once
// The optional vertex-shader linker library that builds the dynamic shaders.
// No such library exists for this platform yet: loading reports it missing,
// and the dynamic shaders fall back to their compiled cache files.

// True when the linker is ready.
bool LoadLinker();
void UnloadLinker();
bool IsLinkerLoaded();
