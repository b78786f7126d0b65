#pragma once
// Registers the physics constants loaders with the resource table ("CCONST" and "VCONST").

void RegisterConstantsResources();
