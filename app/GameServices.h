#pragma once
// What the game program hands to the layers below before the shell starts:
// the editors' services and the game's parts above the framework (its world
// and its first screen). The world, once made, registers the engine's and the
// game rules' own services itself.

void RegisterGameServices();
