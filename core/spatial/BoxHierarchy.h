#pragma once
// Orders a list of boxes so that the list itself is a balanced two-way
// hierarchy: every node is a run of consecutive entries, split at a
// power-of-two boundary after sorting along the longest axis. Builds use
// process-wide state and do not nest.

#include <cstdint>

#include "core/math/Box.h"

// Fills indices with 0 .. count - 1 and orders them.
void BuildBoxHierarchy(const CBox* boxes, uint32_t count, uint32_t* indices);
// Orders one run of indices and both of its halves, recursively.
void PartitionBoxIndices(uint32_t* indices, uint32_t n);
// How many of n entries the left half of a split takes: p entries when p,
// the largest power of two not above n / 2, is n / 2 itself, else 2p.
uint32_t BoxHierarchyLeftCount(uint32_t n);
// Larger box centre along the current axis first.
bool CompareBoxCentres(uint32_t a, uint32_t b);
