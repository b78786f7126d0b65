#pragma once
// What the "Path" parameter type asks of the AI manager's path list:
// CAIManager::LoadPath (a path graph by name, loaded and kept by the manager)
// and the name a graph was loaded under.
//
// Stand-in until path graphs exist: no path is ever found, so every "Path"
// value reads as none.

class C3DPath;

// Null for "NULL" (any case) and for a path that cannot be had.
C3DPath* LoadAIPath(const char* text);
// The text that loaded the path (up to its first "."); "NULL" for null.
const char* GetAIPathName(const C3DPath* path);
