// The parameter types' edit panels used as a player uses them: values typed
// into their text fields, step buttons held, checkboxes and buttons clicked,
// list lines clicked or chosen with the arrow keys. Every change reaches the
// panel through its controls; the panel's update then reads them.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../core/params/ParamTestTypes.h"
#include "../support/TestSupport.h"
#include "PanelInputKit.h"
#include "core/params/BoolParamDef.h"
#include "core/params/ColorParamType.h"
#include "core/params/EnumParamTypes.h"
#include "core/params/FileParamType.h"
#include "core/params/FunctionParamType.h"
#include "core/params/IntegerParamDef.h"
#include "core/params/LimitNumberParamDef.h"
#include "core/params/NumberParamDef.h"
#include "core/params/ParamManager.h"
#include "core/params/StringParamDef.h"
#include "core/params/VectorParamDef.h"
#include "core/resources/ResourceTable.h"
#include "platform/fs/FileSystem.h"

namespace {

using panelinput::Area;
using panelinput::PanelDesk;
namespace vk = plat::input;

// Where the panels' controls stand on the screen.
constexpr Area kMain{-2.0f, 2.0f, 1.0f, 1.5f};
// The rectangles do not overlap, so a point inside one reaches a single control. As y grows to the
// left, this button stands left of the text field and kDec right of it.
constexpr Area kInc{2.5f, 3.0f, 1.0f, 1.5f};
constexpr Area kDec{-3.0f, -2.5f, 1.0f, 1.5f};
// The box is 2.0 high, which gives rows of 0.5 for a four-row list and of a third for a six-row
// one.
constexpr Area kList{-2.0f, 2.0f, -1.5f, 0.5f};
constexpr Area kCurrent{-2.0f, 2.0f, -2.5f, -2.0f};
constexpr Area kChange{2.5f, 3.5f, -2.5f, -2.0f};

// The "SingleValue" widget: its text part and the two step buttons.
struct SingleValue {
  // The text field has to be added first, because index 0 is then named as the widget's text part.
  // The child names are the ones the panel code looks up, so they cannot be changed freely.
  explicit SingleValue(PanelDesk& desk) : widget(desk.Widget("SingleValue")) {
    field = desk.Field(widget, "Text", kMain);
    widget.SetTextPartIndex(0);
    inc = desk.Button(widget, "IncButton", kInc);
    dec = desk.Button(widget, "DecButton", kDec);
  }
  // The widget belongs to the desk's screen and the controls belong to the widget. This struct
  // only borrows them and must not be used after the desk is gone.
  C3DUIContainer& widget;
  C3DUITextField* field;
  C3DUIButton* inc;
  C3DUIButton* dec;
};

// A list of choices, the value's own name and the button that takes the
// chosen line.
struct ChoicePanel {
  // The row count sets how the list's area is divided. ClickRow must be given the same number, or
  // its click lands on another line.
  ChoicePanel(PanelDesk& desk, int rows) : widget(desk.Widget("EnumEdit")) {
    list = desk.List(widget, "ListBox", kList, rows);
    lines = static_cast<C3DUITextField*>(list->GetTextPart());
    // Made without "editable", since this field shows the value's current name and is not typed
    // into.
    current = desk.Field(widget, "CurrentValue", kCurrent, "num_lines = 1");
    change = desk.Button(widget, "ChangeButton", kChange);
  }
  C3DUIContainer& widget;
  C3DScrollListBox* list;
  C3DUITextField* lines;
  C3DUITextField* current;
  C3DUIButton* change;
};

// Returns a std::string, so the checks compare the text and not the pointer.
std::string Line0(const C3DUITextField* field) {
  return field->GetLine(0);
}

}  // namespace

// Each block puts its own widget on the same desk. The rectangles coincide, but frames and events
// go to the one widget that is passed in. A panel is used in a fixed order: attach the widget,
// build, send input, update, detach, release.
TEST(ParamPanelInput, TypedValuesChangeTheValueAsTheirTypeReadsThem) {
  ScopedParamManager manager;
  PanelDesk desk;
  {
    // Numbers only: the letter is refused as it is typed; the limit holds.
    CLimitNumberParamDef limited(0.0f, 10.0f);
    SingleValue w(desk);
    void* value = limited.NewParamValue();
    limited.SetEditWidget(&w.widget);
    limited.BuildEditPanel(value);
    EXPECT_EQ(Line0(w.field), "0.000");
    EXPECT_FALSE(limited.UpdateEditPanel(value, 0.1f));
    desk.Retype(w.widget, kMain, "2x5");
    // The field still shows 25 although the limit is 10. Typing changes the field alone; the
    // update then reads 25, keeps it to 10 and writes "10.000" back.
    EXPECT_EQ(Line0(w.field), "25");
    EXPECT_TRUE(limited.UpdateEditPanel(value, 0.1f));
    EXPECT_EQ(CNumberParamDef::Get(value), 10.0f);
    EXPECT_EQ(Line0(w.field), "10.000");
    limited.SetEditWidget(nullptr);
    limited.ReleaseParamValue(&value);
  }
  {
    CParamDef* whole = manager->Find("Integer");
    SingleValue w(desk);
    void* value = whole->NewParamValue();
    whole->SetEditWidget(&w.widget);
    whole->BuildEditPanel(value);
    desk.Retype(w.widget, kMain, "-17");
    EXPECT_TRUE(whole->UpdateEditPanel(value, 0.1f));
    EXPECT_EQ(CIntegerParamDef::Get(value), -17);
    // The type belongs to the manager, which outlives the desk. Detaching it here keeps it from
    // pointing at a widget that is destroyed first.
    whole->SetEditWidget(nullptr);
    whole->ReleaseParamValue(&value);
  }
  {
    CParamDef* text = manager->Find("String");
    SingleValue w(desk);
    void* value = text->NewParamValue();
    text->SetEditWidget(&w.widget);
    text->BuildEditPanel(value);
    // The x that the number field refused must be accepted here, along with the space, because a
    // string's field takes any of these characters.
    desk.Retype(w.widget, kMain, "x2 typed");
    EXPECT_TRUE(text->UpdateEditPanel(value, 0.1f));
    EXPECT_STREQ(CStringParamDef::Get(value), "x2 typed");
    // The value already equals the field's text, so the update reports no change.
    EXPECT_FALSE(text->UpdateEditPanel(value, 0.1f));
    // Escape leaves the field; the keys then go nowhere.
    PanelDesk::Key(w.widget, vk::VK_ESCAPE);
    PanelDesk::Type(w.widget, "zz");
    EXPECT_FALSE(text->UpdateEditPanel(value, 0.1f));
    EXPECT_STREQ(CStringParamDef::Get(value), "x2 typed");
    text->SetEditWidget(nullptr);
    text->ReleaseParamValue(&value);
  }
}

// The step is about a tenth of the value with a lower bound: 50 goes to 55, while 0 still moves by
// 1 and 0.004 by 0.01. A negative number moves by the smallest step, so -0.5 becomes -0.510 and
// not -0.550.
TEST(ParamPanelInput, AHeldStepButtonRepeatsAndGrowsWithTheValue) {
  ScopedParamManager manager;
  struct Case {
    const char* type;
    const char* shown;
    bool increment;
    std::vector<std::string> fieldAfterTicks;  // ticks of 0.15 s with the button held
  };
  // With 0.15 s ticks, the first press steps to 1, the second tick is still inside the 0.3 s wait,
  // and the third and fourth give 2 and 3. A tick makes one step at most, even though 0.15 s
  // covers several repeat periods.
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
    // A new desk for each case, so no pointer position or button state is carried over from the
    // one before.
    PanelDesk desk;
    SingleValue w(desk);
    CParamDef* type = manager->Find(c.type);
    void* value = type->NewParamValue();
    type->ReadText(value, c.shown);
    type->SetEditWidget(&w.widget);
    type->BuildEditPanel(value);
    // Building the panel must switch the field to numbers, as the field was made without that
    // setting.
    EXPECT_TRUE(w.field->IsNumbersOnly());
    type->UpdateEditPanel(value, 0.1f);  // nothing held: arms the first press
    const Area& button = c.increment ? kInc : kDec;
    for (size_t tick = 0; tick < c.fieldAfterTicks.size(); ++tick) {
      // The order matters: the pointer is placed, the frame lets the button read it, and the
      // update then reads the button. No mouse event is sent, so the button is held by the
      // pointer's state alone.
      desk.PointAt(button.MidY(), button.MidZ(), true);
      PanelDesk::Frame(w.widget);
      type->UpdateEditPanel(value, 0.15f);
      EXPECT_EQ(Line0(w.field), c.fieldAfterTicks[tick]) << c.type << " " << c.shown << " tick " << tick;
    }
    std::string display;
    // The field showed each step; this checks that the value itself moved too, by writing it out
    // again.
    type->GetDisplayText(value, display);
    EXPECT_EQ(display, c.fieldAfterTicks.back()) << c.type << " " << c.shown;
    // Pulled away with the button held, nothing more steps.
    desk.PointAt(5.0f, 3.5f, true);
    PanelDesk::Frame(w.widget);
    type->UpdateEditPanel(value, 0.15f);
    EXPECT_EQ(Line0(w.field), c.fieldAfterTicks.back()) << c.type << " " << c.shown;
    desk.PointAway(w.widget);
    type->UpdateEditPanel(value, 0.1f);  // released: the next press starts afresh
    type->SetEditWidget(nullptr);
    type->ReleaseParamValue(&value);
  }
}

// The checkbox keeps its own selected state, and the update copies it to the flag and the label.
// Two clicks bring flag, label and checkbox back to where they began.
TEST(ParamPanelInput, ACheckboxClickTogglesTheFlag) {
  ScopedParamManager manager;
  PanelDesk desk;
  CParamDef* flag = manager->Find("Boolean");
  C3DUIContainer& widget = desk.Widget("BooleanEdit");
  C3DUITextField* label = desk.Field(widget, "Label", kMain, "num_lines = 1");
  C3DUIButton* box = desk.Button(widget, "BooleanCheckbox", kInc);
  void* value = flag->NewParamValue();
  flag->SetEditWidget(&widget);
  flag->BuildEditPanel(value);
  EXPECT_EQ(Line0(label), "False");
  desk.Click(widget, kInc);
  EXPECT_TRUE(flag->UpdateEditPanel(value, 0.1f));
  EXPECT_TRUE(CBoolParamDef::Get(value));
  EXPECT_EQ(Line0(label), "True");
  // The checkbox is still selected, but the flag already agrees with it, so a second update must
  // not toggle again.
  EXPECT_FALSE(flag->UpdateEditPanel(value, 0.1f));
  desk.Click(widget, kInc);
  EXPECT_TRUE(flag->UpdateEditPanel(value, 0.1f));
  EXPECT_FALSE(CBoolParamDef::Get(value));
  EXPECT_EQ(Line0(label), "False");
  EXPECT_FALSE(box->IsSelected());
  flag->SetEditWidget(nullptr);
  flag->ReleaseParamValue(&value);
}

TEST(ParamPanelInput, VectorButtonsInsertAtTheTypedPlaceDeleteAndClear) {
  ScopedParamManager manager;
  PanelDesk desk;
  auto* type = static_cast<CVectorParamDef*>(manager->Find("IntegerVector"));
  C3DUIContainer& widget = desk.Widget("VectorEdit");
  // Each position field stands level with its button, and the rectangles are kept apart so that no
  // click reaches two controls.
  const Area count{-2, 2, 2.0f, 2.5f}, insertAt{-2, 2, 1.0f, 1.5f}, deleteAt{-2, 2, 0.0f, 0.5f};
  const Area insert{2.5f, 3.5f, 1.0f, 1.5f}, remove{2.5f, 3.5f, 0.0f, 0.5f}, clear{2.5f, 3.5f, -1.0f, -0.5f};
  C3DUITextField* countLabel = desk.Field(widget, "NumElements", count, "num_lines = 1");
  C3DUITextField* insertField = desk.Field(widget, "InsertPosition", insertAt);
  C3DUITextField* deleteField = desk.Field(widget, "DeletePosition", deleteAt);
  C3DUIButton* insertButton = desk.Button(widget, "InsertButton", insert);
  desk.Button(widget, "DeleteButton", remove);
  desk.Button(widget, "ClearButton", clear);
  void* value = type->NewParamValue();
  type->SetEditWidget(&widget);
  type->BuildEditPanel(value);
  EXPECT_EQ(Line0(countLabel), "Num Elements: 0");
  EXPECT_EQ(Line0(insertField), "-1");
  EXPECT_EQ(Line0(deleteField), "0");

  desk.Click(widget, insert);
  EXPECT_TRUE(type->UpdateEditPanel(value, 0.1f));
  // The update puts the button back to normal itself. If it stayed selected, the next update would
  // insert another element.
  EXPECT_EQ(insertButton->GetState(), C3DUIElement::kStateNormal) << "one insert per click";
  EXPECT_FALSE(type->UpdateEditPanel(value, 0.1f));
  desk.Click(widget, insert);
  EXPECT_TRUE(type->UpdateEditPanel(value, 0.1f));
  EXPECT_EQ(Line0(countLabel), "Num Elements: 2");
  // A typed insert position places the new element there.
  CIntegerParamDef* element = static_cast<CIntegerParamDef*>(type->GetElementType());
  ASSERT_NE(element, nullptr);
  // Marks the first of the two elements. After an insert at 0 the mark must be found at index 1,
  // which shows that the old elements were moved up and not overwritten.
  CIntegerParamDef::Set(type->GetChildValue(value, 0), 7);
  desk.Retype(widget, insertAt, "0");
  desk.Click(widget, insert);
  EXPECT_TRUE(type->UpdateEditPanel(value, 0.1f));
  EXPECT_EQ(CIntegerParamDef::Get(type->GetChildValue(value, 1)), 7);

  // A delete position at the count does nothing, and the clear button is
  // then looked at in the same update.
  desk.Retype(widget, deleteAt, "3");
  desk.Click(widget, remove);
  // Both buttons are clicked before a single update. The refused delete must not end that update
  // early, or the clear would not happen in it.
  desk.Click(widget, clear);
  EXPECT_TRUE(type->UpdateEditPanel(value, 0.1f));
  EXPECT_EQ(CVectorParamDef::GetCount(value), 0u);
  EXPECT_EQ(Line0(countLabel), "Num Elements: 0");
  EXPECT_FALSE(type->UpdateEditPanel(value, 0.1f));
  type->SetEditWidget(nullptr);
  type->ReleaseParamValue(&value);
}

TEST(ParamPanelInput, AnEnumTakesTheClickedLineWhenTheButtonIsClicked) {
  ScopedParamManager manager;
  PanelDesk desk;
  auto* type = static_cast<CEnumParamDef*>(CEnumParamDef::Create("Boundary", {"Open", "Wall", "Wrap"}));
  // Four rows for three names leave an empty row at the bottom, which the click below the last
  // line needs.
  ChoicePanel panel(desk, 4);
  type->SetEditWidget(&panel.widget);
  void* value = type->NewParamValue();
  CEnumParamDef::Set(value, 1);
  type->BuildEditPanel(value);
  EXPECT_EQ(panel.lines->GetNumLines(), 3);
  EXPECT_EQ(panel.list->GetCurrentLine(), 1);
  EXPECT_EQ(Line0(panel.current), "Wall");

  // Rows are 0.5 high and start at z 0.5, so the middle of row 2 is at 0.5 - 2.5 * 0.5 = -0.75.
  desk.ClickRow(panel.widget, kList, 4, 2);
  EXPECT_EQ(panel.list->GetCurrentLine(), 2);
  EXPECT_FALSE(type->UpdateEditPanel(value, 0.0f)) << "picking a line alone changes nothing";
  EXPECT_EQ(CEnumParamDef::Get(value), 1);

  desk.Click(panel.widget, kChange);
  EXPECT_TRUE(type->UpdateEditPanel(value, 0.0f));
  EXPECT_EQ(CEnumParamDef::Get(value), 2);
  EXPECT_EQ(Line0(panel.current), "Wrap");
  EXPECT_EQ(panel.change->GetState(), C3DUIElement::kStateNormal);
  desk.Click(panel.widget, kChange);  // the value's own line
  // Taking the line that the value already has is not a change, so the caller is not told to
  // refresh.
  EXPECT_FALSE(type->UpdateEditPanel(value, 0.0f));

  // The arrow keys move through the list once a line was clicked; a click
  // below the last line keeps the last.
  desk.ClickRow(panel.widget, kList, 4, 3);
  EXPECT_EQ(panel.list->GetCurrentLine(), 2);
  PanelDesk::Key(panel.widget, vk::VK_UP);
  PanelDesk::Key(panel.widget, vk::VK_UP);
  EXPECT_EQ(panel.list->GetCurrentLine(), 0);
  desk.Click(panel.widget, kChange);
  EXPECT_TRUE(type->UpdateEditPanel(value, 0.0f));
  EXPECT_EQ(CEnumParamDef::Get(value), 0);
  EXPECT_EQ(Line0(panel.current), "Open");
  type->SetEditWidget(nullptr);
  type->ReleaseParamValue(&value);
}

TEST(ParamPanelInput, AFunctionKindChosenInTheListStartsFromItsDefaults) {
  ScopedParamManager manager;
  PanelDesk desk;
  CParamDef* type = manager->Find("Function");
  // Six rows show all six kinds at once, so a row's number is also its line and the list needs no
  // scrolling.
  ChoicePanel panel(desk, 6);
  type->SetEditWidget(&panel.widget);
  void* value = type->NewParamValue();
  type->BuildEditPanel(value);
  ASSERT_EQ(panel.lines->GetNumLines(), 6);
  EXPECT_EQ(Line0(panel.current), "ConstantFunction");

  desk.ClickRow(panel.widget, kList, 6, 1);  // a curve, whose type is not registered here
  desk.Click(panel.widget, kChange);
  EXPECT_TRUE(type->UpdateEditPanel(value, 0.0f));
  EXPECT_EQ(CFunctionNodeParamDef::Get(value).m_Kind, 1);
  // With the curve's type missing from this manager, the kind is still stored but the node has no
  // child to edit.
  EXPECT_EQ(type->GetNumChildren(value), 0u);

  desk.ClickRow(panel.widget, kList, 6, 5);
  PanelDesk::Key(panel.widget, vk::VK_HOME);
  for (int i = 0; i < 5; ++i) PanelDesk::Key(panel.widget, vk::VK_UP);
  EXPECT_EQ(panel.list->GetCurrentLine(), 0);
  desk.Click(panel.widget, kChange);
  EXPECT_TRUE(type->UpdateEditPanel(value, 0.0f));
  EXPECT_EQ(CFunctionNodeParamDef::Get(value).m_Kind, 0);
  // Going back to the constant must build its one child again, since the curve had left none.
  EXPECT_EQ(type->GetNumChildren(value), 1u);
  EXPECT_EQ(Line0(panel.current), "ConstantFunction");
  type->SetEditWidget(nullptr);
  type->ReleaseParamValue(&value);
}

TEST(ParamPanelInput, TypedFileNamesAndColourBytes) {
  vntest::ScopedTempDir dir;
  plat::fs::CreateDirectory("data");
  plat::fs::CreateDirectory("data/textures");
  // The file has to exist, because the test relies on its name giving a valid index and on a
  // shortened name giving -1.
  vntest::WriteText("data/textures/smoke.tga", "x");
  ScopedParamManager manager;
  ScopedResourceTable table;
  PanelDesk desk;
  {
    CParamDef* type = manager->Find("File");
    SingleValue w(desk);
    void* value = type->NewParamValue();
    type->ReadText(value, "data/textures/smoke.tga");
    ASSERT_GE(CFileParamDef::Get(value), 0);
    // Switched on beforehand, so the check below proves that building the panel turns it off. A
    // path could not be typed into a field that takes numbers only.
    w.field->SetNumbersOnly(true);
    type->SetEditWidget(&w.widget);
    type->BuildEditPanel(value);
    EXPECT_FALSE(w.field->IsNumbersOnly());
    EXPECT_FALSE(type->UpdateEditPanel(value, 0.0f));
    // Each tick registers what the field names so far.
    desk.Click(w.widget, kMain);
    PanelDesk::Key(w.widget, vk::VK_END);
    for (int i = 0; i < 6; ++i) PanelDesk::Key(w.widget, vk::VK_BACK);
    EXPECT_EQ(Line0(w.field), "data/textures/smo");
    EXPECT_TRUE(type->UpdateEditPanel(value, 0.0f));
    EXPECT_EQ(CFileParamDef::Get(value), -1);
    PanelDesk::Type(w.widget, "ke.tga");
    EXPECT_TRUE(type->UpdateEditPanel(value, 0.0f));
    // Registering the name again returns the index it already has, so the finished path must lead
    // back to that same entry.
    EXPECT_EQ(CFileParamDef::Get(value), table->Register("data/textures/smoke.tga"));
    type->SetEditWidget(nullptr);
    type->ReleaseParamValue(&value);
  }
  {
    CParamDef* type = manager->Find("Color");
    C3DUIContainer& widget = desk.Widget("RGBEdit");
    const char* names[4] = {"EditX", "EditY", "EditZ", "EditW"};
    Area areas[4];
    C3DUITextField* fields[4];
    for (int i = 0; i < 4; ++i) {
      // The four fields stand one below the other, 0.5 high with gaps of 0.5: the first from z 2.0
      // to 2.5, the last from -1.0 to -0.5.
      areas[i] = Area{-1.0f, 1.0f, 2.0f - float(i), 2.5f - float(i)};
      fields[i] = desk.Field(widget, names[i], areas[i]);
    }
    void* value = type->NewParamValue();
    // The highest byte is 0x40, which the EditW field shows as 64. The other bytes differ from
    // what is typed later, so a write to the wrong one is seen.
    CColorParamDef::Set(value, 0x4000FF00);
    type->SetEditWidget(&widget);
    type->BuildEditPanel(value);
    EXPECT_EQ(Line0(fields[3]), "64");
    EXPECT_FALSE(type->UpdateEditPanel(value, 0.0f));
    desk.Retype(widget, areas[0], "300");  // kept to its low byte
    EXPECT_TRUE(type->UpdateEditPanel(value, 0.0f));
    // 300 is 0x12C, and its low byte 0x2C goes into the second-highest byte. The carry must not
    // reach the 0x40 above it.
    EXPECT_EQ(CColorParamDef::Get(value), 0x402CFF00u);
    desk.Retype(widget, areas[2], "17");
    EXPECT_TRUE(type->UpdateEditPanel(value, 0.0f));
    // 17 is 0x11 and EditZ holds the lowest byte. The 0x2C from the earlier edit has to survive,
    // so changing one field must keep the other three.
    EXPECT_EQ(CColorParamDef::Get(value), 0x402CFF11u);
    type->SetEditWidget(nullptr);
    type->ReleaseParamValue(&value);
  }
}
