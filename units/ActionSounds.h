#pragma once
// Sound files the unit actions play by name (the boarding sound, a saved
// civilian's cry): registered with the resource table on first use and
// played like a voice (category 0, no loop, volume 1, random variant).

// False when there is no world, sound manager or resource table.
bool PlayActionSound(const char* path);
