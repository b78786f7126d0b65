// The AI interface and its current script; the generic predicates.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "AITestKinds.h"
#include "core/params/VectorParamDef.h"
#include "framework/body/AIBaseInterface.h"
#include "units/GenericPredicates.h"

using namespace vntest;

namespace {

// A script that replaces itself with another from inside its Update.
class ChainingScript : public CAIActionScript {
 public:
  // The flag behind deleted is written by the destructor, so it must outlive the script.
  ChainingScript(std::unique_ptr<CAIActionScript> next, bool deleteOld, bool* deleted)
      : m_Next(std::move(next)), m_DeleteOld(deleteOld), m_Deleted(deleted) {}
  ~ChainingScript() override { *m_Deleted = true; }
  bool Update(float) override {
    // m_Next is empty after the move, so the script can chain only once. When deleteOld is false,
    // the old script handed back is this one, and it ends up stored in its own m_Kept.
    m_Kept = GetOwner()->SetActionScript(std::move(m_Next), m_DeleteOld);
    // Still alive here even when the interface deleted it.
    m_Updates++;
    return false;
  }
  const char* GetName() const override { return "Chain"; }

  std::unique_ptr<CAIActionScript> m_Next;
  // While this points at its own object, nothing else owns the script; the test has to take it out
  // or it would never be freed.
  std::unique_ptr<CAIActionScript> m_Kept;
  bool m_DeleteOld;
  bool* m_Deleted;
  int m_Updates = 0;
};

// A limit of 0 finishes on the first update and 1 on the second. The journal gets an entry on
// deletion too, so it must outlive the script.
std::unique_ptr<CountingScript> Counter(std::vector<std::string>* journal, int id, int limit) {
  auto script = std::make_unique<CountingScript>(journal);
  script->m_Id = id;
  script->m_Limit = limit;
  return script;
}

TEST(AIBaseInterface, RunsItsScriptUntilItFinishesAndDeletesIt) {
  // Declared before the interface so that it is destroyed after it, as a script still held at the
  // end writes its delete entry then.
  std::vector<std::string> journal;
  CAIBaseInterface unnamed;
  EXPECT_EQ(unnamed.GetAIName(), "NoNameDude");
  CAIBaseInterface ai("crew");
  EXPECT_EQ(ai.GetAIName(), "crew");

  ai.SetActionScript(Counter(&journal, 1, 1));
  EXPECT_EQ(ai.GetActionScript()->GetOwner(), &ai);
  ai.Tick(0.1f);
  // The limit of 1 is not yet reached by the first update; the second one finishes the script and
  // the same tick deletes it.
  ASSERT_NE(ai.GetActionScript(), nullptr);
  ai.Tick(0.1f);
  EXPECT_EQ(ai.GetActionScript(), nullptr);
  EXPECT_EQ(journal, (std::vector<std::string>{"start 1", "update 1", "update 1", "delete 1"}));

  // Finishing on the first update deletes it in that same tick.
  journal.clear();
  ai.SetActionScript(Counter(&journal, 2, 0));
  ai.Tick(0.1f);
  EXPECT_EQ(ai.GetActionScript(), nullptr);
  EXPECT_EQ(journal, (std::vector<std::string>{"start 2", "update 2", "delete 2"}));
}

TEST(AIBaseInterface, ReplacingDeletesOrHandsBackWithoutStop) {
  std::vector<std::string> journal;
  CAIBaseInterface ai;
  ai.SetActionScript(Counter(&journal, 1, 5));
  ai.SetActionScript(Counter(&journal, 2, 5), true);
  // No tick has run, so starting belongs to SetActionScript itself. The old script is gone before
  // the new one starts, and no stop entry appears.
  EXPECT_EQ(journal, (std::vector<std::string>{"start 1", "delete 1", "start 2"}));

  journal.clear();
  // A null script just clears the place. With false as second argument the caller becomes the
  // owner of the old script, and dropping the result would delete it.
  std::unique_ptr<CAIActionScript> old = ai.SetActionScript(nullptr, false);
  EXPECT_EQ(ai.GetActionScript(), nullptr);
  ASSERT_NE(old, nullptr);
  EXPECT_TRUE(journal.empty());  // neither stopped nor deleted
  old.reset();
  EXPECT_EQ(journal, (std::vector<std::string>{"delete 2"}));

  journal.clear();
  {
    // The inner block ends the interface's life while it still holds a script, which must go with
    // it.
    CAIBaseInterface dying;
    dying.SetActionScript(Counter(&journal, 3, 5));
  }
  EXPECT_EQ(journal, (std::vector<std::string>{"start 3", "delete 3"}));
}

TEST(AIBaseInterface, AScriptThatChainsIntoAnotherLeavesItForTheNextTick) {
  for (bool deleteOld : {true, false}) {
    std::vector<std::string> journal;
    bool deleted = false;
    CAIBaseInterface ai;
    auto chain = std::make_unique<ChainingScript>(Counter(&journal, 7, 0), deleteOld, &deleted);
    // Valid after the tick only when deleteOld is false; in the other round it points at a freed
    // script, so each use below is guarded.
    ChainingScript* raw = chain.get();
    ai.SetActionScript(std::move(chain));
    ai.Tick(0.1f);
    // The interface puts off the deletion until Update has returned but completes it before Tick
    // does.
    EXPECT_EQ(deleted, deleteOld) << deleteOld;
    if (!deleteOld) {
      EXPECT_EQ(raw->m_Updates, 1);
    }
    // The new script was started but not yet updated.
    EXPECT_EQ(journal, (std::vector<std::string>{"start 7"})) << deleteOld;
    // Script 7 has limit 0, so its first update, in this second tick, also finishes and deletes
    // it.
    ai.Tick(0.1f);
    EXPECT_EQ(ai.GetActionScript(), nullptr);
    EXPECT_EQ(journal, (std::vector<std::string>{"start 7", "update 7", "delete 7"})) << deleteOld;
    if (!deleteOld) {
      // Handed back to itself, the script is its own owner: freeing that
      // owner frees it.
      std::unique_ptr<CAIActionScript> self = std::move(raw->m_Kept);
      // Moving m_Kept out breaks the circle, so its destructor finds it empty and the script is
      // freed once.
      EXPECT_EQ(self.get(), raw);
      self.reset();
      EXPECT_TRUE(deleted);
    }
  }
}

// Predicate references built by hand: "Value" kinds over numbers.
class GenericPredicates : public ::testing::Test {
 protected:
  void* Number(float v) {
    // The value is recorded in m_Values because predicate references only point at it; TearDown
    // releases it.
    void* value = m_AI.Params()->Find("Number")->NewParamValue();
    CNumberParamDef::Set(value, v);
    m_Values.push_back(value);
    return value;
  }
  // Evaluating such a reference yields v, which lets a test dictate the result of each inner
  // predicate.
  PredicateRef Value(float v) { return PredicateRef{m_AI.valueKind, Number(v)}; }
  // A "PredicateVector" value over the given results.
  void* Vector(std::initializer_list<float> results) {
    auto* type = static_cast<CVectorParamDef*>(m_AI.Params()->Find("PredicateVector"));
    void* vector = type->NewParamValue();
    m_Vectors.push_back(vector);
    uint32_t i = 0;
    for (float r : results) {
      // The slot exists only after the insertion, so the reference is stored second.
      type->InsertElement(vector, i);
      StoreBlock(type->GetChildValue(vector, i), Value(r));
      ++i;
    }
    return vector;
  }
  float Evaluate(const char* name, void* params) {
    return m_AI.ai->EvaluatePredicate(PredicateRef{m_AI.ai->FindPredicateType(name), params}, nullptr);
  }
  void TearDown() override {
    // The vectors' references point at values this fixture frees itself.
    for (void* v : m_Vectors) std::free(CVectorParamDef::GetElements(v)), std::free(v);
    CParamDef* number = m_AI.Params()->Find("Number");
    for (void* v : m_Values) number->ReleaseParamValue(&v);
  }

  AIWorld m_AI;
  std::vector<void*> m_Values;
  std::vector<void*> m_Vectors;
};

// Not gives 1 only for an inner result of exactly 0. Nothing is truncated first, so 0.5 counts as
// true here, although "Any" would cut it to 0; NaN is not equal to 0 and counts as true as well.
TEST_F(GenericPredicates, NeverAlwaysAndNot) {
  EXPECT_EQ(Evaluate("never", nullptr), 0.0f);
  EXPECT_EQ(Evaluate("ALWAYS", nullptr), 1.0f);
  struct Case {
    float inner;
    float expected;
  } cases[] = {{0.5f, 0.0f}, {-1.0f, 0.0f}, {0.0f, 1.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
  for (const Case& c : cases) {
    PredicateRef inner = Value(c.inner);
    EXPECT_EQ(Evaluate("Not", &inner), c.expected) << c.inner;
  }
}

// "Any" adds up from 0 and "All" multiplies from 1, cutting the running value to a whole number
// after each element. So 0.6 + 0.6 stays 0, 1 + 0.6 stays 1, and 3 x 2.5 = 7.5 becomes 7.
TEST_F(GenericPredicates, AnyAndAllTruncateEveryStep) {
  struct Case {
    const char* name;
    std::initializer_list<float> results;
    // A result beyond the unsigned range is held at its maximum. As a float, 4294967295 rounds to
    // 4294967296, and the predicate's result rounds the same way, so the two compare equal.
    float expected;
  } cases[] = {
      {"Any", {0.6f, 0.6f}, 0.0f},
      {"Any", {0.6f, 1.0f}, 1.0f},
      {"Any", {1.0f, 0.6f}, 1.0f},
      {"Any", {1.0f, 0.0f, 1.0f}, 2.0f},
      {"Any", {}, 0.0f},
      {"All", {}, 1.0f},
      {"All", {1.0f, 1.0f}, 1.0f},
      {"All", {1.0f, 0.5f}, 0.0f},
      {"All", {3.0f, 2.5f}, 7.0f},
      // A negative or NaN partial result counts as 0, never as a huge
      // unsigned number that would make "Any" pass.
      {"Any", {-1.0f}, 0.0f},
      {"Any", {-5.0f, 1.0f}, 1.0f},
      {"Any", {std::numeric_limits<float>::quiet_NaN()}, 0.0f},
      {"All", {-2.0f}, 0.0f},
      {"Any", {1e20f}, 4294967295.0f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Evaluate(c.name, Vector(c.results)), c.expected) << c.name << " of " << c.results.size();
  }
  // The largest float below 2 to the 32nd (4294967296 - 256) still passes through unchanged; only
  // larger values are held.
  EXPECT_EQ(TruncateToAccumulator(4294967040.0f), 4294967040u);
}

TEST_F(GenericPredicates, AllElementsAreEvaluatedAndUnknownKindsGiveZero) {
  m_AI.value->m_Evaluations = 0;
  EXPECT_EQ(Evaluate("Any", Vector({1.0f, 1.0f, 1.0f})), 3.0f);
  // "Any" does not stop at the first 1; stopping there would give 1 evaluation and a result of 1
  // instead of 3.
  EXPECT_EQ(m_AI.value->m_Evaluations, 3);
  // A kind outside the known range, above or below, gives 0, so a bad reference counts as false.
  EXPECT_EQ(m_AI.ai->EvaluatePredicate(PredicateRef{99, nullptr}, nullptr), 0.0f);
  EXPECT_EQ(m_AI.ai->EvaluatePredicate(PredicateRef{-1, nullptr}, nullptr), 0.0f);
}

}  // namespace
