/*
 * Checks that a 4D vector's edit panel shows the value as two-decimal text and takes typed text
 * back only while a field is selected. With none selected, the update returns false and the value
 * stays as it was.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/core/params/ParamTestTypes.h"
#include "core/params/ParamPanels.h"
#include "editors/paramedit/SpatialParamTypes.h"
#include "core/ui3d/3DUIContainer.h"
#include "core/ui3d/3DUITextField.h"

TEST(SpatialParamTypes, FourDVectorFollowsItsFieldsOnlyWhileOneIsSelected) {
  ScopedParamManager manager;
  auto* type = static_cast<C4DVectorParamDef*>(manager->Find("4DVector"));
  C3DUIContainer widget("4DVectorEdit");
  C3DUITextField* fields[4];
  const char* names[4] = {"EditX", "EditY", "EditZ", "EditW"};
  for (int i = 0; i < 4; ++i) {
    fields[i] = static_cast<C3DUITextField*>(widget.AddChild(std::make_unique<C3DUITextField>(names[i])));
  }
  type->SetEditWidget(&widget);
  void* value = type->NewParamValue();
  C4DVectorParamDef::Set(value, C4DVector(1.0f, 2.5f, -3.0f, 4.0f));
  type->BuildEditPanel(value);
  EXPECT_STREQ(fields[0]->GetLine(0), "1.00");
  EXPECT_STREQ(fields[2]->GetLine(0), "-3.00");
  for (C3DUITextField* field : fields) EXPECT_TRUE(field->IsNumbersOnly());

  SetPanelFieldText(fields[1], "9");
  EXPECT_FALSE(type->UpdateEditPanel(value, 0.1f));
  EXPECT_EQ(C4DVectorParamDef::Get(value).y, 2.5f);
  for (C3DUITextField* field : fields) EXPECT_TRUE(field->IsEditable());

  // The selected field is W, yet the 9 waiting in Y is what changes the value, so one selected
  // field is enough for the others to be read as well.
  fields[3]->SetState(C3DUIElement::kStateSelected);  // holds the keyboard focus
  EXPECT_TRUE(type->UpdateEditPanel(value, 0.1f));
  C4DVector v = C4DVectorParamDef::Get(value);
  EXPECT_EQ(v.x, 1.0f);
  EXPECT_EQ(v.y, 9.0f);
  EXPECT_EQ(v.w, 4.0f);
  type->ReleaseParamValue(&value);
  // The type belongs to the manager and outlives the local widget, so the pointer is taken back
  // before the widget is destroyed.
  type->SetEditWidget(nullptr);
}
