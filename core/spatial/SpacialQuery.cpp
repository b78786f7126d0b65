/*
 * Evaluates a boolean expression tree against the box in g_QueryBounds and, on request, remembers
 * which nodes are settled. With g_QueryStoreResults set, a node whose answer is certain gets
 * m_Stored and joins a shared list; with g_QueryUseStored set, later evaluations return that
 * answer without testing. A count taken from GetStoredCount and later passed to ResetStored undoes
 * what was added in between. All of this is global state, so only one evaluation may run at a
 * time.
 */
#include "core/spatial/SpacialQuery.h"

#include <cstdint>
#include <vector>

#include "core/diag/DebugLog.h"
#include "core/spatial/BoundedObject.h"
#include "core/math/ConvexPolyhedron.h"

CBoundedBase* g_QueryBounds = nullptr;
bool g_QueryStoreResults = false;
bool g_QueryUseStored = false;

namespace {

std::vector<CSpacialQuery*>& StoredList() {
  static std::vector<CSpacialQuery*> list;
  return list;
}

// Expressions are small trees; anything deeper is a cycle built by mistake,
// and the whole evaluation gives up (a cycle would otherwise branch without
// end through both operands).
constexpr int kMaxExpressionDepth = 256;
bool g_EvaluationAborted = false;

// Callers fill unused operands with -1; neither that nor null is a node.
bool IsPointer(const void* p) {
  return p != nullptr && reinterpret_cast<uintptr_t>(p) != static_cast<uintptr_t>(-1);
}
bool IsNode(const CSpacialQuery* q) {
  return IsPointer(q);
}

}  // namespace

void CSpacialQuery::Set(uint32_t type, CSpacialQuery* a, CSpacialQuery* b, CPolyhedron* volume,
                        uint32_t slot) {
  m_Type = type;
  m_A = a;
  m_B = b;
  m_Volume = volume;
  m_Slot = slot;
  m_Stored = 0;
}

size_t CSpacialQuery::GetStoredCount() {
  return StoredList().size();
}

// Works like unwinding a stack: with five entries and length 3, the entries at 3 and 4 lose their
// result and leave the list. A length at or beyond the size changes nothing. The nodes are written
// through, so they must outlive their entries.
void CSpacialQuery::ResetStored(size_t length) {
  std::vector<CSpacialQuery*>& list = StoredList();
  for (size_t i = length; i < list.size(); ++i) list[i]->m_Stored = 0;
  if (length < list.size()) list.resize(length);
}

bool CSpacialQuery::Evaluate() {
  // Reset only here, so after an overrun the nodes without a usable stored result answer false for
  // the rest of the same evaluation.
  g_EvaluationAborted = false;
  return EvaluateAt(0);
}

bool CSpacialQuery::EvaluateAt(int depth) {
  if (m_Stored != 0 && g_QueryUseStored) return m_Stored == 1;
  if (g_EvaluationAborted) return false;
  if (depth > kMaxExpressionDepth) {
    DebugPrintf("CSpacialQuery: expression deeper than %d nodes, answered false\n", kMaxExpressionDepth);
    g_EvaluationAborted = true;
    return false;
  }

  bool value = false;
  switch (m_Type) {
    case kFalse:
      value = false;
      break;
    case kTrue:
      value = true;
      break;
    case kInside:
    case kOutside:
    case kNotInside:
    case kNotOutside: {
      // Without a volume or bounds the test cannot decide: r = 0.
      int r = 0;
      if (IsPointer(m_Volume) && g_QueryBounds) {
        // Storing has to tell a box that is outside (-1, settled) from one that is undecided (0),
        // so the inside-only test is not requested then.
        const bool insideOnly = (m_Type == kInside || m_Type == kNotInside) && !g_QueryStoreResults;
        uint8_t* cache = m_Slot < 8 ? &g_QueryBounds->m_PlaneCache[m_Slot] : nullptr;
        r = m_Volume->ContainsBox(g_QueryBounds->m_Bounds, insideOnly, cache);
      }
      switch (m_Type) {
        case kInside:
          value = r == 1;
          break;
        case kOutside:
          value = r == -1;
          break;
        case kNotInside:
          value = r != 1;
          break;
        default:
          value = r != -1;
          break;
      }
      // An undecided box still gets a value (kNotInside is true, kInside false), but it says
      // nothing certain about smaller boxes within it, so it is not stored.
      if (r == 0) return value;
      break;
    }
    case kAnd:
    case kOr:
    case kXor:
    case kEqual: {
      if (!IsNode(m_A) || !IsNode(m_B)) return false;
      bool av = m_A->EvaluateAt(depth + 1);
      bool bv = false;
      bool decided = false;
      if (m_Type == kAnd) {
        if (av) bv = m_B->EvaluateAt(depth + 1);
        value = av && bv;
        // One settled false settles the whole, while true needs both sides settled. When av is
        // false, B was not evaluated and its m_Stored is whatever it held before.
        decided = m_A->m_Stored == -1 || m_B->m_Stored == -1 || (m_A->m_Stored == 1 && m_B->m_Stored == 1);
      } else if (m_Type == kOr) {
        if (!av) bv = m_B->EvaluateAt(depth + 1);
        value = av || bv;
        decided = m_A->m_Stored == 1 || m_B->m_Stored == 1 || (m_A->m_Stored == -1 && m_B->m_Stored == -1);
      } else {
        bv = m_B->EvaluateAt(depth + 1);
        value = (m_Type == kXor) ? (av != bv) : (av == bv);
        // One settled operand is not enough here, since the other can still flip the result.
        decided = m_A->m_Stored != 0 && m_B->m_Stored != 0;
      }
      if (!decided) return value;
      break;
    }
    default:
      // No component builds other types; they answer false and decide nothing.
      return false;
  }

  if (!g_QueryStoreResults) return value;
  m_Stored = value ? 1 : -1;
  StoredList().push_back(this);
  return value;
}
