#pragma once
// Free geometry functions for 2D and 3D point, line, segment, triangle and quad
// questions. 2D functions read the x and y of a C3DVector (the z of a 2D
// result follows the same formula); in the quad functions a 2D point is
// written as (x, y, 1).

#include "core/math/3DVector.h"
#include "core/math/4DVector.h"
#include "core/math/TMatrix.h"

class CBox;

// Lines, segments and distances.
float LineParameter2D(const C3DVector& a, const C3DVector& b, const C3DVector& p);
C3DVector ClosestPointOnLine2D(const C3DVector& a, const C3DVector& b, const C3DVector& p);
C3DVector ClosestPointOnSegment2D(const C3DVector& a, const C3DVector& b, const C3DVector& p);
float LineParameter3D(const C3DVector& a, const C3DVector& b, const C3DVector& p);
float ProjectionParameter(const C3DVector& d, const C3DVector& w);
C3DVector ClosestPointOnLine3D(const C3DVector& a, const C3DVector& b, const C3DVector& p);
C3DVector ClosestPointOnSegment3D(const C3DVector& a, const C3DVector& b, const C3DVector& p);
float OutsideDistance(float x, float lo, float hi);
// x wrapped periodically into lo..hi (exactly hi stays hi).
float WrapToRange(float x, float lo, float hi);
bool IntersectRayPlane(C3DVector planePoint, C3DVector planeNormal, C3DVector origin, C3DVector direction,
                       C3DVector& out);
bool SphereIntersectsBox(const C3DVector& centre, float radius, const CBox& box, int dimensions);
// Parameter 0..1 at which a sphere of radius R moving from start to end first
// touches centre; FLT_MAX when it never does.
float SphereEntryParameter(const C3DVector& start, const C3DVector& end, const C3DVector& centre, float R);

// 2D side and triangle tests.
bool SideOfLine2D(const C3DVector& a, const C3DVector& b, const C3DVector& p);
bool PointInTriangle2D(const C3DVector& a, const C3DVector& b, const C3DVector& c, const C3DVector& p);
bool PointOnSideOrNearLine2D(const C3DVector& a, const C3DVector& b, const C3DVector& p, bool side,
                             float tolSq);
bool TrianglesCross2D(const C3DVector A[3], const C3DVector B[3], float tol);
bool SegmentIntersection2D(const C3DVector& a, const C3DVector& b, const C3DVector& c, const C3DVector& d,
                           C3DVector& point, float& t, float& s);

// 3D triangle functions.
bool PointInTriangle3D(const C3DVector& p, const C3DVector& a, const C3DVector& b, const C3DVector& c,
                       const C3DVector& n);
C3DVector ClosestPointOnTriangle(const C3DVector& p, const C3DVector& a, const C3DVector& b,
                                 const C3DVector& c, const C3DVector& n);
TMatrix TriangleInverseBasis(const C3DVector& p0, const C3DVector& p1, const C3DVector& p2);
TMatrix TriangleUVToPointMatrix(const C3DVector& uv0, const C3DVector& uv1, const C3DVector& uv2,
                                const C3DVector& p0, const C3DVector& p1, const C3DVector& p2);
void CalcQuadUVCoefficients(const C3DVector& c0, const C3DVector& c1, const C3DVector& c2,
                            const C3DVector& c3, TMatrix& A, TMatrix& B);
bool CalcUVFromPointInQuad(const C3DVector& p, const TMatrix& A, const TMatrix& B, float& u, float& v);

// Angles and small helpers.
float AngleBetweenVectors(const C3DVector& a, const C3DVector& b);
float AngleBetween(const C3DVector& a, const C3DVector& b);
C3DVector LerpPoint(const float t[2], const C3DVector& p0, const C3DVector& p1, const C3DVector& p2);
// (maximum x, maximum y, minimum x, minimum y) of the two points.
C4DVector SetRectFromPoints(const C3DVector& a, const C3DVector& b);
