#pragma once
// The AI side of a body (and of the challenge logic): its one current
// action script, which it owns, runs once a tick and deletes when it has
// finished or is replaced.

#include <memory>
#include <string>

class CAIActionScript;

class CAIBaseInterface {
 public:
  explicit CAIBaseInterface(const char* name = nullptr);
  virtual ~CAIBaseInterface();
  CAIBaseInterface(const CAIBaseInterface&) = delete;
  CAIBaseInterface& operator=(const CAIBaseInterface&) = delete;

  // Makes the script current and starts it with this interface (a null
  // script leaves the interface idle). With deleteOld the current script is
  // deleted without Stop; otherwise it is handed back to the caller.
  std::unique_ptr<CAIActionScript> SetActionScript(std::unique_ptr<CAIActionScript> script,
                                                   bool deleteOld = true);
  // Updates the current script; one that has finished is deleted and the
  // interface becomes idle (the owner decides what runs next).
  void Tick(float seconds);
  CAIActionScript* GetActionScript() const { return m_ActionScript.get(); }
  const std::string& GetAIName() const { return m_AIName; }
  void SetAIName(const char* name) { m_AIName = name != nullptr ? name : ""; }

 protected:
  // Deletes a script the interface is done with (replaced with deleteOld, or
  // finished). An owner may keep it instead, to start it again later.
  virtual void DisposeActionScript(std::unique_ptr<CAIActionScript> script);

 private:
  std::unique_ptr<CAIActionScript> m_ActionScript;
  // A script that was replaced (and so deleted) from inside its own Update
  // lives until that Update has returned.
  CAIActionScript* m_Running = nullptr;
  std::unique_ptr<CAIActionScript> m_Retired;
  std::string m_AIName;
};
