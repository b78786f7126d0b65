#pragma once
// One simulation node of the fire: a grid square of one layer (ground, or the
// canopy above it) with its fuel, heat, retardant and fire strength.

#include <cstddef>
#include <cstdint>

#include "core/math/3DVector.h"

class CFireMatrix;
class CFireNodeContainer;

// What a node keeps beside the fields the spread reads of every neighbour:
// set when the node is set up, read when it is asked about. Its block holds
// these records in an array parallel to its nodes (CFireNodeContainer), so a
// node is one cache line; CFireMatrix::GetNodeCold finds a node's record.
struct FireNodeCold {
  C3DVector m_Normal;  // the terrain normal at the square's centre
  float m_InitialFuel = 0.0f;
  float m_ClearedFuel = 0.0f;  // removed by clearing (cut, dug), not burnt
};

struct alignas(64) FireNode {
  FireNode() = default;
  ~FireNode() = default;
  FireNode(const FireNode&) = delete;
  FireNode& operator=(const FireNode&) = delete;

  // Takes the ground point, normal and fuel of the square centred at (x, y);
  // the node is a ground node of the container, whose records beside it
  // (its own and its canopy node's) are set too, and whose canopy place
  // above it holds its canopy node when the square has canopy fuel.
  void Init(float x, float y, CFireMatrix* matrix, CFireNodeContainer* container);

  bool IsListed() const { return m_PrevLink != nullptr; }

  // Everything the spread reads and writes of a neighbour, in one cache line.
  // (The order is ours: nodes are never stored.) The spread passes by nodes
  // whose visit would change nothing (CFireMatrix::SpreadPassesBy): whoever
  // changes these fields other than through the matrix's operations tells it
  // (CFireMatrix::MarkForSpread).
  C3DVector m_Position;      // the ground point at the square's centre; canopy: raised to its base
  float m_FuelDepth = 0.0f;  // metres of fuel above the position
  int32_t m_FuelType = -1;   // NullFuel without fuel; -1 until initialised
  float m_RemainingFuel = 0.0f;
  float m_Retardant = 0.0f;  // degrees of heat withheld
  float m_Intensity = 0.0f;  // 0..1; burning while above 0
  float m_Heat = 0.0f;       // degrees above ambient
  float m_InvNormalZ = 0.0f;
  // Active list: the link that points at this node (none when not listed),
  // and the next node.
  FireNode** m_PrevLink = nullptr;
  // The canopy node above a ground node: it lives in the block's canopy
  // place above this node (CFireNodeContainer::GetCanopyPlace).
  FireNode* m_Canopy = nullptr;
  FireNode* m_Next = nullptr;
};

static_assert(sizeof(FireNode) == 64, "a node is one cache line");
