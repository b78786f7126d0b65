#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ParamTestTypes.h"
#include "core/params/BoolParamDef.h"
#include "core/params/IntegerParamDef.h"
#include "core/params/ParamHooks.h"
#include "core/params/NumberParamDef.h"
#include "core/params/StringParamDef.h"
#include "core/params/VectorParamDef.h"
#include "core/ui3d/3DUIContainer.h"
#include "core/ui3d/3DUITextField.h"

namespace {

// The "SingleValue" widget: a text part and the two step buttons.
struct SingleValueWidget {
  SingleValueWidget() {
    field = static_cast<C3DUITextField*>(widget.AddChild(std::make_unique<C3DUITextField>("Text")));
    widget.SetTextPartIndex(0);
    inc = widget.AddChild(std::make_unique<C3DUIElement>("IncButton"));
    dec = widget.AddChild(std::make_unique<C3DUIElement>("DecButton"));
  }
  C3DUIContainer widget{"SingleValue"};
  C3DUITextField* field;
  C3DUIElement* inc;
  C3DUIElement* dec;
};

}  // namespace

TEST(ScalarParam, LimitedNumbersClampWhatTheyRead) {
  struct Case {
    float lower, upper;
    const char* text;
    float expected;
    float defaultValue;
  };
  const std::vector<Case> cases = {
      {0.0f, 1.0f, "1.5", 1.0f, 0.0f},      {0.0f, 1.0f, "-2", 0.0f, 0.0f},
      {0.0f, 1.0f, "1", 1.0f, 0.0f},        {2.0f, 5.0f, "3.25 // x", 3.25f, 2.0f},
      {-5.0f, -1.0f, "junk", -1.0f, -1.0f},
  };
  for (const Case& c : cases) {
    CLimitNumberParamDef type(c.lower, c.upper);
    EXPECT_STREQ(type.GetTypeName(), "Number");
    EXPECT_EQ(type.GetTypeId(), kParamTypeNumber);
    void* value = type.NewParamValue();
    EXPECT_EQ(CNumberParamDef::Get(value), c.defaultValue) << c.text;
    type.ReadText(value, c.text);
    EXPECT_EQ(CNumberParamDef::Get(value), c.expected) << c.text;
    type.ReleaseParamValue(&value);
  }
}

TEST(ScalarParam, WrittenAndDisplayedForms) {
  ScopedParamManager manager;
  struct Case {
    const char* type;
    const char* read;
    const char* written;
    const char* display;
  };
  const std::vector<Case> cases = {
      {"Boolean", "TRUE", "true", "true"},
      {"Boolean", "1", "false", "false"},
      {"Integer", "  -17 apples", "-17", "-17"},
      {"Integer", "99999999999", "2147483647", "2147483647"},
      {"Number", "0.1234567", "0.12345670", "0.123"},
      {"Number", "abc", "0.00000000", "0.000"},
      {"String", "a \"b", "\"a \"b\"", "a \"b"},
  };
  for (const Case& c : cases) {
    CParamDef* type = manager->Find(c.type);
    void* value = type->NewParamValue();
    type->ReadText(value, c.read);
    std::string written;
    type->WriteText(value, written, 3);
    EXPECT_EQ(written, c.written) << c.type << " " << c.read;
    std::string display;
    type->GetDisplayText(value, display);
    EXPECT_EQ(display, c.display) << c.type << " " << c.read;
    type->ReleaseParamValue(&value);
  }
}

TEST(ScalarParam, StringTableIdsReadAsKeysOnlyWhileTheNavigatorIsOpen) {
  ScopedParamManager manager;
  CParamDef* type = manager->Find("StringTableID");
  void* value = type->NewParamValue();
  EXPECT_STREQ(CStringParamDef::Get(value), "TableIDNotSet");
  type->ReadText(value, "UI_Title");
  // No string table without a game world.
  EXPECT_STREQ(CStringParamDef::Get(value), "String Entry Not Found!");
  std::string display;
  type->GetDisplayText(value, display);
  EXPECT_EQ(display, "Not Found!");
  // While the edit navigator is open keys are kept as they are.
  GetParamHooks().showStringKeys = true;
  type->ReadText(value, "UI_Title");
  EXPECT_STREQ(CStringParamDef::Get(value), "UI_Title");
  GetParamHooks().showStringKeys = false;
  // With a string table the key's text is read and shown.
  GetParamHooks().lookupString = [](const char* key, std::string& out) {
    if (std::string(key) != "UI_Title") return false;
    out = "Wildfire";
    return true;
  };
  type->ReadText(value, "UI_Title");
  EXPECT_STREQ(CStringParamDef::Get(value), "Wildfire");
  // A key (as the editor keeps it) displays as its text.
  GetParamHooks().showStringKeys = true;
  type->ReadText(value, "UI_Title");
  GetParamHooks().showStringKeys = false;
  display.clear();
  type->GetDisplayText(value, display);
  EXPECT_EQ(display, "Wildfire");
  type->ReadText(value, "UI_Missing");
  EXPECT_STREQ(CStringParamDef::Get(value), "String Entry Not Found!");
  GetParamHooks().lookupString = nullptr;
  type->ReleaseParamValue(&value);
}

TEST(ScalarParam, HeldStepButtonsRepeatAndGrowWithTheValue) {
  ScopedParamManager manager;
  struct Case {
    const char* type;
    const char* shown;
    bool increment;
    std::vector<std::string> fieldAfterTicks;  // ticks of 0.15 s with the button held
  };
  const std::vector<Case> cases = {
      // a step at once, the next 0.3 s later, then one every tick (0.05 s)
      {"Integer", "0", true, {"1", "1", "2", "3"}},
      {"Integer", "50", true, {"55"}},
      {"Integer", "15", false, {"13"}},  // 15 - 1.5, cut towards zero
      {"Number", "0.004", true, {"0.014"}},
      {"Number", "123.4", true, {"135.700"}},
      {"Number", "-0.5", false, {"-0.510"}},
  };
  for (const Case& c : cases) {
    SingleValueWidget w;
    CParamDef* type = manager->Find(c.type);
    void* value = type->NewParamValue();
    type->ReadText(value, c.shown);
    type->SetEditWidget(&w.widget);
    type->BuildEditPanel(value);
    EXPECT_TRUE(w.field->IsNumbersOnly());
    type->UpdateEditPanel(value, 0.1f);  // nothing held: arms the first press
    for (size_t tick = 0; tick < c.fieldAfterTicks.size(); ++tick) {
      (c.increment ? w.inc : w.dec)->SetState(C3DUIElement::kStateDown);
      type->UpdateEditPanel(value, 0.15f);
      EXPECT_EQ(std::string(w.field->GetLine(0)), c.fieldAfterTicks[tick])
          << c.type << " " << c.shown << " tick " << tick;
    }
    std::string display;
    type->GetDisplayText(value, display);
    EXPECT_EQ(display, c.fieldAfterTicks.back()) << c.type << " " << c.shown;
    w.inc->SetState(C3DUIElement::kStateNormal);
    w.dec->SetState(C3DUIElement::kStateNormal);
    type->UpdateEditPanel(value, 0.1f);  // released: the next press starts afresh
    type->SetEditWidget(nullptr);
    type->ReleaseParamValue(&value);
  }
}

TEST(ScalarParam, TypedValuesAndCheckboxesChangeTheValue) {
  ScopedParamManager manager;
  {
    CLimitNumberParamDef limited(0.0f, 10.0f);
    SingleValueWidget w;
    void* value = limited.NewParamValue();
    limited.SetEditWidget(&w.widget);
    limited.BuildEditPanel(value);
    EXPECT_STREQ(w.field->GetLine(0), "0.000");
    EXPECT_FALSE(limited.UpdateEditPanel(value, 0.1f));
    w.field->SetNumLines(1);
    w.field->AddText("25", true);
    EXPECT_TRUE(limited.UpdateEditPanel(value, 0.1f));
    EXPECT_EQ(CNumberParamDef::Get(value), 10.0f);
    EXPECT_STREQ(w.field->GetLine(0), "10.000");
    limited.ReleaseParamValue(&value);
  }
  {
    CParamDef* text = manager->Find("String");
    SingleValueWidget w;
    void* value = text->NewParamValue();
    text->SetEditWidget(&w.widget);
    text->BuildEditPanel(value);
    EXPECT_FALSE(w.field->IsNumbersOnly());
    w.field->AddText("typed", true);
    EXPECT_TRUE(text->UpdateEditPanel(value, 0.1f));
    EXPECT_STREQ(CStringParamDef::Get(value), "typed");
    EXPECT_FALSE(text->UpdateEditPanel(value, 0.1f));
    text->SetEditWidget(nullptr);
    text->ReleaseParamValue(&value);
  }
  {
    CParamDef* flag = manager->Find("Boolean");
    C3DUIContainer widget("BooleanEdit");
    auto* label = static_cast<C3DUITextField*>(widget.AddChild(std::make_unique<C3DUITextField>("label")));
    C3DUIElement* box = widget.AddChild(std::make_unique<C3DUIElement>("BooleanCheckbox"));
    void* value = flag->NewParamValue();
    flag->SetEditWidget(&widget);
    flag->BuildEditPanel(value);
    EXPECT_STREQ(label->GetLine(0), "False");
    EXPECT_EQ(box->GetState(), C3DUIElement::kStateNormal);
    box->SetState(C3DUIElement::kStateSelected);
    EXPECT_TRUE(flag->UpdateEditPanel(value, 0.1f));
    EXPECT_TRUE(CBoolParamDef::Get(value));
    EXPECT_STREQ(label->GetLine(0), "True");
    EXPECT_FALSE(flag->UpdateEditPanel(value, 0.1f));
    flag->SetEditWidget(nullptr);
    flag->ReleaseParamValue(&value);
  }
}

TEST(ScalarParam, VectorPanelButtons) {
  ScopedParamManager manager;
  auto* type = static_cast<CVectorParamDef*>(manager->Find("IntegerVector"));
  C3DUIContainer widget("VectorEdit");
  auto* count =
      static_cast<C3DUITextField*>(widget.AddChild(std::make_unique<C3DUITextField>("NumElements")));
  auto* insertAt =
      static_cast<C3DUITextField*>(widget.AddChild(std::make_unique<C3DUITextField>("InsertPosition")));
  auto* deleteAt =
      static_cast<C3DUITextField*>(widget.AddChild(std::make_unique<C3DUITextField>("DeletePosition")));
  C3DUIElement* insert = widget.AddChild(std::make_unique<C3DUIElement>("InsertButton"));
  C3DUIElement* remove = widget.AddChild(std::make_unique<C3DUIElement>("DeleteButton"));
  C3DUIElement* clear = widget.AddChild(std::make_unique<C3DUIElement>("ClearButton"));
  void* value = type->NewParamValue();
  type->SetEditWidget(&widget);
  type->BuildEditPanel(value);
  EXPECT_STREQ(count->GetLine(0), "Num Elements: 0");
  EXPECT_STREQ(insertAt->GetLine(0), "-1");
  EXPECT_STREQ(deleteAt->GetLine(0), "0");

  insert->SetState(C3DUIElement::kStateDownSelected);
  EXPECT_TRUE(type->UpdateEditPanel(value, 0.1f));
  EXPECT_EQ(insert->GetState(), C3DUIElement::kStateNormal);
  insert->SetState(C3DUIElement::kStateDownSelected);
  EXPECT_TRUE(type->UpdateEditPanel(value, 0.1f));
  EXPECT_STREQ(count->GetLine(0), "Num Elements: 2");

  // A delete position at the count does nothing, and the clear button is
  // then looked at in the same update.
  deleteAt->SetNumLines(1);
  deleteAt->AddText("2", true);
  remove->SetState(C3DUIElement::kStateDownSelected);
  clear->SetState(C3DUIElement::kStateDownSelected);
  EXPECT_TRUE(type->UpdateEditPanel(value, 0.1f));
  EXPECT_EQ(CVectorParamDef::GetCount(value), 0u);
  EXPECT_STREQ(count->GetLine(0), "Num Elements: 0");
  EXPECT_FALSE(type->UpdateEditPanel(value, 0.1f));
  type->SetEditWidget(nullptr);
  type->ReleaseParamValue(&value);
}
