#pragma once
// What the "Path" parameter type asks of the AI manager's path list:
// CAIManager::LoadPath (a path graph by name, loaded and kept by the world's
// AI manager) and the name a graph was loaded under.

class C3DPath;
class CAIManager;

// The world's AI manager, null before the world's first tick or without a
// world.
CAIManager* GetAIPathManager();
// Null for "NULL" (any case), and for any text while there is no AI manager.
C3DPath* LoadAIPath(const char* text);
// The text that loaded the path (up to its first "."); "NULL" for null.
const char* GetAIPathName(const C3DPath* path);
