#pragma once
// What the physics code asks of the scene's nodes and their meshes. The
// nodes live above the physics library, so it holds them as opaque pointers
// and reaches them through these hooks, which the framework registers at
// start-up. An unset hook answers "nothing there".

#include <cstdint>
#include <vector>

#include "core/math/3DVector.h"
#include "core/math/Box.h"
#include "core/math/Orientation.h"

class CBoundedObject;
class CRenderContext;
class CXFormNode;

// One face of a node's mesh as the terrain collision reads it.
struct CollisionFace {
  // World corners in the mesh's winding and the face normal as the mesh holds
  // it (the zero vector for a face without area).
  C3DVector corners[3];
  C3DVector normal;
  bool hasMaterial = false;
  // The material's own flag word (the physics material in its top byte) and
  // its texture's flag word (0x100000: the texture has alpha).
  uint32_t materialFlags = 0;
  uint32_t textureFlags = 0;
  // The alpha of the texture's first texel in its smallest level.
  uint8_t cornerAlpha = 255;
};

// One patch of a node's patch surface as the terrain collision reads it.
struct CollisionPatch {
  // The world box of the patch's 16 control points.
  CBox box;
  // The patch's material (the first of its group) and its words, as a
  // face's.
  bool hasMaterial = false;
  uint32_t materialFlags = 0;
  uint32_t textureFlags = 0;
  // True when any material of the patch's group has alpha.
  bool groupAlpha = false;
};

// One marker (joint) of a node's mesh.
struct CollisionMarker {
  uint32_t type = 0;
  // The joint's frame in the mesh.
  COrientation orientation;
  // The typed payload (null when none) and its size in bytes.
  const uint8_t* payload = nullptr;
  uint32_t payloadSize = 0;
  // The key and value lines after the shape data; null when none.
  const char* properties = nullptr;
};

struct CollisionNodeHooks {
  // The node of that name in root's subtree (root included), or null.
  CXFormNode* (*findNode)(CXFormNode* root, const char* name) = nullptr;
  // The bounding box of the node's mesh; false when the node is not a mesh
  // instance.
  bool (*meshBox)(CXFormNode* node, CBox& out) = nullptr;
  // The node's position relative to its parent.
  C3DVector (*localPosition)(CXFormNode* node) = nullptr;
  void (*setLocalTransform)(CXFormNode* node, const COrientation& local) = nullptr;
  // The node's world transform, recomputed first when stale.
  COrientation (*worldTransform)(CXFormNode* node) = nullptr;
  // True when the node is an instance with a live skeleton.
  bool (*hasLiveSkeleton)(CXFormNode* node) = nullptr;
  // The markers of the node's mesh, in order.
  uint32_t (*markerCount)(CXFormNode* node) = nullptr;
  bool (*marker)(CXFormNode* node, uint32_t index, CollisionMarker& out) = nullptr;
  // The markers whose property text holds the key as a whole word.
  void (*findMarkersByKey)(CXFormNode* node, const char* key, std::vector<uint32_t>& out) = nullptr;
  // The file name of the node's mesh ("" when none).
  const char* (*meshFileName)(CXFormNode* node) = nullptr;

  // What the terrain collision reads of a static mesh node.
  const char* (*nodeName)(CXFormNode* node) = nullptr;
  uint32_t (*childCount)(CXFormNode* node) = nullptr;
  CXFormNode* (*child)(CXFormNode* node, uint32_t index) = nullptr;
  // True for a node that moves: a live skeleton or a dynamic marker.
  bool (*isDynamic)(CXFormNode* node) = nullptr;
  uint32_t (*faceCount)(CXFormNode* node) = nullptr;
  bool (*face)(CXFormNode* node, uint32_t index, CollisionFace& out) = nullptr;
  // The face's texel (0xAARRGGBB) at the barycentric weights of its second
  // and third corner.
  uint32_t (*faceColour)(CXFormNode* node, uint32_t index, float u, float v) = nullptr;
  // True when the node draws only the faces marked visible each frame.
  bool (*partialRender)(CXFormNode* node) = nullptr;
  // Marks a face visible for this frame's drawing: 0 marked, 1 the node
  // draws all its faces (no partial rendering), 2 the face's group is full.
  int (*addPartialFace)(CXFormNode* node, uint32_t face) = nullptr;
  // The world object that stands for a face or patch of the node (null when
  // none).
  CBoundedObject* (*faceOwner)(CXFormNode* node, uint32_t face) = nullptr;
  // The patches of a node whose mesh is made of terrain patches (0 on any
  // other node), one patch, and the world points of its surface on a grid
  // of n x n parameters (u along the columns, v along the rows; n * n
  // points, row by row).
  uint32_t (*patchCount)(CXFormNode* node) = nullptr;
  bool (*patch)(CXFormNode* node, uint32_t index, CollisionPatch& out) = nullptr;
  bool (*patchSurface)(CXFormNode* node, uint32_t index, uint32_t n, C3DVector* out) = nullptr;
  // Draws the edges of a box in the frame being drawn (0xAARRGGBB).
  void (*drawBox)(CRenderContext* context, const CBox& box, uint32_t colour) = nullptr;
};

const CollisionNodeHooks& GetCollisionNodeHooks();
void SetCollisionNodeHooks(const CollisionNodeHooks& hooks);
