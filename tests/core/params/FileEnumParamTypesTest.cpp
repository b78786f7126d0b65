#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ParamTestTypes.h"
#include "TestSupport.h"
#include "core/params/EnumParamTypes.h"
#include "core/params/FileParamType.h"
#include "core/params/ParamPanels.h"
#include "core/resources/ResourceTable.h"
#include "core/ui3d/3DScrollListBox.h"
#include "core/ui3d/3DUIContainer.h"
#include "core/ui3d/3DUITextField.h"
#include "platform/fs/FileSystem.h"

namespace {

std::string Write(CParamDef* type, void* value) {
  std::string out;
  type->WriteText(value, out, 2);
  return out;
}

// The world's resource table for the life of the object.
class ScopedResourceTable {
 public:
  ScopedResourceTable() { SetResourceTable(&m_Table); }
  ~ScopedResourceTable() { SetResourceTable(nullptr); }
  CResourceTable* operator->() { return &m_Table; }

 private:
  CResourceTable m_Table;
};

// The "EnumEdit" widget: a list box whose lines live in its text part, the
// current value and the change button.
struct EnumPanel {
  C3DUIContainer widget{"EnumEdit"};
  C3DScrollListBox* list;
  C3DUITextField* lines;
  C3DUITextField* current;
  C3DUIElement* change;

  EnumPanel() {
    list = static_cast<C3DScrollListBox*>(widget.AddChild(std::make_unique<C3DScrollListBox>("ListBox")));
    lines = static_cast<C3DUITextField*>(list->AddChild(std::make_unique<C3DUITextField>("Text", 0)));
    list->SetTextPartIndex(0);
    current = static_cast<C3DUITextField*>(widget.AddChild(std::make_unique<C3DUITextField>("CurrentValue")));
    change = widget.AddChild(std::make_unique<C3DUIElement>("ChangeButton"));
  }
};

}  // namespace

TEST(FileParamType, PathsReadAsTheirRecordAndWriteBackNormalised) {
  vntest::ScopedTempDir dir;
  plat::fs::CreateDirectory("data");
  plat::fs::CreateDirectory("data/Textures");
  vntest::WriteText("data/Textures/smoke.tga", "x");
  ScopedParamManager manager;
  ScopedResourceTable table;
  CParamDef* type = manager->Find("File");
  ASSERT_EQ(type->GetValueSize(), 4u);

  void* value = type->NewParamValue();
  EXPECT_EQ(CFileParamDef::Get(value), -1);
  EXPECT_EQ(Write(type, value), "File Not Found!");
  type->ReadText(value, "Data\\Textures\\Smoke.TGA");
  int32_t index = CFileParamDef::Get(value);
  EXPECT_EQ(index, table->Register("data/textures/smoke.tga"));
  EXPECT_EQ(Write(type, value), "data/textures/smoke.tga");
  std::string display;
  type->GetDisplayText(value, display);
  EXPECT_EQ(display, "data/textures/smoke.tga");

  // Another spelling meets the same record; a missing file, a trailing
  // comment or the "not found" text read as no file.
  void* other = type->NewParamValue();
  type->ReadText(other, "DATA/textures/SMOKE.tga");
  EXPECT_EQ(CFileParamDef::Get(other), index);
  for (const char* text :
       {"data/textures/none.tga", "data/textures/smoke.tga // smoke", "File Not Found!", ""}) {
    type->ReadText(other, text);
    EXPECT_EQ(CFileParamDef::Get(other), -1) << text;
  }
  type->ReleaseParamValue(&other);

  // Typing into the field registers what it names on every tick.
  C3DUIContainer widget("SingleValue");
  auto* field = static_cast<C3DUITextField*>(widget.AddChild(std::make_unique<C3DUITextField>("Text")));
  widget.SetTextPartIndex(0);
  field->SetNumbersOnly(true);
  type->SetEditWidget(&widget);
  type->BuildEditPanel(value);
  EXPECT_FALSE(field->IsNumbersOnly());
  EXPECT_STREQ(field->GetLine(0), "data/textures/smoke.tga");
  EXPECT_FALSE(type->UpdateEditPanel(value, 0.0f));
  SetPanelFieldText(field, "data/textures/smo");
  EXPECT_TRUE(type->UpdateEditPanel(value, 0.0f));
  EXPECT_EQ(CFileParamDef::Get(value), -1);
  EXPECT_STREQ(field->GetLine(0), "data/textures/smo");
  type->SetEditWidget(nullptr);
  type->ReleaseParamValue(&value);
}

TEST(EnumParamTypes, NamesReadWithoutRegardToCaseAndWriteAsDeclared) {
  ScopedParamManager manager;
  auto* type = static_cast<CEnumParamDef*>(
      CEnumParamDef::Create("TextureBlendMode", {"Normal", "Additive", "Darken", "Lighten"}));
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(manager->Find("TextureBlendMode"), type);
  EXPECT_EQ(manager->Find("Enum"), nullptr);
  EXPECT_EQ(type->GetTypeId(), 11);
  // A second creation answers the registered type.
  EXPECT_EQ(CEnumParamDef::Create("textureblendmode", {"Other"}), type);
  EXPECT_EQ(type->GetNumItems(), 4u);

  struct Case {
    const char* text;
    int32_t index;
    const char* written;
  } cases[] = {
      {"additive", 1, "Additive"},         {"LIGHTEN", 3, "Lighten"},    {"Normal", 0, "Normal"},
      {"Additive // glow", -1, "INVALID"}, {"Additive ", -1, "INVALID"}, {"", -1, "INVALID"},
      {"INVALID", -1, "INVALID"},
  };
  void* value = type->NewParamValue();
  EXPECT_EQ(CEnumParamDef::Get(value), 0);
  for (const Case& c : cases) {
    type->ReadText(value, c.text);
    EXPECT_EQ(CEnumParamDef::Get(value), c.index) << c.text;
    EXPECT_EQ(Write(type, value), c.written) << c.text;
  }
  for (int32_t bad : {4, -1, 1000, INT32_MIN}) EXPECT_STREQ(type->GetItemName(bad), "INVALID") << bad;
  type->ReleaseParamValue(&value);

  auto* empty = static_cast<CEnumParamDef*>(CEnumParamDef::Create("Nothing", {}));
  void* none = empty->NewParamValue();
  std::string display;
  empty->GetDisplayText(none, display);
  EXPECT_EQ(display, "INVALID");
  empty->ReadText(none, "Nothing");
  EXPECT_EQ(CEnumParamDef::Get(none), -1);
  empty->ReleaseParamValue(&none);
}

TEST(EnumParamTypes, ThePanelChangesTheValueOnlyWhenTheButtonIsPressed) {
  ScopedParamManager manager;
  auto* type = static_cast<CEnumParamDef*>(CEnumParamDef::Create("Boundary", {"Open", "Wall", "Wrap"}));
  EnumPanel panel;
  type->SetEditWidget(&panel.widget);
  void* value = type->NewParamValue();
  CEnumParamDef::Set(value, 1);
  type->BuildEditPanel(value);
  EXPECT_EQ(panel.lines->GetNumLines(), 3);
  EXPECT_STREQ(panel.lines->GetLine(2), "Wrap");
  EXPECT_EQ(panel.list->GetCurrentLine(), 1);
  EXPECT_STREQ(panel.current->GetLine(0), "Wall");
  EXPECT_EQ(panel.change->GetState(), C3DUIElement::kStateNormal);

  panel.list->SetCurrentLine(2);
  EXPECT_FALSE(type->UpdateEditPanel(value, 0.0f));  // picking a line alone changes nothing
  EXPECT_EQ(CEnumParamDef::Get(value), 1);

  panel.change->SetState(C3DUIElement::kStateDownSelected);
  EXPECT_TRUE(type->UpdateEditPanel(value, 0.0f));
  EXPECT_EQ(CEnumParamDef::Get(value), 2);
  EXPECT_STREQ(panel.current->GetLine(0), "Wrap");
  EXPECT_EQ(panel.change->GetState(), C3DUIElement::kStateNormal);

  panel.change->SetState(C3DUIElement::kStateDownSelected);  // the value's own line
  EXPECT_FALSE(type->UpdateEditPanel(value, 0.0f));
  EXPECT_EQ(CEnumParamDef::Get(value), 2);

  // The list keeps a line while it has lines: one out of range is refused.
  panel.list->SetCurrentLine(-1);
  panel.change->SetState(C3DUIElement::kStateDownSelected);
  EXPECT_FALSE(type->UpdateEditPanel(value, 0.0f));
  EXPECT_EQ(CEnumParamDef::Get(value), 2);
  EXPECT_STREQ(panel.current->GetLine(0), "Wrap");
  type->SetEditWidget(nullptr);
  type->ReleaseParamValue(&value);
}

