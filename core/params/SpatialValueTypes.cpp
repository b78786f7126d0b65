/*
 * Converts four fixed-size spatial structs to and from text and registers their types with a
 * parameter manager. Each type works on a raw value block: Get copies the struct out, Set copies
 * it back, and the type object itself keeps no state per value. The write formats and the token
 * counts skipped while reading form a pair, so a change to the punctuation of one needs the same
 * change in the other. Display texts go only to the user and need not be readable again.
 */
#include "core/params/SpatialValueTypes.h"

#include <cstdarg>
#include <cstdio>
#include <memory>

#include "core/params/ParamManager.h"
#include "core/text/KeyValueParser.h"
#include "core/text/Tokenizer.h"

// GetValueSize returns these sizes as literals, so a struct that grew would no longer fit the
// space reported for its value.
static_assert(sizeof(C3DVector) == 12 && sizeof(C4DVector) == 16);
static_assert(sizeof(COrientation) == 48 && sizeof(CBox) == 24);

namespace {

// Room for twelve "%.6f" numbers of the largest float.
void AppendFormat(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void AppendFormat(std::string& out, const char* format, ...) {
  // The largest float has 39 digits before the point, so "%.6f" yields at most 47 characters with
  // sign and decimals. Twelve of them make 564, which leaves ample space for brackets and commas;
  // vsnprintf would cut a longer text instead of overrunning the buffer.
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  out += text;
}

double D(float v) {
  return static_cast<double>(v);
}

// The value readers' token rhythm: Skip passes over tokens whatever they are,
// Number converts the next one (an empty token at the end converts to 0.0).
class SpatialTextReader {
 public:
  // A null text is read as an empty one, which makes all numbers 0.0. Brackets and commas are
  // separators and count as tokens of their own in Skip.
  explicit SpatialTextReader(const char* text)
      : m_Tokenizer(text != nullptr ? text : "", "(,)", kTextCommentMarker, kTextMaxTokenLength) {}
  SpatialTextReader& Skip(int n) {
    for (int i = 0; i < n; ++i) m_Tokenizer.NextToken();
    return *this;
  }
  float Number() { return TextToFloat(m_Tokenizer.NextToken()); }

 private:
  CTokenizer m_Tokenizer;
};

}  // namespace

// ---------------------------------------------------------------------------
// "3DVector"

C3DVectorValueDef::C3DVectorValueDef() : CParamDef(kParamType3DVector, "3DVector") {}

void C3DVectorValueDef::InitValue(void* value) {
  if (value != nullptr) Set(value, C3DVector());
}

void C3DVectorValueDef::WriteText(void* value, std::string& out, int) {
  C3DVector v = Get(value);
  AppendFormat(out, "(%.2f,%.2f,%.2f)", D(v.x), D(v.y), D(v.z));
}

void C3DVectorValueDef::ReadText(void* value, const char* text) {
  if (value == nullptr) return;
  SpatialTextReader in(text);
  C3DVector v;
  // For "(1.00,2.00,3.00)" this skips "(", reads 1.00, skips ",", reads 2.00, skips "," and reads
  // 3.00. The closing bracket is left unread.
  v.x = in.Skip(1).Number();
  v.y = in.Skip(1).Number();
  v.z = in.Skip(1).Number();
  Set(value, v);
}

void C3DVectorValueDef::GetDisplayText(void* value, std::string& out) {
  WriteText(value, out, 0);
}

// ---------------------------------------------------------------------------
// "4DVector"

C4DVectorValueDef::C4DVectorValueDef() : CParamDef(kParamType4DVector, "4DVector") {}

void C4DVectorValueDef::InitValue(void* value) {
  if (value != nullptr) Set(value, C4DVector());
}

void C4DVectorValueDef::WriteText(void* value, std::string& out, int) {
  C4DVector v = Get(value);
  AppendFormat(out, "(%.2f,%.2f,%.2f,%.2f)", D(v.x), D(v.y), D(v.z), D(v.w));
}

void C4DVectorValueDef::ReadText(void* value, const char* text) {
  if (value == nullptr) return;
  SpatialTextReader in(text);
  C4DVector v;
  v.x = in.Skip(1).Number();
  // Same rhythm as the 3D vector, with one more comma and number.
  v.y = in.Skip(1).Number();
  v.z = in.Skip(1).Number();
  v.w = in.Skip(1).Number();
  Set(value, v);
}

void C4DVectorValueDef::GetDisplayText(void* value, std::string& out) {
  WriteText(value, out, 0);
}

// ---------------------------------------------------------------------------
// "Orientation"

COrientationValueDef::COrientationValueDef() : CParamDef(kParamTypeOrientation, "Orientation") {}

void COrientationValueDef::InitValue(void* value) {
  if (value != nullptr) Set(value, COrientation());
}

void COrientationValueDef::WriteText(void* value, std::string& out, int) {
  COrientation o = Get(value);
  const C3DVector* r = o.rows;
  // Rotation components lie between -1 and 1, so two decimals would store 0.707107 as 0.71 and
  // skew the axes; the position keeps the coarser format.
  AppendFormat(out, "(%.6f,%.6f,%.6f), (%.6f,%.6f,%.6f), (%.6f,%.6f,%.6f), (%.2f,%.2f,%.2f)", D(r[0].x),
               D(r[0].y), D(r[0].z), D(r[1].x), D(r[1].y), D(r[1].z), D(r[2].x), D(r[2].y), D(r[2].z),
               D(o.position.x), D(o.position.y), D(o.position.z));
}

void COrientationValueDef::ReadText(void* value, const char* text) {
  if (value == nullptr) return;
  SpatialTextReader in(text);
  COrientation o;
  for (int row = 0; row < 3; ++row) {
    // The first row has only "(" before its first number. Later rows follow the end of the
    // previous one, so ")", "," and "(" have to be passed over, which makes three tokens.
    o.rows[row].x = in.Skip(row == 0 ? 1 : 3).Number();
    o.rows[row].y = in.Skip(1).Number();
    o.rows[row].z = in.Skip(1).Number();
  }
  // The position follows the third row with the same ")", "," and "(" in between.
  o.position.x = in.Skip(3).Number();
  o.position.y = in.Skip(1).Number();
  o.position.z = in.Skip(1).Number();
  Set(value, o);
}

void COrientationValueDef::GetDisplayText(void* value, std::string& out) {
  COrientation o = Get(value);
  AppendFormat(out, "P(%.2f,%.2f,%.2f), F(%.2f,%.2f,%.2f)", D(o.position.x), D(o.position.y), D(o.position.z),
               D(o.rows[0].x), D(o.rows[0].y), D(o.rows[0].z));
}

// ---------------------------------------------------------------------------
// "Box"

CBoxValueDef::CBoxValueDef() : CParamDef(kParamTypeBox, "Box") {}

void CBoxValueDef::InitValue(void* value) {
  if (value == nullptr) return;
  CBox box;
  // This gives a minimum of -0.5 and a maximum of 0.5 on each axis, so a new box has edges of
  // length 1 and not a volume of zero.
  box.SetFromCenterRadius(C3DVector(), 0.5f);
  Set(value, box);
}

void CBoxValueDef::WriteText(void* value, std::string& out, int) {
  CBox b = Get(value);
  AppendFormat(out, "(%.2f,%.2f,%.2f), (%.2f,%.2f,%.2f)", D(b.min.x), D(b.min.y), D(b.min.z), D(b.max.x),
               D(b.max.y), D(b.max.z));
}

void CBoxValueDef::ReadText(void* value, const char* text) {
  if (value == nullptr) return;
  SpatialTextReader in(text);
  CBox b;
  b.min.x = in.Skip(1).Number();
  b.min.y = in.Skip(1).Number();
  b.min.z = in.Skip(1).Number();
  // Three tokens separate the corners: the ")" of the minimum, the comma and the "(" of the
  // maximum.
  b.max.x = in.Skip(3).Number();
  b.max.y = in.Skip(1).Number();
  b.max.z = in.Skip(1).Number();
  Set(value, b);
}

void CBoxValueDef::GetDisplayText(void* value, std::string& out) {
  CBox b = Get(value);
  // A box from (0,0,0) to (2,4,6) is shown as "(1.00,2.00,3.00), Dims(2.00,4.00,6.00)". ReadText
  // expects the two corners, so this form must not be saved.
  C3DVector centre = (b.min + b.max) * 0.5f;
  C3DVector size = b.max - b.min;
  AppendFormat(out, "(%.2f,%.2f,%.2f), Dims(%.2f,%.2f,%.2f)", D(centre.x), D(centre.y), D(centre.z),
               D(size.x), D(size.y), D(size.z));
}

// ---------------------------------------------------------------------------

void RegisterSpatialValueTypes(CParamManager& manager) {
  // A type whose name is already taken, or which the manager refuses, is deleted when the
  // unique_ptr goes out of scope. Only after a successful Register does the pointer pass out of
  // its hands.
  auto add = [&manager](std::unique_ptr<CParamDef> type) {
    if (manager.Find(type->GetTypeName()) != nullptr) return;
    if (manager.Register(type.get())) type.release();
  };
  add(std::make_unique<C3DVectorValueDef>());
  add(std::make_unique<C4DVectorValueDef>());
  add(std::make_unique<COrientationValueDef>());
  add(std::make_unique<CBoxValueDef>());
}
