/*
 * Runs one owned script at a time and settles when a replaced one may be destroyed. Tick notes the
 * running script, so that a SetActionScript call made from inside Update can park it in m_Retired.
 */
#include "framework/body/AIBaseInterface.h"

#include "framework/body/AIActionScript.h"

CAIBaseInterface::CAIBaseInterface(const char* name) : m_AIName(name != nullptr ? name : "NoNameDude") {}

CAIBaseInterface::~CAIBaseInterface() = default;

std::unique_ptr<CAIActionScript> CAIBaseInterface::SetActionScript(std::unique_ptr<CAIActionScript> script,
                                                                   bool deleteOld) {
  std::unique_ptr<CAIActionScript> old = std::move(m_ActionScript);
  if (deleteOld && old != nullptr) {
    // Deleting the script whose Update is running would pull its object
    // out from under it: it is kept until that Update returns.
    if (old.get() == m_Running) {
      m_Retired = std::move(old);
    } else {
      DisposeActionScript(std::move(old));
    }
  }
  m_ActionScript = std::move(script);
  // The new script is already current here, so its Start sees itself through GetActionScript.
  if (m_ActionScript != nullptr) m_ActionScript->Start(this);
  // Null unless deleteOld was false and there was a script.
  return old;
}

void CAIBaseInterface::Tick(float seconds) {
  if (m_ActionScript == nullptr) return;
  m_Running = m_ActionScript.get();
  bool finished = m_Running->Update(seconds);
  m_Running = nullptr;
  if (finished) SetActionScript(nullptr, true);
  // Safe only now that Update has returned.
  if (m_Retired != nullptr) DisposeActionScript(std::move(m_Retired));
}

void CAIBaseInterface::DisposeActionScript(std::unique_ptr<CAIActionScript> script) {
  script.reset();
}
