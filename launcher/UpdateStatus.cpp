/*
 * Holds each value twice: the setters fill a pending copy under the lock, Apply moves it to the
 * shown copy, and the getters read that one without locking, so they belong on the thread that
 * calls Apply.
 */
#include "launcher/UpdateStatus.h"

void CUpdateStatus::AppendText(const std::string& text) {
  std::lock_guard<std::mutex> hold(m_Lock);
  m_PendingText += text;
}

void CUpdateStatus::SetRange(int range) {
  std::lock_guard<std::mutex> hold(m_Lock);
  // Clamped because -1 tells Apply that nothing was posted. The position restarts as well, so a
  // new file's bar begins empty.
  m_PendingRange = range < 0 ? 0 : range;
  m_PendingPosition = 0;
}

void CUpdateStatus::SetPosition(int position) {
  std::lock_guard<std::mutex> hold(m_Lock);
  m_PendingPosition = position < 0 ? 0 : position;
}

void CUpdateStatus::EnableOk() {
  std::lock_guard<std::mutex> hold(m_Lock);
  m_PendingOk = true;
}

bool CUpdateStatus::Apply() {
  std::lock_guard<std::mutex> hold(m_Lock);
  bool changed = false;
  if (!m_PendingText.empty()) {
    m_Text += m_PendingText;
    m_PendingText.clear();
    changed = true;
  }
  if (m_PendingRange >= 0) {
    m_Range = m_PendingRange;
    m_PendingRange = -1;
    changed = true;
  }
  if (m_PendingPosition >= 0) {
    m_Position = m_PendingPosition;
    m_PendingPosition = -1;
    changed = true;
  }
  if (m_PendingOk && !m_OkEnabled) {
    m_OkEnabled = true;
    changed = true;
  }
  return changed;
}

bool CUpdateStatus::PressOk() {
  if (!m_OkEnabled || !m_Open) return false;
  m_Open = false;
  return true;
}
