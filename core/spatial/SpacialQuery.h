#pragma once
// One node of a boolean expression over convex-volume tests. The octree
// evaluates an expression against node cells and object boxes; a cell that
// lies wholly inside or outside the volumes decides the expression for
// everything below it, which the walk keeps as stored results.

#include <cstddef>
#include <cstdint>

class CBoundedBase;
class CPolyhedron;

class CSpacialQuery {
 public:
  enum Type : uint32_t {
    kFalse = 0,
    kTrue = 1,
    kInside = 2,      // entirely inside the volume
    kOutside = 3,     // entirely outside
    kNotInside = 4,   // not entirely inside
    kNotOutside = 5,  // touches the volume
    kAnd = 6,
    kOr = 7,
    kXor = 8,
    kEqual = 9,
  };

  CSpacialQuery() = default;

  // Fills the node and forgets its stored result. Pointers a type does not
  // read may be anything (callers pass -1 cast to a pointer).
  void Set(uint32_t type, CSpacialQuery* a, CSpacialQuery* b, CPolyhedron* volume, uint32_t slot);
  // The value for the bounds under test (g_QueryBounds), steered by
  // g_QueryStoreResults and g_QueryUseStored.
  bool Evaluate();

  // The stored list: every node whose result was stored, in order.
  static size_t GetStoredCount();
  // Forgets the results stored since the list had the given length.
  static void ResetStored(size_t length);

  uint32_t m_Type = kTrue;
  uint32_t m_Slot = 0;
  int32_t m_Stored = 0;  // 0 none, 1 true, -1 false
  CSpacialQuery* m_A = nullptr;
  CSpacialQuery* m_B = nullptr;
  CPolyhedron* m_Volume = nullptr;

 private:
  bool EvaluateAt(int depth);
};

// The bounds that the next evaluation tests, and its two switches.
extern CBoundedBase* g_QueryBounds;
extern bool g_QueryStoreResults;
extern bool g_QueryUseStored;
