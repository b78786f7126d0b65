#pragma once
// One simulation node of the fire: a grid square of one layer (ground, or the
// canopy above it) with its fuel, heat, retardant and fire strength.

#include <cstdint>
#include <memory>

#include "core/math/3DVector.h"

class CFireMatrix;
class CFireNodeContainer;

// Aligned to a cache line: the fields the spread reads of its neighbours
// (position to heat) then share one line.
struct alignas(64) FireNode {
  FireNode() = default;
  ~FireNode() = default;
  FireNode(const FireNode&) = delete;
  FireNode& operator=(const FireNode&) = delete;

  // Takes the ground point, normal and fuel of the square centred at (x, y).
  void Init(float x, float y, CFireMatrix* matrix, CFireNodeContainer* container);

  bool IsListed() const { return m_PrevLink != nullptr; }

  C3DVector m_Position;
  C3DVector m_Normal;
  float m_InvNormalZ = 0.0f;
  float m_FuelDepth = 0.0f;
  int32_t m_FuelType = -1;  // -1 until initialised
  float m_InitialFuel = 0.0f;
  float m_RemainingFuel = 0.0f;
  float m_ClearedFuel = 0.0f;
  float m_Retardant = 0.0f;  // degrees of heat withheld
  float m_Intensity = 0.0f;  // 0..1; burning while above 0
  float m_Heat = 0.0f;       // degrees above ambient
  CFireNodeContainer* m_Container = nullptr;
  // Active list: the link that points at this node (none when not listed),
  // and the next node.
  FireNode** m_PrevLink = nullptr;
  FireNode* m_Next = nullptr;
  // The canopy node above a ground node.
  std::unique_ptr<FireNode> m_Canopy;
};
