/*
 * Builds creature bodies from constants read out of generated text and checks which move state
 * indices a body accepts, at construction and through SetMoveState.
 */
#include <gtest/gtest.h>

#include "core/params/ParamManager.h"
#include "physics/CreatureBody.h"
#include "physics/CreatureConstantsDef.h"

namespace {

TEST(CreatureBody, ItStartsInTheNamedMoveStateAndOnlyMovesToStatesThatExist) {
  CParamManager manager;
  manager.RegisterBasicTypes();
  CParamDef* type = CCreatureConstantsDef::Build(&manager);
  struct Case {
    int initial;
    int expected;
  };
  // The text lists two states, so 0 and 1 are valid; 2 and -1 name none, and the body then starts
  // at -1.
  const Case cases[] = {{1, 1}, {0, 0}, {2, -1}, {-1, -1}};
  for (const Case& c : cases) {
    std::string text = "CreatureConstants = {\r\n\tInitialMoveState = " + std::to_string(c.initial) +
                       "\r\n\tMoveStates = {\r\n\t\tNumElements = 2\r\n\t\tElem0 = {\r\n\t\t}\r\n"
                       "\t\tElem1 = {\r\n\t\t}\r\n\t}\r\n}\r\n";
    void* value = manager.ReadParamText(type, text.c_str(), false);
    ASSERT_NE(value, nullptr);
    CCreatureBody body(StaticBodyDesc(), static_cast<const CreatureConstants*>(value));
    EXPECT_EQ(body.GetType(), kCollisionBodyCreature);
    EXPECT_EQ(body.GetMoveState(), c.expected) << c.initial;
    // 2 is one past the last index, so the call leaves the state as it was, even when that is -1.
    body.SetMoveState(2);
    EXPECT_EQ(body.GetMoveState(), c.expected) << "past the list";
    body.SetMoveState(0);
    EXPECT_EQ(body.GetMoveState(), 0);
    type->ReleaseParamValue(&value);
  }
  CCreatureBody none(StaticBodyDesc(), nullptr);
  // Null constants give no list of states, so even 0 is refused.
  none.SetMoveState(0);
  EXPECT_EQ(none.GetMoveState(), -1);
}

}  // namespace
