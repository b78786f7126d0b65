#pragma once
// The constants file a creature or vehicle marker names, found (or first
// written) beside the mesh and loaded through the resource table.

class CXFormNode;

// Puts the loaded constants value (owned by the resource table) or null
// into out. A name without a folder is taken from the mesh's folder. A
// missing file is made first: one zero byte for a creature, the text of
// default constants fitted to the node's mesh for a vehicle. A name that is
// absolute or climbs out with ".." is refused with a log line and false:
// nothing is written or loaded.
bool LoadBodyConstants(const char* meshFile, const char* name, bool vehicle, CXFormNode* node, void** out);
