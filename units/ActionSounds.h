#pragma once
// Sound files the unit actions play by name (the boarding sound, a saved
// civilian's cry): registered with the resource table on first use and
// played like a voice (category 0, no loop, volume 1). A name with a
// wildcard stands for its variants: one of the matching files is played.

#include <string>

// False when there is no world, sound manager or resource table, or no file
// matches a wildcard name.
bool PlayActionSound(const char* path);
// The file a name stands for: itself, or for a wildcard name one matching
// file picked at random (empty when none matches).
std::string PickSoundVariant(const std::string& path);
