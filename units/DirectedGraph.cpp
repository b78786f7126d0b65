/*
 * Finds paths by A* for the graphs that supply neighbours, costs and a heuristic. Search takes the
 * queued node of lowest f, links each neighbour to the node it was reached from, and on success
 * WritePath follows those links back from the goal.
 */
#include "units/DirectedGraph.h"

CPriorityQueue& GetPathSearchQueue() {
  static CPriorityQueue queue;
  return queue;
}

// Appends without clearing, so a path already in the list stays in front.
void CDirectedGraph::WritePath(CPathNode* node, std::vector<PathStep>& out) {
  for (CPathNode* at = node; at != nullptr; at = at->m_Parent) out.emplace_back(at, at->m_EdgeIn);
}

bool CDirectedGraph::Search(CPathNode* start, CPathNode* goal, std::vector<PathStep>* out, float maxCost,
                            uint32_t maxExpansions, bool acceptClosest) {
  if (start == nullptr || goal == nullptr || out == nullptr) return false;
  CPathNode* closest = nullptr;
  m_ExpansionCount = 0;
  CPriorityQueue& queue = GetPathSearchQueue();
  queue.Clear();
  // A new stamp reopens the nodes closed by earlier searches without touching them. Counting
  // starts at 1, so a fresh node's 0 does not read as closed.
  m_LastSearch = ++m_SearchStamp;

  start->g = start->h = start->f = 0.0f;
  start->m_Parent = nullptr;
  start->m_EdgeIn = nullptr;
  queue.Push(start);
  while (!queue.Empty()) {
    auto* node = static_cast<CPathNode*>(queue.Pop());
    node->m_HeapIndex = -1;
    ++m_ExpansionCount;
    node->m_VisitStamp = m_SearchStamp;
    // The limits come before the goal test: with maxExpansions 10, a goal taken out eleventh still
    // fails.
    if (node->g > maxCost || m_ExpansionCount > maxExpansions) {
      if (acceptClosest && closest != nullptr) WritePath(closest, *out);
      queue.Clear();
      return false;
    }
    if (node == goal) {
      WritePath(node, *out);
      queue.Clear();
      return true;
    }
    m_Neighbours.clear();
    GetNeighbours(node, m_Neighbours);
    // The list may be refilled by a nested query of a cost operation; index
    // through it rather than holding iterators.
    for (size_t i = 0; i < m_Neighbours.size(); ++i) {
      CPathNode* next = m_Neighbours[i].first;
      PathEdge* edge = m_Neighbours[i].second;
      if (next == nullptr || next->m_VisitStamp == m_SearchStamp) continue;
      const float cost = EdgeCost(node, next, edge) + node->g;
      if (!next->IsQueued()) {
        next->g = cost;
        next->h = Heuristic(next, goal);
        next->f = next->g + next->h;
        next->m_Parent = node;
        next->m_EdgeIn = edge;
        queue.Push(next);
        if (acceptClosest && (closest == nullptr || next->h < closest->h)) closest = next;
      } else if (cost < next->g) {
        // The heuristic depends on the node alone, so h stays and only g and f drop.
        next->g = cost;
        next->m_Parent = node;
        next->f = cost + next->h;
        next->m_EdgeIn = edge;
        queue.Reposition(next);
      }
    }
  }
  // The queue ran dry, so the goal cannot be reached; nothing is written, even with acceptClosest.
  return false;
}
