#pragma once
// Registers the sound loaders with the resource table ("WAV" and "OGG").

void RegisterSoundResources();
