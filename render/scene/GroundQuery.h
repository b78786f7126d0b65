#pragma once
// The ground under a point as the scene code asks for it. The terrain's
// patch tree lies above this library: the scene's host gives the terrain's
// query (SceneHost.h) and the scene code passes the tree's root through
// untouched. Without a query, or without a root, the ground is the flat
// plane z = 0 with the normal (0, 0, 1).

class C3DVector;
class CPatchChild;

using GroundPointQuery = bool (*)(const CPatchChild* root, float x, float y, C3DVector& point,
                                  C3DVector& normal);
GroundPointQuery GetGroundPointQuery();

// The ground point and normal under (x, y); true when the terrain answered
// with a hit.
bool QueryGroundPointAndNormal(const CPatchChild* root, float x, float y, C3DVector& point,
                               C3DVector& normal);
