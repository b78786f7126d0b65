#pragma once
// The terrain's collision geometry in the level's spatial hierarchy.
// Not built yet: the level's terrain answers no collision queries.

class COctree;
class CRenderableInstance;

void BuildTerrainCollisionFromNode(COctree* octree, CRenderableInstance* instance, int a, int b, int c, int d,
                                   bool e, bool useCache, int f);
