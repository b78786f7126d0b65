// The AI manager: registry, action lists, priority lists, the sorted
// response vector, spawn checks and path names.

#include <gtest/gtest.h>

#include <string>

#include "AITestKinds.h"
#include "TestSupport.h"
#include "core/params/VectorParamDef.h"
#include "units/3DPath.h"
#include "framework/body/AIBaseInterface.h"
#include "units/ActionList.h"

using namespace vntest;

namespace {

// Reads script and response parameters from text through the world's parameter manager, has the AI
// manager build scripts from them, and compares what happened with the journal that the counting
// scripts write. Read remembers each value together with its def in m_Owned, and TearDown releases
// them while m_AI, whose parameter manager supplied the defs, is still alive. Scripts and owners
// are locals of the test bodies, so they are gone before TearDown frees the parameter blocks they
// were given. Script kinds are found by name and then used as an index into the manager's
// registry.
class AIManagerTest : public ::testing::Test {
 protected:
  CParamDef* Find(const char* name) { return m_AI.Params()->Find(name); }
  // Reads a value of a registered type from its text; freed with the fixture.
  void* Read(const char* type, const std::string& text) {
    CParamDef* def = Find(type);
    // The reader wants a whole assignment, so the type name also serves as the parameter name:
    // Read("ScriptVector", "{ NumElements = 0 }") parses "ScriptVector = { NumElements = 0 }".
    void* value = m_AI.Params()->ReadParamText(def, (std::string(type) + " = " + text).c_str(), false);
    m_Owned.emplace_back(def, value);
    return value;
  }
  void TearDown() override {
    for (auto& [def, value] : m_Owned) def->ReleaseParamValue(&value);
  }
  std::unique_ptr<CAIActionScript> Make(const char* kind, void* params) {
    // The value stays in m_Owned, so a script made here must not be kept beyond the test body.
    return m_AI.ai->CreateScript(ScriptRef{m_AI.ai->FindScriptType(kind), params});
  }

  AIWorld m_AI;
  std::vector<std::pair<CParamDef*, void*>> m_Owned;
};

TEST_F(AIManagerTest, RegistryKeepsTheFirstOfANameInAnyCase) {
  CAIManager* ai = m_AI.ai;
  const char* predicates[] = {"Never", "Always", "Not", "Any", "All"};
  // The index is the kind number that references store, so the order of registration matters:
  // "Always" is kind 1, the value a new response's condition is checked for further down.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(ai->FindPredicateType(predicates[i]), i);
  EXPECT_EQ(ai->FindScriptType("List of Actions"), 0);
  EXPECT_EQ(ai->FindScriptType("prioritized list of triggered actions"), 1);
  EXPECT_EQ(ai->FindPredicateType("Sometimes"), -1);

  // Differs from the registered list in case alone, so registering it must give back the existing
  // index 0 and leave the count as it was.
  struct Shouting : CActionList {
    const char* GetName() const override { return "LIST OF ACTIONS"; }
  };
  int before = ai->GetNumScriptTypes();
  EXPECT_EQ(ai->RegisterScriptType(std::make_unique<Shouting>()), 0);
  EXPECT_EQ(ai->GetNumScriptTypes(), before);
  EXPECT_EQ(ai->FindScriptType("LIST OF ACTIONS"), 0);
  EXPECT_EQ(ai->RegisterScriptType(nullptr), -1);

  // The registered parameter types reach the parameter reader.
  EXPECT_EQ(ai->GetScriptType(0)->GetRegisteredDef(), Find("ScriptVector"));
  EXPECT_EQ(ai->GetScriptType(1)->GetRegisteredDef(), Find("EventResponseVector"));
  // Kind numbers beyond either end of the registry give no script instead of reading outside it.
  EXPECT_EQ(ai->CreateScript(ScriptRef{99, nullptr}), nullptr);
  EXPECT_EQ(ai->CreateScript(ScriptRef{-1, nullptr}), nullptr);
}

TEST_F(AIManagerTest, AListRunsItsScriptsInOrderAndManyFinishInOneTick) {
  // The outer value is a reference whose data is itself a ScriptVector. Elem2 names an
  // unregistered kind but still takes up a slot, which is why the count below is 4 and not 3.
  void* list = Read("Script",
                    "{ type = \"List of Actions\" data = { NumElements = 4 "
                    "Elem0 = { type = \"Count\" data = 0 } Elem1 = { type = \"Count\" data = 0 } "
                    "Elem2 = { type = \"Nothing Known\" } Elem3 = { type = \"Count\" data = 0 } } }");
  ASSERT_NE(list, nullptr);
  ParamReferenceValue ref = CReferenceParamDef::Get(list);
  ASSERT_EQ(ref.m_Kind, 0);
  ASSERT_EQ(CVectorParamDef::GetCount(ref.m_Data), 4u);

  CAIBaseInterface owner;
  owner.SetActionScript(m_AI.ai->CreateScript(ref));
  // With a limit of 0 a counting script's first update returns 0 >= 0, so it finishes at once. The
  // list therefore gets through all its children in this tick, finishes too, and the owner lets it
  // go.
  owner.Tick(0.1f);
  EXPECT_EQ(owner.GetActionScript(), nullptr);
  // The unknown element is skipped.
  EXPECT_EQ(m_AI.journal, (std::vector<std::string>{"start 1", "update 1", "delete 1", "start 2", "update 2",
                                                    "delete 2", "start 3", "update 3", "delete 3"}));

  // An empty list finishes on its first update; a waiting child holds it.
  void* empty = Read("ScriptVector", "{ NumElements = 0 }");
  auto script = Make("List of Actions", empty);
  script->Start(&owner);
  EXPECT_TRUE(script->Update(0.1f));
  // Update compares the old count with the limit: 0 >= 2 and 1 >= 2 fail, 2 >= 2 holds, so the
  // child and with it the list finish on the third update.
  void* waiting = Read("ScriptVector", "{ NumElements = 1 Elem0 = { type = \"Count\" data = 2 } }");
  script = Make("list of actions", waiting);
  script->Start(&owner);
  EXPECT_FALSE(script->Update(0.1f));
  EXPECT_FALSE(script->Update(0.1f));
  EXPECT_TRUE(script->Update(0.1f));
}

TEST_F(AIManagerTest, APriorityListResumesContinuousResponsesAndRecreatesOthers) {
  // Two responses over "Value" conditions whose numbers the test changes.
  for (bool continuous : {true, false}) {
    m_AI.journal.clear();
    // Elem1 gives no Priority and gets the default of 1, so Elem0 with 2 is tried first. A limit
    // of 100 keeps both counting scripts from finishing, so each switch below comes from the
    // conditions.
    std::string text =
        std::string("{ NumElements = 2 ") +
        "Elem0 = { Condition = { type = \"Value\" data = 1 } Action = { type = \"Count\" data = 100 } "
        "Priority = 2 Continuous = " +
        (continuous ? "true" : "false") +
        " } "
        "Elem1 = { Condition = { type = \"Always\" } Action = { type = \"Count\" data = 100 } } }";
    void* responses = Read("EventResponseVector", text);
    ASSERT_NE(responses, nullptr);
    ASSERT_EQ(CVectorParamDef::GetCount(responses), 2u);
    auto* first = reinterpret_cast<EventResponseRecord*>(CVectorParamDef::GetElements(responses));
    // This points at the Number that ValuePredicate::Evaluate reads at each call, so writing to it
    // switches the first condition between ticks without building anything anew.
    void* condition = LoadBlock<PredicateRef>(&first->Condition).m_Data;

    CAIBaseInterface owner;
    auto script = Make("Prioritized List of Triggered Actions", responses);
    // The raw pointer is taken before ownership moves to the owner, and holds until the owner's
    // script is replaced at the end of the round.
    auto* list = static_cast<CPriorityList*>(script.get());
    owner.SetActionScript(std::move(script));
    owner.Tick(0.1f);
    EXPECT_EQ(list->GetCurrent(), 0u);
    CNumberParamDef::Set(condition, 0.0f);  // the first stops passing
    // The second response takes over. A continuous first script is only stopped and kept ("stop
    // 1"), while one that is not continuous is destroyed ("delete 3").
    owner.Tick(0.1f);
    EXPECT_EQ(list->GetCurrent(), 1u);
    CNumberParamDef::Set(condition, 1.0f);
    // The kept script goes on with a bare "update 1" and no second start; the destroyed one is
    // replaced by a new script, "start 5". The second response is not continuous, so its script is
    // deleted in both rounds.
    owner.Tick(0.1f);
    EXPECT_EQ(list->GetCurrent(), 0u);
    std::vector<std::string> expected =
        continuous ? std::vector<std::string>{"start 1",  "update 1", "stop 1",  "start 2",
                                              "update 2", "delete 2", "update 1"}
                   // (the ids go on counting from the first round's two scripts)
                   : std::vector<std::string>{"start 3",  "update 3", "delete 3", "start 4",
                                              "update 4", "delete 4", "start 5",  "update 5"};
    EXPECT_EQ(m_AI.journal, expected) << continuous;
    // Any deletes this causes come after the comparison, so the expected journal does not hold
    // them.
    owner.SetActionScript(nullptr);
  }
}

TEST_F(AIManagerTest, APriorityListWithNothingToRunOrAnUnmakeableActionRunsNothing) {
  void* responses =
      Read("EventResponseVector",
           "{ NumElements = 2 Elem0 = { Condition = { type = \"Never\" } Action = { type = \"Count\" } } "
           "Elem1 = { Condition = { type = \"Always\" } Action = { type = \"NULL\" } } }");
  CAIBaseInterface owner;
  auto script = Make("Prioritized List of Triggered Actions", responses);
  auto* list = static_cast<CPriorityList*>(script.get());
  owner.SetActionScript(std::move(script));
  for (int i = 0; i < 3; ++i) owner.Tick(0.1f);
  // The choice follows the condition alone: response 1 is current although its "NULL" action
  // yields no child to run.
  EXPECT_EQ(list->GetCurrent(), 1u);
  EXPECT_EQ(list->GetChild(1), nullptr);
  EXPECT_EQ(owner.GetActionScript(), list);  // never finishes by itself
  EXPECT_TRUE(m_AI.journal.empty());
}

TEST_F(AIManagerTest, ResponsesAreWrittenHighestPriorityFirst) {
  void* responses = Read("EventResponseVector",
                         "{ NumElements = 3 Elem0 = { Priority = 1 } Elem1 = { Priority = 3 } "
                         "Elem2 = { Priority = 2 } }");
  std::string out;
  Find("EventResponseVector")->WriteText(responses, out, 0);
  size_t three = out.find("Priority = 3");
  size_t two = out.find("Priority = 2");
  size_t one = out.find("Priority = 1");
  // npos is the largest size_t, so once this text is found, three < two < one also proves that the
  // other two were found.
  ASSERT_NE(one, std::string::npos);
  EXPECT_LT(three, two);
  EXPECT_LT(two, one);

  // A new response: priority 1, not continuous, the condition "Always".
  void* fresh = Find("EventResponse")->NewParamValue();
  EventResponseRecord record = LoadBlock<EventResponseRecord>(fresh);
  EXPECT_EQ(record.Priority, 1.0f);
  EXPECT_EQ(record.Continuous, 0);
  EXPECT_EQ(record.Condition.m_Kind, 1);
  // A kind of -1 stands for no action at all.
  EXPECT_EQ(record.Action.m_Kind, -1);
  Find("EventResponse")->ReleaseParamValue(&fresh);
}

TEST_F(AIManagerTest, AddToParamsWrapsAScriptIntoEitherList) {
  for (const char* kind : {"List of Actions", "Prioritized List of Triggered Actions"}) {
    CAIActionScript* prototype = m_AI.ai->GetScriptType(m_AI.ai->FindScriptType(kind));
    void* value = prototype->GetRegisteredDef()->NewParamValue();
    ParamReferenceValue old{m_AI.countKind, nullptr};
    EXPECT_TRUE(prototype->AddToParams(value, &old)) << kind;
    // Without an old script there is nothing to wrap: the call reports false and the vector keeps
    // the single element added above.
    EXPECT_FALSE(prototype->AddToParams(value, nullptr)) << kind;
    ASSERT_EQ(CVectorParamDef::GetCount(value), 1u);
    const uint8_t* first = CVectorParamDef::GetElements(value);
    // The element layouts differ: an action list holds the reference directly, a priority list
    // holds a record with the reference in its Action. The std::string makes this a comparison of
    // text, not of pointers.
    int32_t wrapped = std::string(kind) == "List of Actions"
                          ? CReferenceParamDef::Get(first).m_Kind
                          : LoadBlock<EventResponseRecord>(first).Action.m_Kind;
    EXPECT_EQ(wrapped, m_AI.countKind) << kind;
    prototype->GetRegisteredDef()->ReleaseParamValue(&value);
  }
}

TEST_F(AIManagerTest, PathsByNameWithNullAndExtension) {
  ScopedTempDir dir;
  CAIManager* ai = m_AI.ai;
  EXPECT_EQ(ai->LoadPath("NULL"), nullptr);
  EXPECT_EQ(ai->LoadPath("null"), nullptr);
  C3DPath* path = ai->LoadPath("Patrol.path");
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(path->m_Name, "Patrol");
  // The extension was cut from the stored name and the search ignores case, so this finds the same
  // object and the count stays at 1.
  EXPECT_EQ(ai->LoadPath("PATROL"), path);
  EXPECT_EQ(ai->GetNumPaths(), 1);
  EXPECT_EQ(ai->FindPath(path), 0);
  ai->ClearPaths();
  EXPECT_EQ(ai->GetNumPaths(), 0);
}

}  // namespace
