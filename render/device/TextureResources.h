#pragma once
// Registers the texture loaders with the resource table ("TEX" and "TGA").

void RegisterTextureResources();
