#pragma once
// A tree of labelled nodes in the box of a screen mesh's joint: one row per
// node whose ancestors are all expanded, connector lines and expand boxes
// drawn from the link texture, the selected row in the highlight colour, and
// rows scrolled up and sideways by their owner (the scroll tree control).

#include <cstdint>
#include <memory>
#include <vector>

#include "core/math/Intersection.h"
#include "core/math/Orientation.h"
#include "core/ui3d/3DUIElement.h"
#include "core/ui3d/UITextLine.h"

class CTexture;

class C3DUITreeControl : public C3DUIElement {
 public:
  struct Node {
    Node* parent = nullptr;
    std::vector<std::unique_ptr<Node>> children;
    int row = -1;
    bool expanded = false;
    uint32_t value = 0;
    std::unique_ptr<CUITextLine> label;

    // The number of ancestors (a child of the root has depth 1).
    int Depth() const;
    // The child's place among the children; -1 when it is not one.
    int IndexOf(const Node* child) const;
  };

  C3DUITreeControl();
  ~C3DUITreeControl() override;

  const char* GetTypeName() const override { return "Tree Control"; }
  // "bold", "italic", "Type_Face", "num_lines", "color", "highlight_color",
  // "shadow", "shadow_color"; the box of a box joint and the link texture.
  void ReadProperties(const char* properties, int32_t jointIndex) override;
  bool IsSelected() const override { return m_State == kStateSelected; }
  // The box's front face against the pick ray; the cell under it is kept.
  bool HitTest(int32_t x, int32_t y) override;
  void Render(CRenderContext* context) override;
  void SetState(int state) override;
  void HandleInput(UIInputEvent*) override {}
  void Animate(float) override {}

  Node* AddItem(Node* parent, const char* text, uint32_t value, int position);
  void RemoveItem(Node* node);
  void Clear();
  void SetItemText(Node* node, const char* text);
  void SetItemValue(Node* node, uint32_t value) { node->value = value; }
  void SetExpanded(Node* node, bool expanded);
  // Counted from the first row; null beyond the list.
  Node* GetVisibleNode(int row) const;
  void SelectRow(int row);
  void SetFirstRow(int row);
  // A fraction of how far the widest row overflows the box.
  void SetHorizontalScroll(float fraction);

  Node* GetRoot() const { return m_Root.get(); }
  int GetSelectedRow() const { return m_SelectedRow; }
  // The node in the selected row; null for none.
  Node* GetSelectedNode() const;
  int GetNumVisible() const { return static_cast<int>(m_Visible.size()); }
  // In the visible list, not counted from the first row.
  Node* GetListedNode(int index) const;
  int GetFirstRow() const { return m_FirstRow; }
  int GetRows() const { return m_Rows; }
  int GetHitRow() const { return m_HitRow; }
  int GetHitColumn() const { return m_HitColumn; }
  float GetHorizontalScrollAmount() const { return m_HorizontalScroll; }
  float GetWidest() const { return m_Widest; }
  float GetIndent() const { return m_Indent; }
  float GetLineHeight() const { return m_LineHeight; }
  CTexture* GetLinkTexture() const { return m_LinkTexture; }
  // The pieces of a row's link art, as Render draws them: kind and column.
  struct Piece {
    int kind;
    int column;
  };
  // Fills out with the row's pieces (at most depth + 1 of them); the count.
  int GetRowPieces(const Node* node, Piece* out, int most) const;

 private:
  void SetNodeOrigin(Node* node);
  void RebuildVisibleList();
  void UpdatePositions();
  void DeleteNode(Node* node);
  void SetLabelColour(Node* node, bool highlighted);
  bool BoxToWorld(COrientation& out) const;

  CTexture* m_LinkTexture = nullptr;
  float m_Box[6] = {};
  bool m_HasBox = false;
  COrientation m_JointTransform;
  int32_t m_JointIndex = -1;
  CIntersectionHit m_LastHit;
  int m_HitRow = -1;
  int m_HitColumn = -1;
  float m_Color[4] = {1, 1, 1, 1};
  float m_Highlight[4] = {1, 1, 1, 1};
  int m_SelectedRow = -1;
  std::unique_ptr<Node> m_Root;
  std::vector<Node*> m_Visible;
  // The walk's stack, kept so that rebuilding the list allocates nothing
  // once it has grown.
  std::vector<Node*> m_Stack;
  std::unique_ptr<CUITextLine> m_Template;
  float m_Indent = 0.0f;
  float m_LineHeight = 0.0f;
  int m_Rows = 1;
  int m_FirstRow = 0;
  float m_HorizontalScroll = 0.0f;
  float m_Widest = 0.0f;
  float m_BoxWidth = 0.0f;
};
