#pragma once
// The AI side of a body: its one current action script. Action scripts have
// no update of their own yet, so the tick runs nothing until they do; the
// interface owns its script and deletes it with itself.

class CAIActionScript;

class CAIBaseInterface {
 public:
  CAIBaseInterface() = default;
  virtual ~CAIBaseInterface();
  CAIBaseInterface(const CAIBaseInterface&) = delete;
  CAIBaseInterface& operator=(const CAIBaseInterface&) = delete;

  void Tick(float seconds);
  CAIActionScript* GetActionScript() const { return m_ActionScript; }

 protected:
  CAIActionScript* m_ActionScript = nullptr;
};
