#pragma once
// What the update's status dialog shows: the status text, the progress bar's
// range and position and whether OK may be pressed. The update thread posts
// changes; the window thread applies them at each step and draws the result,
// so the thread never touches a window. Posted positions replace one another
// (only the latest matters), texts are kept in order.

#include <mutex>
#include <string>

class CUpdateStatus {
 public:
  // Update thread.
  void AppendText(const std::string& text);
  void SetRange(int range);
  void SetPosition(int position);
  void EnableOk();

  // Window thread: takes what was posted since the last call; true when
  // anything changed.
  bool Apply();
  const std::string& GetText() const { return m_Text; }
  int GetRange() const { return m_Range; }
  int GetPosition() const { return m_Position; }
  bool IsOkEnabled() const { return m_OkEnabled; }

  // The dialog stays until OK is pressed.
  bool IsOpen() const { return m_Open; }
  // Pressing OK: only once it is enabled.
  bool PressOk();

 private:
  std::mutex m_Lock;
  std::string m_PendingText;
  int m_PendingRange = -1;
  int m_PendingPosition = -1;
  bool m_PendingOk = false;

  std::string m_Text;
  int m_Range = 100;
  int m_Position = 0;
  bool m_OkEnabled = false;
  bool m_Open = true;
};
