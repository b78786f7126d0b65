#pragma once
// Small objects, layers and worlds that record what the world does to them.

#include <memory>
#include <string>
#include <vector>

#include "framework/input/UIInputEvent.h"
#include "framework/level/GameLevel.h"
#include "framework/world/GameActionLayer.h"
#include "framework/world/GameWorld.h"

namespace vntest {

// A shared journal of what happened, in order.
struct Journal {
  std::vector<std::string> lines;
  void Add(const std::string& line) { lines.push_back(line); }
  // Whole lines are compared, so "tick a" does not match "tick ab". Order and repeats have to be
  // checked on the lines themselves.
  bool Has(const std::string& line) const {
    for (const auto& l : lines) {
      if (l == line) return true;
    }
    return false;
  }
};

class TrackedObject : public CGameObject {
 public:
  // The flags replace whatever the base constructor left in m_Flags. A null journal is allowed
  // here and makes the object silent.
  TrackedObject(Journal* journal, std::string name, uint32_t flags)
      : m_Journal(journal), m_Name(std::move(name)) {
    m_Flags = flags;
  }
  ~TrackedObject() override {
    if (m_Journal != nullptr) m_Journal->Add("delete " + m_Name);
  }
  void OnAddToWorld(bool active) override {
    if (m_Journal != nullptr) m_Journal->Add(std::string(active ? "add active " : "add inactive ") + m_Name);
  }
  // The line is written before the answer is given, so a refused message is recorded too. Kind 7
  // sent to "made" gives "message made kind 7".
  bool HandleMessage(ObjectId, const ObjectMessage* message) override {
    if (m_Journal != nullptr)
      m_Journal->Add("message " + m_Name + " kind " + std::to_string(message->m_Kind));
    return m_Accept;
  }
  void Tick(float) override {
    if (m_Journal != nullptr) m_Journal->Add("tick " + m_Name);
  }
  const char* GetName() override { return m_Name.c_str(); }

  bool m_Accept = true;

 private:
  Journal* m_Journal;
  std::string m_Name;
};

class TrackedLayer : public CGameActionLayer {
 public:
  TrackedLayer(Journal* journal, std::string name) : m_Journal(journal), m_Name(std::move(name)) {}
  ~TrackedLayer() override {
    if (m_Journal != nullptr) m_Journal->Add("delete " + m_Name);
  }
  bool CapturesInput() override { return m_Captures; }
  bool BlocksLowerLayers() override { return m_Blocks; }
  // Only the control number is kept, so an event from Release(5) shows up here as -5.
  void HandleInput(UIInputEvent& event) override { m_Received.push_back(event.control); }
  void Tick(float) override {
    ++m_Ticks;
    if (m_Journal != nullptr) m_Journal->Add("tick " + m_Name);
  }
  void Render(CRenderContext*, CSurfaceLock**) override {
    if (m_Journal != nullptr) m_Journal->Add("render " + m_Name);
  }
  const char* GetName() override { return m_Name.c_str(); }

  bool m_Captures = false;
  bool m_Blocks = false;
  int m_Ticks = 0;
  std::vector<int32_t> m_Received;

 private:
  Journal* m_Journal;
  std::string m_Name;
};

class TrackedLevel : public CGameLevel {
 public:
  // Unlike the objects and layers, a level needs a real journal, since it is used without a null
  // check.
  TrackedLevel(Journal* journal, int number) : m_Journal(journal), m_Number(number) {
    m_Journal->Add("make level " + std::to_string(number));
  }
  ~TrackedLevel() override { m_Journal->Add("delete level " + std::to_string(m_Number)); }
  // Recording comes before the base class opens anything, so a failed open still leaves its line.
  bool Open(const LevelSource& source, bool show) override {
    m_Journal->Add("load level " + std::to_string(m_Number) + " " + source.path);
    return CGameLevel::Open(source, show);
  }

 private:
  Journal* m_Journal;
  int m_Number;
};

// A world whose factory makes recorded levels and, for class 99, recorded
// objects that live in the world's table.
// An AI manager that counts what the world asks of it.
class CountingAIManager : public CAIManagerInterface {
 public:
  void Tick(float) override { ++m_Ticks; }
  void ClearScripts() override { ++m_ScriptClears; }
  void ClearPaths() override { ++m_PathClears; }
  void RenderDebug(CRenderContext*) override { ++m_DebugDraws; }
  void LoadScriptFile(const char*) override { ++m_ScriptLoads; }
  int m_Ticks = 0;
  int m_ScriptLoads = 0;
  int m_ScriptClears = 0;
  int m_PathClears = 0;
  int m_DebugDraws = 0;
};

class TestWorld : public CGameWorld {
 public:
  std::unique_ptr<CAIManagerInterface> CreateAIManager() override { return std::make_unique<CountingAIManager>(); }
  // The cast holds only because CreateAIManager above makes a CountingAIManager.
  CountingAIManager* AI() const { return static_cast<CountingAIManager*>(GetAIManager()); }
  explicit TestWorld(Journal* journal) : CGameWorld(nullptr, nullptr, nullptr, true), m_Journal(journal) {}
  CGameObject* CreateObjectByType(uint32_t classId) override {
    // Numbers start at 1 in each world, so a second world on the same journal repeats them.
    if (classId == kClassLevel) return new TrackedLevel(m_Journal, ++m_Levels);
    if (classId == 99) {
      auto* object = new TrackedObject(m_Journal, "made", ObjectFlags::Networked | ObjectFlags::InWorldTable);
      // The answer is copied at creation; changing m_AcceptCreated later affects only objects made
      // afterwards.
      object->m_Accept = m_AcceptCreated;
      return object;
    }
    return CGameWorld::CreateObjectByType(classId);
  }
  bool m_AcceptCreated = true;

 private:
  Journal* m_Journal;
  int m_Levels = 0;
};

inline UIInputEvent Press(int control) {
  UIInputEvent event;
  event.control = control;
  return event;
}

// A release carries both signs of being one: Release(5) has control -5 and the release flag.
inline UIInputEvent Release(int control) {
  UIInputEvent event;
  event.control = -control;
  event.flags = kInputRelease;
  return event;
}

}  // namespace vntest
