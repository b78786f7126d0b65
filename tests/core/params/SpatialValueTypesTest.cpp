/*
 * Checks the text forms, sizes and defaults of the vector, orientation and box parameter types,
 * and how a manager comes to have them. Each type is fetched by name, and its values pass through
 * ReadText and the typed Set on the way in and through Write, Display or the typed Get on the way
 * out. The last test follows registration: a type that a hook registers under a built-in name
 * takes the place of the built-in one. That hook is shared state and is cleared at the end.
 */
#include <gtest/gtest.h>

#include <string>

#include "ParamTestTypes.h"
#include "core/params/ParamHooks.h"
#include "core/params/SpatialValueTypes.h"
#include "core/params/VectorParamDef.h"

namespace {

// Starts from an empty string on every call, so a comparison sees the output of one WriteText call
// and nothing left from an earlier one.
std::string Write(CParamDef* type, void* value) {
  std::string out;
  type->WriteText(value, out, 3);
  return out;
}

std::string Display(CParamDef* type, void* value) {
  std::string out;
  type->GetDisplayText(value, out);
  return out;
}

}  // namespace

TEST(SpatialValueTypes, VectorTextsReadInTheirTokenRhythm) {
  ScopedParamManager manager;
  CParamDef* type = manager->Find("3DVector");
  ASSERT_EQ(type->GetValueSize(), 12u);
  struct Case {
    const char* text;
    C3DVector expected;
  } cases[] = {
      {"(1.5, -2, 3)", {1.5f, -2.0f, 3.0f}},
      {"(1,2)", {1.0f, 2.0f, 0.0f}},
      {"1,2,3", {0.0f, 0.0f, 0.0f}},  // the first number is skipped as a separator
      {"(4,5,6) // a comment", {4.0f, 5.0f, 6.0f}},
      {"(a,b,c)", {0.0f, 0.0f, 0.0f}},
      {"", {0.0f, 0.0f, 0.0f}},
  };
  // One value serves all cases, so each read must overwrite what the case before it left. After
  // "(1.5, -2, 3)" the text "(1,2)" has to bring z back from 3 to 0.
  void* value = type->NewParamValue();
  for (const Case& c : cases) {
    type->ReadText(value, c.text);
    C3DVector v = C3DVectorValueDef::Get(value);
    EXPECT_EQ(v.x, c.expected.x) << c.text;
    EXPECT_EQ(v.y, c.expected.y) << c.text;
    EXPECT_EQ(v.z, c.expected.z) << c.text;
  }
  // Both text forms round to two decimals, so 1.239 comes out as 1.24.
  C3DVectorValueDef::Set(value, C3DVector(1.239f, 0.0f, -4.0f));
  EXPECT_EQ(Write(type, value), "(1.24,0.00,-4.00)");
  EXPECT_EQ(Display(type, value), "(1.24,0.00,-4.00)");
  type->ReleaseParamValue(&value);

  CParamDef* type4 = manager->Find("4DVector");
  ASSERT_EQ(type4->GetValueSize(), 16u);
  void* value4 = type4->NewParamValue();
  EXPECT_EQ(Write(type4, value4), "(0.00,0.00,0.00,0.00)");
  type4->ReadText(value4, "(1, 2.5, -3, 0.126)");
  EXPECT_EQ(Write(type4, value4), "(1.00,2.50,-3.00,0.13)");
  EXPECT_EQ(Display(type4, value4), "(1.00,2.50,-3.00,0.13)");
  // The components that the text leaves out return to zero, although the read before had set them
  // to 2.5, -3 and 0.126.
  type4->ReadText(value4, "(7)");
  EXPECT_EQ(Write(type4, value4), "(7.00,0.00,0.00,0.00)");
  type4->ReleaseParamValue(&value4);
}

TEST(SpatialValueTypes, OrientationAndBoxTextsAndDefaults) {
  ScopedParamManager manager;
  CParamDef* orientation = manager->Find("Orientation");
  CParamDef* box = manager->Find("Box");
  // Twelve floats make 48 bytes: three rows of three and a position. A box is two corners of three
  // floats, 24 bytes.
  ASSERT_EQ(orientation->GetValueSize(), 48u);
  ASSERT_EQ(box->GetValueSize(), 24u);

  void* o = orientation->NewParamValue();
  COrientation placed;
  // Only the position is set, so the identity rows in the expected text come from the default
  // COrientation.
  placed.position.Set(1, 2, 3);
  COrientationValueDef::Set(o, placed);
  const std::string written =
      "(1.000000,0.000000,0.000000), (0.000000,1.000000,0.000000), (0.000000,0.000000,1.000000), "
      "(1.00,2.00,3.00)";
  EXPECT_EQ(Write(orientation, o), written);
  EXPECT_EQ(Display(orientation, o), "P(1.00,2.00,3.00), F(1.00,0.00,0.00)");
  orientation->ReadText(o, "(0.5,0.25,-1), (0,0,1), (0.125,2,3), (7.5,8,-9) // placed by hand");
  COrientation read = COrientationValueDef::Get(o);
  EXPECT_EQ(read.rows[0].x, 0.5f);
  EXPECT_EQ(read.rows[0].z, -1.0f);
  EXPECT_EQ(read.rows[1].z, 1.0f);
  EXPECT_EQ(read.rows[2].x, 0.125f);
  EXPECT_EQ(read.position.x, 7.5f);
  EXPECT_EQ(read.position.z, -9.0f);
  // Reads the writer's own text back, with six decimals for the rows and two for the position, and
  // expects the same text again.
  orientation->ReadText(o, written.c_str());
  EXPECT_EQ(Write(orientation, o), written);
  orientation->ReleaseParamValue(&o);

  void* b = box->NewParamValue();
  CBox fresh = CBoxValueDef::Get(b);
  // A new box is not empty: it reaches from -0.5 to 0.5 around the origin.
  EXPECT_EQ(fresh.min.x, -0.5f);
  EXPECT_EQ(fresh.max.z, 0.5f);
  CBoxValueDef::Set(b, CBox(C3DVector(0, 0, 0), C3DVector(2, 4, 6)));
  EXPECT_EQ(Write(box, b), "(0.00,0.00,0.00), (2.00,4.00,6.00)");
  // Corners are written but centre and size are displayed: (0,0,0) and (2,4,6) give the centre
  // (1,2,3) and the dimensions (2,4,6).
  EXPECT_EQ(Display(box, b), "(1.00,2.00,3.00), Dims(2.00,4.00,6.00)");
  box->ReadText(b, "(-1,-2,-3), (4,5,6)");
  EXPECT_EQ(Write(box, b), "(-1.00,-2.00,-3.00), (4.00,5.00,6.00)");
  box->ReleaseParamValue(&b);

  // Defaults with the editor closed.
  void* v = manager->Find("3DVector")->NewParamValue();
  EXPECT_EQ(Write(manager->Find("3DVector"), v), "(0.00,0.00,0.00)");
  manager->Find("3DVector")->ReleaseParamValue(&v);
  void* fo = orientation->NewParamValue();
  EXPECT_EQ(Display(orientation, fo), "P(0.00,0.00,0.00), F(1.00,0.00,0.00)");
  orientation->ReleaseParamValue(&fo);
}

TEST(SpatialValueTypes, EveryManagerHasThemUnlessTheLayersAboveRegisteredTheirOwn) {
  {
    ScopedParamManager manager;
    const char* names[] = {"3DVector", "4DVector", "Orientation", "Box"};
    for (const char* name : names) {
      ASSERT_NE(manager->Find(name), nullptr) << name;
      // The list type's name is the element's name plus "Vector", so "3DVector" has the list
      // "3DVectorVector".
      auto* vector = dynamic_cast<CVectorParamDef*>(manager->Find((std::string(name) + "Vector").c_str()));
      ASSERT_NE(vector, nullptr) << name;
      EXPECT_EQ(vector->GetElementType(), manager->Find(name));
    }
    EXPECT_NE(dynamic_cast<CBoxValueDef*>(manager->Find("Box")), nullptr);
  }
  // A type registered from above under one of the names is kept.
  GetParamHooks().registerTypes = [](CParamManager& manager) {
    auto* box = new CMultiParamDef("Box");
    // A refused type still belongs to the caller, which has to delete it. The hook must be set
    // before the manager below is made, so that this Box is there first.
    if (!manager.Register(box)) delete box;
  };
  {
    ScopedParamManager manager;
    EXPECT_EQ(dynamic_cast<CBoxValueDef*>(manager->Find("Box")), nullptr);
    EXPECT_NE(dynamic_cast<CMultiParamDef*>(manager->Find("Box")), nullptr);
    EXPECT_NE(dynamic_cast<C3DVectorValueDef*>(manager->Find("3DVector")), nullptr);
  }
  GetParamHooks().registerTypes = nullptr;
}
