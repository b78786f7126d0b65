/*
 * Accepts the terrain build call and adds nothing to the octree.
 */
#include "physics/TerrainCollision.h"

void BuildTerrainCollisionFromNode(COctree*, CRenderableInstance*, int, int, int, int, bool, bool, int) {}
