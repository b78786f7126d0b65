#pragma once
// Script and predicate kinds for the AI tests: a script that records what is
// done to it and finishes after a set number of updates, and a predicate
// whose value is its "Number" parameter. With them a world whose AI manager
// has both registered.

#include <memory>
#include <string>
#include <vector>

#include "core/params/NumberParamDef.h"
#include "core/params/ParamManager.h"
#include "framework/body/AIActionScript.h"
#include "framework/world/GameWorld.h"
#include "units/AIManager.h"

namespace vntest {

// Its parameter value is a Number: the updates after which it finishes
// (0: the first update finishes it).
class CountingScript : public CAIActionScript {
 public:
  explicit CountingScript(std::vector<std::string>* journal) : m_Journal(journal) {}
  ~CountingScript() override { Log("delete"); }
  bool Update(float) override {
    Log("update");
    return m_Updates++ >= m_Limit;
  }
  std::unique_ptr<CAIActionScript> Create() override {
    auto script = std::make_unique<CountingScript>(m_Journal);
    script->m_Id = ++m_Made;
    return script;
  }
  const char* GetName() const override { return "Count"; }
  CParamDef* GetParamDef() override { return FindParamType("Number"); }
  void SetParams(void* value) override {
    if (value != nullptr) m_Limit = static_cast<int>(CNumberParamDef::Get(value));
  }
  void Start(CAIBaseInterface* owner) override {
    CAIActionScript::Start(owner);
    Log("start");
  }
  void Stop() override { Log("stop"); }

  int m_Id = 0;
  int m_Limit = 0;
  int m_Updates = 0;

 private:
  void Log(const char* what) {
    if (m_Journal != nullptr && m_Id != 0)
      m_Journal->push_back(std::string(what) + " " + std::to_string(m_Id));
  }
  std::vector<std::string>* m_Journal;
  int m_Made = 0;
};

class ValuePredicate : public CAIPredicate {
 public:
  const char* GetName() const override { return "Value"; }
  float Evaluate(void*, void* value) override {
    ++m_Evaluations;
    return value != nullptr ? CNumberParamDef::Get(value) : 0.0f;
  }
  CParamDef* GetParamDef() override { return FindParamType("Number"); }
  int m_Evaluations = 0;
};

// The framework's world with the units' AI manager, as the game's world
// makes it (the manager is made on the first tick).
class CAIGameWorld : public CGameWorld {
 public:
  explicit CAIGameWorld(bool headless = true) : CGameWorld(nullptr, nullptr, nullptr, headless) {}
  std::unique_ptr<CAIManagerInterface> CreateAIManager() override { return std::make_unique<CAIManager>(); }
  CAIManager* AI() const { return static_cast<CAIManager*>(GetAIManager()); }
};

// A world with its AI manager made, plus "Count" and "Value".
struct AIWorld {
  AIWorld() : world(std::make_unique<CAIGameWorld>()) {
    world->Tick(0.0f);
    ai = world->AI();
    auto predicate = std::make_unique<ValuePredicate>();
    value = predicate.get();
    valueKind = ai->RegisterPredicateType(std::move(predicate));
    countKind = ai->RegisterScriptType(std::make_unique<CountingScript>(&journal));
  }
  CParamManager* Params() { return world->GetParamManager(); }

  std::vector<std::string> journal;
  std::unique_ptr<CAIGameWorld> world;
  CAIManager* ai = nullptr;
  ValuePredicate* value = nullptr;
  int32_t valueKind = -1;
  int32_t countKind = -1;
};

}  // namespace vntest
