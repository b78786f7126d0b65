/*
 * Holds a tree of labelled nodes and shows a window of it on the front of a joint's box. The nodes
 * hang below a root that is itself not shown; RebuildVisibleList flattens those whose ancestors
 * are all expanded into m_Visible, and a node's row is its index there, or -1 when unlisted.
 * Selection, first row and hit tests all work on that list, so a change of structure or expansion
 * must rebuild it. ReadProperties comes before the first AddItem, since it makes the label
 * template and the measures that new nodes use.
 */
#include "editors/ui3d/3DUITreeControl.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "core/math/RayInfo.h"
#include "core/resources/ResourceTable.h"
#include "core/ui3d/BaseUIContainer.h"
#include "core/ui3d/JointProperty.h"
#include "core/ui3d/UI3DHooks.h"
#include "render/device/Texture.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/RenderContext.h"

namespace {

constexpr const char* kLinkTexture = "data/textures/treelinks.tga";
// Labels are indented by this part of a line height per level.
constexpr float kIndentPerLine = 0.65f;

// The link texture's cells by piece kind: first corner (u, v), second (u, v).
constexpr float kPieceCorners[6][4] = {
    {0.5f, 0.0f, 0.0f, 0.5f},    // expand box, expanded
    {0.5f, 0.5f, 0.0f, 1.0f},    // expand box, collapsed
    {1.0f, 0.0f, 0.75f, 0.5f},   // connector of the first top-level node
    {0.75f, 0.0f, 0.5f, 0.5f},   // vertical line of an ancestor level
    {0.75f, 0.5f, 0.5f, 1.0f},   // connector of a middle child
    {1.0f, 0.5f, 0.75f, 1.0f}};  // connector of a last child

// Channels are given as 0 to 255 and kept as 0 to 1, so 51 becomes 0.2.
void ReadColor(const char* properties, const char* key, float out[4]) {
  GetJointPropertyFloats(properties, key, out, 4, 255.0f);
  for (int i = 0; i < 4; ++i) out[i] /= 255.0f;
}

bool IsLastChild(const C3DUITreeControl::Node* node) {
  return node->parent != nullptr && !node->parent->children.empty() &&
         node->parent->children.back().get() == node;
}

}  // namespace

// The root has depth 0 and top-level nodes depth 1, which is why columns are counted as depth
// minus one.
int C3DUITreeControl::Node::Depth() const {
  int depth = 0;
  for (const Node* up = parent; up != nullptr; up = up->parent) ++depth;
  return depth;
}

int C3DUITreeControl::Node::IndexOf(const Node* child) const {
  for (size_t i = 0; i < children.size(); ++i)
    if (children[i].get() == child) return static_cast<int>(i);
  return -1;
}

C3DUITreeControl::C3DUITreeControl() : m_Root(std::make_unique<Node>()) {
  m_Root->expanded = true;
}

C3DUITreeControl::~C3DUITreeControl() {
  // The list holds plain pointers to nodes, so it is emptied before they are deleted.
  m_Visible.clear();
  if (m_Root != nullptr) DeleteNode(m_Root.release());
}

// Takes over a pointer its owner has released, and deletes the whole subtree below it. Releasing
// the children leaves null slots in the vector, which does no harm because the node goes at the
// end of this call. The label is cleared before it is destroyed.
void C3DUITreeControl::DeleteNode(Node* node) {
  std::unique_ptr<Node> owned(node);
  for (auto& child : owned->children) DeleteNode(child.release());
  if (owned->label != nullptr) owned->label->Clear();
}

void C3DUITreeControl::ReadProperties(const char* properties, int32_t jointIndex) {
  C3DUIElement::ReadProperties(properties, jointIndex);
  if (properties == nullptr) return;
  std::string face = "Times New Roman";
  GetJointProperty(properties, "Type_Face", &face);
  const UI3DHooks& hooks = GetUI3DHooks();
  if (m_Template != nullptr) m_Template->Clear();
  m_Template.reset();
  if (hooks.createText != nullptr)
    m_Template = hooks.createText(face.c_str(), GetJointProperty(properties, "bold", nullptr),
                                  GetJointProperty(properties, "italic", nullptr));
  std::string rows;
  // At least one row, even for text that atoi reads as 0, because the line height is divided by
  // this number.
  m_Rows = GetJointProperty(properties, "num_lines", &rows) ? std::max(1, std::atoi(rows.c_str())) : 1;
  ReadColor(properties, "color", m_Color);
  ReadColor(properties, "highlight_color", m_Highlight);
  float shadow[4];
  ReadColor(properties, "shadow_color", shadow);
  m_JointIndex = jointIndex;
  m_JointTransform.SetIdentity();
  m_HasBox = hooks.jointBox != nullptr && m_Node != nullptr &&
             hooks.jointBox(m_Node, jointIndex, m_Box, m_JointTransform);
  // AddItem makes its labels as copies of this template, so the look has to be complete before
  // items are added.
  if (m_Template != nullptr) {
    m_Template->SetColor(m_Color[0], m_Color[1], m_Color[2]);
    m_Template->SetAlpha(m_Color[3]);
    m_Template->SetShadow(GetJointProperty(properties, "shadow", nullptr));
    m_Template->SetShadowColor(shadow[0], shadow[1], shadow[2]);
    m_Template->SetShadowAlpha(shadow[3]);
    m_Template->AttachTo(m_Node, &m_JointTransform);
  }
  // Without a box there is nothing to measure, so sizes, clipping and the link texture are left
  // alone.
  if (!m_HasBox) return;
  m_BoxWidth = m_Box[4] - m_Box[1];
  // A box 2 high with 10 lines gives a line height of 0.2 and an indent of 0.13 per level.
  m_LineHeight = (m_Box[5] - m_Box[2]) / float(m_Rows);
  m_Indent = kIndentPerLine * m_LineHeight;
  if (m_Template != nullptr) {
    m_Template->SetSize(m_LineHeight);
    // The box's second axis runs across the rows and its third one up, so the upper edge is
    // element 5 and the lower one element 2.
    m_Template->SetClipRect(m_Box[1], m_Box[5], m_Box[4], m_Box[2]);
    m_Template->EnableClip(true);
  }
  CResourceTable* table = GetResourceTable();
  m_LinkTexture = table != nullptr ? static_cast<CTexture*>(table->Load(kLinkTexture)) : nullptr;
  if (m_LinkTexture != nullptr) {
    // Drawn late with the other blended work, clamped at the cell edges.
    m_LinkTexture->SetFlagWord(m_LinkTexture->GetFlags() | kTextureClampU | kTextureClampV);
    m_LinkTexture->UpdateDerivedFlags();
    m_LinkTexture->SetFlags(0x300, 0, 0, true);
  }
}

void C3DUITreeControl::SetState(int state) {
  if (state != m_State) C3DUIElement::SetState(state);
}

C3DUITreeControl::Node* C3DUITreeControl::AddItem(Node* parent, const char* text, uint32_t value, int position) {
  if (parent == nullptr) parent = m_Root.get();
  // There is no root after RemoveItem has been called on it; Clear makes a new one.
  if (parent == nullptr) return nullptr;
  auto made = std::make_unique<Node>();
  Node* node = made.get();
  node->parent = parent;
  // A negative position, or one at or past the end, appends.
  if (position < 0 || size_t(position) >= parent->children.size()) {
    parent->children.push_back(std::move(made));
  } else {
    parent->children.insert(parent->children.begin() + position, std::move(made));
  }
  if (m_Template != nullptr) node->label = m_Template->Copy();
  // The origin depends on the node's depth, so the parent must already be set.
  SetNodeOrigin(node);
  // The label's width counts towards the widest row, so it gets its text
  // before the list is made again.
  SetItemText(node, text);
  node->value = value;
  // The new node is listed only if its parent is open and listed itself. The root needs its own
  // test because its row stays -1.
  if (parent->expanded && (parent == m_Root.get() || parent->row >= 0)) RebuildVisibleList();
  // Gives the first item added to an empty tree the selection.
  if (m_SelectedRow < 0 || m_SelectedRow >= GetNumVisible()) SelectRow(0);
  return node;
}

void C3DUITreeControl::SetItemText(Node* node, const char* text) {
  if (node != nullptr && node->label != nullptr) node->label->SetText(text);
}

void C3DUITreeControl::RemoveItem(Node* node) {
  if (node == nullptr) return;
  while (!node->children.empty()) RemoveItem(node->children.back().get());
  // Read only now, after the descendants are gone: if one of them was selected, its removal has
  // passed the selection up to its parent, possibly to this very node.
  Node* selected = GetSelectedNode();
  Node* keep = selected;
  // The selection moves to the parent. A top-level node has only the root above it, so a neighbour
  // takes over: of A, B and C, removing B selects C, and removing C selects B. Removing the only
  // one selects nothing.
  if (selected == node) {
    keep = nullptr;
    Node* parent = node->parent;
    if (parent != nullptr && parent == m_Root.get()) {
      const int index = parent->IndexOf(node);
      if (index + 1 < static_cast<int>(parent->children.size())) {
        keep = parent->children[size_t(index) + 1].get();
      } else if (index > 0) {
        keep = parent->children[size_t(index) - 1].get();
      }
    } else {
      keep = parent;
    }
  }
  // The list lets go of every node before this one goes.
  SelectRow(-1);
  for (Node* listed : m_Visible) listed->row = -1;
  m_Visible.clear();
  if (node == m_Root.get()) {
    DeleteNode(m_Root.release());
  } else if (Node* parent = node->parent) {
    const int index = parent->IndexOf(node);
    if (index >= 0) {
      // DeleteNode owns the released pointer, so the slot erased next is already null and nothing
      // is deleted twice.
      DeleteNode(parent->children[size_t(index)].release());
      parent->children.erase(parent->children.begin() + index);
    }
  }
  RebuildVisibleList();
  // The row is read from the kept node after the rebuild, because removing a node shifts the rows
  // below it.
  SelectRow(keep != nullptr ? keep->row : -1);
  // If the list became shorter than the scroll position, the last row comes first: with first row
  // 9 and 8 rows left it becomes 7.
  const int first = std::min(m_FirstRow, std::max(0, GetNumVisible() - 1));
  if (first != m_FirstRow) {
    m_FirstRow = first;
    UpdatePositions();
  }
}

void C3DUITreeControl::Clear() {
  // Deselecting recolours the old label, so it must happen while the list and its nodes still
  // exist.
  SelectRow(-1);
  m_Visible.clear();
  if (m_Root != nullptr) DeleteNode(m_Root.release());
  m_Root = std::make_unique<Node>();
  m_Root->expanded = true;
  m_FirstRow = 0;
  m_Widest = 0.0f;
}

void C3DUITreeControl::SetExpanded(Node* node, bool expanded) {
  if (node == nullptr || node->expanded == expanded) return;
  node->expanded = expanded;
  RebuildVisibleList();
}

// Counts from the first row shown: with first row 4, row 2 is list index 6.
C3DUITreeControl::Node* C3DUITreeControl::GetVisibleNode(int row) const {
  return GetListedNode(m_FirstRow + row);
}

C3DUITreeControl::Node* C3DUITreeControl::GetListedNode(int index) const {
  return index >= 0 && index < GetNumVisible() ? m_Visible[size_t(index)] : nullptr;
}

C3DUITreeControl::Node* C3DUITreeControl::GetSelectedNode() const {
  return GetListedNode(m_SelectedRow);
}

void C3DUITreeControl::SetLabelColour(Node* node, bool highlighted) {
  if (node == nullptr || node->label == nullptr) return;
  const float* colour = highlighted ? m_Highlight : m_Color;
  node->label->SetColor(colour[0], colour[1], colour[2]);
  node->label->SetAlpha(colour[3]);
}

// A row outside the list, -1 by custom, selects nothing. The old row is looked up in the present
// list to take its highlight away, so callers deselect before they empty or remake the list.
void C3DUITreeControl::SelectRow(int row) {
  SetLabelColour(GetListedNode(m_SelectedRow), false);
  m_SelectedRow = row;
  SetLabelColour(GetListedNode(row), true);
}

void C3DUITreeControl::SetFirstRow(int row) {
  // In an empty list the upper bound is -1, and the outer max turns that into 0.
  const int first = std::max(0, std::min(row, GetNumVisible() - 1));
  if (first == m_FirstRow) return;
  m_FirstRow = first;
  UpdatePositions();
}

void C3DUITreeControl::SetHorizontalScroll(float fraction) {
  // Only the part that does not fit is scrolled: rows 5 wide in a box 3 wide move by 1 at a
  // fraction of 0.5, and by 2 at the end.
  const float scroll = m_Widest > m_BoxWidth ? (m_Widest - m_BoxWidth) * fraction : 0.0f;
  if (scroll == m_HorizontalScroll) return;
  m_HorizontalScroll = scroll;
  for (Node* node : m_Visible) SetNodeOrigin(node);
  UpdatePositions();
}

void C3DUITreeControl::SetNodeOrigin(Node* node) {
  if (node->label == nullptr) return;
  node->label->SetOrigin(m_Box[1] + float(node->Depth()) * m_Indent - m_HorizontalScroll, m_Box[5], true);
}

void C3DUITreeControl::RebuildVisibleList() {
  // Kept as a node rather than a row, since the row numbers are about to change.
  Node* remembered = GetSelectedNode();
  SelectRow(-1);
  for (Node* node : m_Visible) node->row = -1;
  m_Visible.clear();
  m_Widest = 0.0f;
  if (m_Root != nullptr) {
    // Walks the tree with a stack in place of recursion. Children are pushed last to first so that
    // the first is popped next. With A open over a1 and a2, followed by B, the list becomes A, a1,
    // a2, B with rows 0 to 3.
    m_Stack.clear();
    m_Stack.push_back(m_Root.get());
    while (!m_Stack.empty()) {
      Node* node = m_Stack.back();
      m_Stack.pop_back();
      if (node != m_Root.get()) {
        node->row = GetNumVisible();
        m_Visible.push_back(node);
        const float width = node->label != nullptr ? node->label->GetWidth() : 0.0f;
        // The label's width is in units of the line height, so it is scaled before the indent is
        // added.
        m_Widest = std::max(m_Widest, float(node->Depth()) * m_Indent + m_LineHeight * width);
      }
      if (node->expanded)
        for (size_t i = node->children.size(); i-- > 0;) m_Stack.push_back(node->children[i].get());
    }
  }
  // The selection stays on its node, or moves up to the nearest ancestor
  // still listed.
  Node* again = remembered;
  while (again != nullptr && again->row < 0) again = again->parent;
  // The climb ends in null past the root, whose row is -1, and then nothing is selected.
  if (again != nullptr) SelectRow(again->row);
  UpdatePositions();
}

void C3DUITreeControl::UpdatePositions() {
  const int last = std::min(GetNumVisible() - 1, m_FirstRow + m_Rows - 1);
  for (int index = m_FirstRow, k = 0; index <= last; ++index, ++k) {
    Node* node = m_Visible[size_t(index)];
    if (node->label == nullptr) continue;
    node->label->SetOffset(C3DVector(m_Box[3], m_Box[1] + float(node->Depth()) * m_Indent - m_HorizontalScroll,
                                     m_Box[5] - float(k) * m_LineHeight));
  }
}

bool C3DUITreeControl::BoxToWorld(COrientation& out) const {
  return UIJointWorldFrame(m_Node, m_JointTransform, out);
}

bool C3DUITreeControl::HitTest(int32_t x, int32_t y) {
  RayInfo ray;
  COrientation frame;
  bool hit = false;
  if (m_HasBox && m_Parent != nullptr && m_Parent->BuildPickRay(x, y, ray) && BoxToWorld(frame)) {
    hit = PickJointBoxFace(frame, m_Box, ray);
    // When no ray could be cast, the last hit stays and row and column are worked out from it
    // again, so callers go by the result first.
    m_LastHit = ray.hit;
  }
  // A row on screen, not a list index: 10 rows and v = 0.37 give row 3. GetVisibleNode adds the
  // first row.
  m_HitRow = static_cast<int>(float(m_Rows) * m_LastHit.v);
  // The scroll is added back, so columns count from the unscrolled left edge. With a width of 4, u
  // = 0.3, no scroll and an indent of 0.5 the column is 2.
  m_HitColumn = m_Indent > 0.0f ? static_cast<int>((m_LastHit.u * m_BoxWidth + m_HorizontalScroll) / m_Indent) : -1;
  return hit;
}

int C3DUITreeControl::GetRowPieces(const Node* node, Piece* out, int most) const {
  int count = 0;
  // Pieces past the caller's limit are dropped. Ancestors are added nearest first, so the
  // outermost lines are the ones lost.
  const auto add = [&](int kind, int column) {
    if (count < most) out[count++] = Piece{kind, column};
  };
  const Node* root = m_Root.get();
  if (node == nullptr || root == nullptr) return 0;
  const int column = node->Depth() - 1;
  const bool single = root->children.size() == 1;
  // A lone top-level node has nothing to connect to. Of A, B and C at top level, A gets kind 2, B
  // kind 4 and C kind 5; on deeper levels a first child counts as a middle or last one.
  if (!single || node != root->children.front().get()) {
    int kind = 4;
    if (!single && node == root->children.front().get()) {
      kind = 2;
    } else if (IsLastChild(node)) {
      kind = 5;
    }
    add(kind, column);
  }
  // Added after the connector of the same column, so the box is drawn later.
  if (!node->children.empty()) add(node->expanded ? 0 : 1, column);
  int level = column - 1;
  // An ancestor's line goes on past this row only if a sibling follows it; below a last child its
  // column stays empty. For a node at depth 3 the parent is level 1 and the grandparent level 0.
  for (const Node* up = node->parent; up != nullptr && up != root; up = up->parent, --level)
    if (!IsLastChild(up)) add(3, level);
  return count;
}

void C3DUITreeControl::Render(CRenderContext* context) {
  const UI3DHooks& hooks = GetUI3DHooks();
  CMeshInstance* screen =
      m_Carrier != nullptr && hooks.carrierMesh != nullptr ? hooks.carrierMesh(m_Carrier) : m_Node;
  if (m_State == kStateHidden || m_Visible.empty() || context == nullptr) return;
  if (screen != nullptr && hooks.nodeShown != nullptr && !hooks.nodeShown(screen)) return;
  COrientation frame;
  const bool framed = BoxToWorld(frame);
  // Half extents, because the pieces are placed by the centre of their cell.
  const C3DVector along = frame.rows[2] * (0.5f * m_LineHeight), across = frame.rows[1] * (0.5f * m_Indent);
  constexpr int kMostPieces = 64;
  Piece pieces[kMostPieces];
  for (int r = 0; r < m_Rows; ++r) {
    Node* node = GetVisibleNode(r);
    if (node == nullptr) break;
    if (node->label != nullptr) node->label->Render(context);
    // Labels do not need the frame or the texture, so the text still shows without the link lines.
    if (!framed || m_LinkTexture == nullptr) continue;
    const int count = GetRowPieces(node, pieces, kMostPieces);
    for (int p = 0; p < count; ++p) {
      const Piece& piece = pieces[p];
      // A cell that starts left of the box is left out whole: with an indent of 0.5 and a scroll
      // of 0.6, columns 0 and 1 are skipped and column 2 is drawn.
      if (float(piece.column) * m_Indent < m_HorizontalScroll) continue;
      const bool box = piece.kind <= 1;
      // Expand boxes stand half an indent out from the face, clear of the connector in the same
      // cell.
      const C3DVector centre(m_Box[3] + (box ? 0.5f * m_Indent : 0.0f),
                             m_Box[1] + (float(piece.column) + 0.5f) * m_Indent - m_HorizontalScroll,
                             m_Box[5] - (float(r) + 0.5f) * m_LineHeight);
      const float* uv = kPieceCorners[piece.kind];
      context->DrawBeam3D(frame.TransformPoint(centre), along, across, m_LinkTexture, 0xFFFFFFFFu, uv[0], uv[1],
                          uv[2], uv[3]);
    }
  }
}
