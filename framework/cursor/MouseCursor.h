#pragma once
// The software mouse cursor. Its art and drawing come with the cursor issue;
// so far it remembers whether it is shown.

#include <string>

class CRenderContext;
struct CSurfaceLock;

class CMouseCursor {
 public:
  CMouseCursor(const char* artSetFile, bool useCursor);
  ~CMouseCursor() = default;
  void Setup(int mode) { m_Mode = mode; }
  void SetShape(int frame) { m_Frame = frame; }
  void Show(bool show) { m_Shown = show; }
  bool IsActive() const { return m_Shown; }
  void Update() {}
  void Draw(CRenderContext*, bool, CSurfaceLock*) {}

 private:
  std::string m_File;
  bool m_UseCursor = true;
  bool m_Shown = false;
  int m_Mode = 0;
  int m_Frame = 0;
};
