#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/params/NumberParamDef.h"
#include "core/params/ParticleModuleRegistry.h"
#include "core/params/ReferenceParamTypes.h"
#include "core/params/VectorParamDef.h"
#include "core/ui3d/3DScrollListBox.h"
#include "core/ui3d/3DUIContainer.h"
#include "core/ui3d/3DUITextField.h"
#include "tests/core/params/ParamTestTypes.h"
#include "tests/units/AITestKinds.h"
#include "units/AIManager.h"

namespace {

class NamedPredicate : public CAIPredicate {
 public:
  NamedPredicate(const char* name, CParamDef* def) : m_Name(name), m_Def(def) {}
  const char* GetName() const override { return m_Name; }
  float Evaluate(void*, void*) override { return 0.0f; }
  CParamDef* GetParamDef() override { return m_Def; }

 private:
  const char* m_Name;
  CParamDef* m_Def;
};

class NamedScript : public CAIActionScript {
 public:
  NamedScript(const char* name, CParamDef* def) : m_Name(name), m_Def(def) {}
  const char* GetName() const override { return m_Name; }
  CParamDef* GetParamDef() override { return m_Def; }

 private:
  const char* m_Name;
  CParamDef* m_Def;
};

struct NamedModule {
  std::string m_Name;
  CParamDef* m_Def;
  bool m_Single;
};

// A registry of a few modules, as the particle-system manager presents its own.
class SmallModuleRegistry : public CParticleModuleRegistry {
 public:
  void Add(const char* name, CParamDef* def, bool single) { m_Modules.push_back({name, def, single}); }
  int32_t GetModuleCount() const override { return int32_t(m_Modules.size()); }
  const char* GetModuleName(int32_t index) const override {
    return InRange(index) ? m_Modules[size_t(index)].m_Name.c_str() : nullptr;
  }
  CParamDef* GetModuleParamDef(int32_t index) const override {
    return InRange(index) ? m_Modules[size_t(index)].m_Def : nullptr;
  }
  bool IsModuleSingleValue(int32_t index) const override {
    return InRange(index) && m_Modules[size_t(index)].m_Single;
  }
  int32_t FindModuleByName(const char* name) const override {
    for (size_t i = 0; i < m_Modules.size(); ++i) {
      if (ModuleNamesMatch(m_Modules[i].m_Name.c_str(), name)) return int32_t(i);
    }
    return -1;
  }

 private:
  bool InRange(int32_t index) const { return index >= 0 && index < GetModuleCount(); }
  std::vector<NamedModule> m_Modules;
};

// A script's data: one number with a default of its own.
class CWaitDef : public CMultiParamDef {
 public:
  CWaitDef() : CMultiParamDef("WaitScript") { AddParam(FindParamType("Number"), "Seconds", "How long"); }
  void InitValue(void* value) override { CNumberParamDef::Set(value, 3.0f); }
};

// The AI and particle kinds of a small game: the world's AI manager with
// its own kinds (predicates "Never", "Always", "Not", "Any", "All"; scripts
// "List of Actions", "Prioritized List of Triggered Actions") and one more
// of each, the world's parameter manager with the basic types.
class KindsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    m_World = std::make_unique<vntest::CAIGameWorld>();
    m_Manager = m_World->GetParamManager();
    m_World->Tick(0.0f);  // makes the AI manager
    CAIManager* ai = m_World->AI();
    ASSERT_NE(ai, nullptr);
    // The reader's own seam: a list of modules the cases control stands in
    // for the program's particle systems until the case ends.
    m_KeptParticles = GetParticleModuleRegistry();
    SetParticleModuleRegistry(&m_Particles);
    CParamDef* number = m_Manager->Find("Number");
    m_Wait = std::make_unique<CWaitDef>();
    EXPECT_EQ(ai->RegisterPredicateType(std::make_unique<NamedPredicate>("Timer", number)), 5);
    EXPECT_EQ(ai->RegisterScriptType(std::make_unique<NamedScript>("Wait", m_Wait.get())), 2);
    m_Particles.Add("Emitter", m_Wait.get(), false);
    m_Particles.Add("SizeOverLifeOfTheParticleModule", number, true);
    m_Particles.Add("SizeOverLifeOfTheParticleModuleAlternative", number, true);
  }
  void TearDown() override { SetParticleModuleRegistry(m_KeptParticles); }

  std::string Write(CParamDef* type, void* value, int indent = 0) {
    std::string out;
    type->WriteText(value, out, indent);
    return out;
  }

  std::unique_ptr<CWaitDef> m_Wait;
  std::unique_ptr<vntest::CAIGameWorld> m_World;
  CParamManager* m_Manager = nullptr;
  SmallModuleRegistry m_Particles;
  CParticleModuleRegistry* m_KeptParticles = nullptr;
};

// The data pointer of a packed reference record, read out as a value: the
// assertions bind their arguments by reference, and the field is not aligned.
void* DataOf(const ParamReferenceValue& record) {
  return record.m_Data;
}

}  // namespace

TEST_F(KindsFixture, PredicatesNestAndReadBackTheirOwnKind) {
  CParamDef* type = m_Manager->Find("Predicate");
  void* value = type->NewParamValue();
  EXPECT_EQ(CReferenceParamDef::Get(value).m_Kind, 1);  // "Always"
  EXPECT_EQ(Write(type, value), "{\r\n\ttype = \"Always\"\r\n}");

  const char* notAlways = "{\r\n\ttype = \"Not\"\r\n\tdata = {\r\n\t\ttype = \"always\"\r\n\t}\r\n}";
  type->ReadText(value, notAlways + 3);  // the block's content, as the text reader hands it over
  ParamReferenceValue read = CReferenceParamDef::Get(value);
  EXPECT_EQ(read.m_Kind, 2);
  ASSERT_NE(DataOf(read), nullptr);
  EXPECT_EQ(CReferenceParamDef::Get(read.m_Data).m_Kind, 1);
  EXPECT_EQ(Write(type, value), "{\r\n\ttype = \"Not\"\r\n\tdata = {\r\n\t\ttype = \"Always\"\r\n\t}\r\n}");

  // The block's own "type" counts even when the data stands before it.
  type->ReadText(value, "data = { type = \"Never\" }\r\ntype = \"Not\"");
  read = CReferenceParamDef::Get(value);
  EXPECT_EQ(read.m_Kind, 2);
  EXPECT_EQ(CReferenceParamDef::Get(read.m_Data).m_Kind, 0);

  // A single-value kind shows one child: its data block.
  type->ReadText(value, "type = \"Timer\"\r\ndata = 2.5");
  EXPECT_EQ(type->GetNumChildren(value), 1u);
  EXPECT_EQ(type->GetChildType(value, 0), m_Manager->Find("Number"));
  EXPECT_EQ(type->GetChildValue(value, 0), DataOf(CReferenceParamDef::Get(value)));
  EXPECT_EQ(CNumberParamDef::Get(type->GetChildValue(value, 0)), 2.5f);

  for (const char* text : {"type = \"NULL\"", "type = \"Sometimes\"", "", "type = Always"}) {
    type->ReadText(value, text);
    EXPECT_EQ(CReferenceParamDef::Get(value).m_Kind, -1) << text;
    EXPECT_EQ(DataOf(CReferenceParamDef::Get(value)), nullptr) << text;
    EXPECT_EQ(type->GetNumChildren(value), 0u);
  }
  std::string display;
  type->GetDisplayText(value, display);
  EXPECT_EQ(display, "NULL");
  type->ReleaseParamValue(&value);
}

TEST_F(KindsFixture, ScriptsReadMissingDataFromAnEmptyTextAndModulesKeepDefaults) {
  CParamDef* script = m_Manager->Find("Script");
  void* value = script->NewParamValue();
  EXPECT_EQ(CReferenceParamDef::Get(value).m_Kind, -1);
  script->ReadText(value, "type = \"NULL\"");
  EXPECT_EQ(Write(script, value, 1), "{\r\n\t\ttype = \"NULL\"\r\n\t}");

  script->ReadText(value, "type = \"WAIT\"");
  ParamReferenceValue read = CReferenceParamDef::Get(value);
  ASSERT_EQ(read.m_Kind, 2);
  ASSERT_NE(DataOf(read), nullptr);
  // The data is read from an empty text, which leaves the kind's defaults.
  EXPECT_EQ(CNumberParamDef::Get(read.m_Data), 3.0f);
  EXPECT_EQ(script->GetNumChildren(value), 1u);  // the group's one member
  EXPECT_STREQ(script->GetChildHelp(value, 0), "How long");
  std::string label;
  script->GetChildLabel(value, 0, label);
  EXPECT_EQ(label, "Seconds: ");
  script->ReadText(value, "type = \"Wait\"\r\ndata = {\r\n\tSeconds = 7\r\n}");
  EXPECT_EQ(Write(script, value),
            "{\r\n\ttype = \"Wait\"\r\n\tdata = {\r\n\t\tSeconds = 7.00000000\r\n\t}\r\n}");
  script->ReleaseParamValue(&value);

  CParamDef* module = m_Manager->Find("ParticleMod");
  void* mod = module->NewParamValue();
  module->ReadText(mod, "type = \"emitter\"");
  ASSERT_EQ(CReferenceParamDef::Get(mod).m_Kind, 0);
  EXPECT_EQ(CNumberParamDef::Get(CReferenceParamDef::Get(mod).m_Data), 3.0f);  // the kind's defaults

  // Names are compared over their first 31 characters: the first module
  // sharing them wins.
  module->ReadText(mod, "type = \"SIZEOVERLIFEOFTHEPARTICLEMODULEXYZ\"");
  EXPECT_EQ(CReferenceParamDef::Get(mod).m_Kind, 1);
  EXPECT_EQ(module->GetNumChildren(mod), 1u);
  EXPECT_EQ(module->GetChildHelp(mod, 0), nullptr);
  module->ReleaseParamValue(&mod);
}

TEST_F(KindsFixture, ThePanelChangesKindsAndHandsTheOldScriptOver) {
  CParamDef* script = m_Manager->Find("Script");
  C3DUIContainer widget("EnumEdit");
  auto* list = static_cast<C3DScrollListBox*>(widget.AddChild(std::make_unique<C3DScrollListBox>("ListBox")));
  auto* lines = static_cast<C3DUITextField*>(list->AddChild(std::make_unique<C3DUITextField>("Text", 0)));
  list->SetTextPartIndex(0);
  auto* current =
      static_cast<C3DUITextField*>(widget.AddChild(std::make_unique<C3DUITextField>("CurrentValue")));
  C3DUIElement* change = widget.AddChild(std::make_unique<C3DUIElement>("ChangeButton"));
  script->SetEditWidget(&widget);

  void* value = script->NewParamValue();
  script->ReadText(value, "type = \"Wait\"\r\ndata = { Seconds = 5 }");
  void* waitData = CReferenceParamDef::Get(value).m_Data;
  script->BuildEditPanel(value);
  ASSERT_EQ(lines->GetNumLines(), 4);
  EXPECT_STREQ(lines->GetLine(0), "NULL");
  EXPECT_STREQ(lines->GetLine(1), "List of Actions");
  EXPECT_EQ(list->GetCurrentLine(), 3);
  EXPECT_STREQ(current->GetLine(0), "Wait");

  change->SetState(C3DUIElement::kStateDownSelected);  // its own line: nothing changes
  EXPECT_FALSE(script->UpdateEditPanel(value, 0.0f));
  EXPECT_EQ(DataOf(CReferenceParamDef::Get(value)), waitData);

  list->SetCurrentLine(1);
  change->SetState(C3DUIElement::kStateDownSelected);
  EXPECT_TRUE(script->UpdateEditPanel(value, 0.0f));
  ParamReferenceValue now = CReferenceParamDef::Get(value);
  EXPECT_EQ(now.m_Kind, 0);
  EXPECT_STREQ(current->GetLine(0), "List of Actions");
  ASSERT_EQ(CVectorParamDef::GetCount(now.m_Data), 1u);
  // A vector is a single value: the reference shows it as its one child.
  EXPECT_EQ(script->GetChildValue(value, 0), DataOf(now));
  ParamReferenceValue first =
      CReferenceParamDef::Get(m_Manager->Find("ScriptVector")->GetChildValue(now.m_Data, 0));
  EXPECT_EQ(first.m_Kind, 2);
  EXPECT_EQ(DataOf(first), waitData);  // taken over, not released

  list->SetCurrentLine(0);
  change->SetState(C3DUIElement::kStateDownSelected);
  EXPECT_TRUE(script->UpdateEditPanel(value, 0.0f));
  EXPECT_EQ(CReferenceParamDef::Get(value).m_Kind, -1);
  EXPECT_EQ(DataOf(CReferenceParamDef::Get(value)), nullptr);

  list->SetCurrentLine(-1);  // no line selected
  change->SetState(C3DUIElement::kStateDownSelected);
  EXPECT_FALSE(script->UpdateEditPanel(value, 0.0f));
  script->SetEditWidget(nullptr);
  script->ReleaseParamValue(&value);
}
