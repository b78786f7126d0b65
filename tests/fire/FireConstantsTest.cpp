// GCC 12 takes std::function members inside <regex> for uninitialised when the
// address sanitizer instruments them (a false warning of that compiler alone).
#if defined(__SANITIZE_ADDRESS__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "FireTestFixture.h"
#include "core/params/ParamManager.h"
#include "core/resources/ResourceTable.h"
#include "fire/FireConstants.h"

using namespace firetest;

namespace {

// The NodeConstants block as the saver writes it, with two members replaced.
std::string NodeText(CParamDef* def, void* value, const char* resolution, const char* log2) {
  // Members are reached by position and the cast is unchecked, so index 4 must stay the node block
  // in the registered definition.
  auto* group = static_cast<CMultiParamDef*>(def);
  CParamDef* nodeDef = group->GetMember(4).m_Type;
  std::string text;
  nodeDef->WriteText(group->GetChildValue(value, 4), text, 0);
  // The pattern ends before the CR or LF, so only the value changes and the line end stays.
  text = std::regex_replace(text, std::regex("NodeResolution = [^\r\n]*"),
                            std::string("NodeResolution = ") + resolution);
  // The " = " after the name matters: the later pattern for ContainerDims cannot match the
  // ContainerDimsLog2 line, so the exponent set here survives it.
  text = std::regex_replace(text, std::regex("ContainerDimsLog2 = [^\r\n]*"),
                            std::string("ContainerDimsLog2 = ") + log2);
  // Derived members in the file are overwritten whatever they say.
  text = std::regex_replace(
      text, std::regex("(ContainerDims|ContainerDimsMask|NodeArea|OneOverMinRes) = [^\r\n]*"), "$1 = 99");
  return text;
}

}  // namespace

// Values made by the definitions are read through these structs by plain casts, so a size that
// differs would put members at the wrong offsets. Vector members are compared by their element
// type, since the vector itself holds no records in place.
TEST(FireConstants, RecordsMatchTheValueSizes) {
  ScopedParams params;
  CParamDef* def = GetFireConstantsDef();
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def, GetFireConstantsDef()) << "registered once";
  EXPECT_EQ(def->GetValueSize(), sizeof(FireConstants));
  auto* group = static_cast<CMultiParamDef*>(def);
  auto* fuels = static_cast<CVectorParamDef*>(group->GetMember(0).m_Type);
  EXPECT_EQ(fuels->GetElementType()->GetValueSize(), sizeof(FuelRecord));
  EXPECT_EQ(group->GetMember(4).m_Type->GetValueSize(), sizeof(NodeConstants));
  auto* profiles = static_cast<CVectorParamDef*>(group->GetMember(6).m_Type);
  EXPECT_EQ(profiles->GetElementType()->GetValueSize(), sizeof(ParticleProfileRecord));
}

TEST(FireConstants, NoTypeWithoutTheBasicTypes) {
  vntest::LogCapture log;
  CParamManager bare;
  // The global pointer now refers to a local object, so it must be cleared before the test ends;
  // the null set below does that and also serves the second check.
  SetParamManager(&bare);
  EXPECT_EQ(GetFireConstantsDef(), nullptr);
  // A failed build must leave no half-made type behind under the name.
  EXPECT_EQ(bare.Find("FireConstants"), nullptr);
  SetParamManager(nullptr);
  EXPECT_EQ(GetFireConstantsDef(), nullptr) << "no manager";
}

TEST(FireConstants, FreshValueHoldsTheDefaults) {
  ScopedParams params;
  CParamDef* def = GetFireConstantsDef();
  auto* k = static_cast<FireConstants*>(def->NewParamValue());
  EXPECT_EQ(GetNumFuels(*k), 0u);
  EXPECT_EQ(GetNumParticleProfiles(*k), 0u);
  // NullFuel is 0 even while the fuel list is empty, so looking up that index gives null and a
  // caller has to allow for it.
  EXPECT_EQ(GetFuelRecord(*k, 0), nullptr);
  EXPECT_EQ(k->NullFuel, 0);
  EXPECT_FLOAT_EQ(k->Burn.MaxDensity, 500.0f);
  EXPECT_FLOAT_EQ(k->Burn.MaxPrecipCoolingRate, 10.0f);
  EXPECT_FLOAT_EQ(k->Spread.SpreadFactorMax, 6.0f);
  EXPECT_EQ(k->Node.ContainerDims, 8);
  EXPECT_EQ(k->Node.MaxNumberToTick, 1200);
  // The definition made the value and must release it; the cast is there because the call takes
  // the address of a void pointer.
  def->ReleaseParamValue(reinterpret_cast<void**>(&k));
}

TEST(FireConstants, FuelDefaultsAndCaption) {
  FireWorld world;
  auto* group = static_cast<CMultiParamDef*>(world.Def());
  CParamDef* fuelDef = static_cast<CVectorParamDef*>(group->GetMember(0).m_Type)->GetElementType();
  // The definition works on raw bytes, so the block is sized by it and then copied into a
  // FuelRecord. The copy is bitwise and shares whatever the block holds, so only the block is
  // released, and the copy is not read afterwards.
  std::vector<uint8_t> block(fuelDef->GetValueSize());
  fuelDef->InitValue(block.data());
  FuelRecord fuel;
  std::memcpy(&fuel, block.data(), sizeof(fuel));
  EXPECT_STREQ(GetFuelName(fuel), "");
  EXPECT_FLOAT_EQ(fuel.DensityFactor, 0.4f);
  EXPECT_FLOAT_EQ(fuel.ResistanceFactor, 0.3125f);
  EXPECT_EQ(fuel.UseFoliageGeometry, 1);
  EXPECT_EQ(uint32_t(fuel.FuelColor), 0xFF000000u);  // a copy: the member is unaligned
  fuelDef->ReleaseValue(block.data());

  world.AddFuel("Brush", [](FuelRecord&) {});
  std::string caption;
  // Brush is found at index 4, behind the four fuels the world already has.
  fuelDef->GetDisplayText(const_cast<FuelRecord*>(GetFuelRecord(world.K(), 4)), caption);
  EXPECT_EQ(caption, "FuelType: Brush");
}

TEST(FireConstants, NodeConstantsAreDerivedOnEveryRead) {
  // For 1.5 and 4 the side is 1 << 4 = 16 cells, the mask 16 - 1 = 15, the area 1.5 * 1.5 = 2.25
  // and the container 16 * 1.5 = 24 across. The exponent is held to 0 through 15, so 40 gives
  // 32768 cells and -2 gives 1.
  struct Case {
    const char* resolution;
    const char* log2;
    int dims, mask;
    float res, area, containerRes;
  } cases[] = {
      {"1.5", "4", 16, 15, 1.5f, 2.25f, 24.0f},
      {"2", "0", 1, 0, 2.0f, 4.0f, 2.0f},
      {"2", "3", 8, 7, 2.0f, 4.0f, 16.0f},
      {"1", "40", 1 << 15, (1 << 15) - 1, 1.0f, 1.0f, 32768.0f},  // kept to a shift that exists
      {"1", "-2", 1, 0, 1.0f, 1.0f, 1.0f},
  };
  ScopedParams params;
  CParamDef* def = GetFireConstantsDef();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.resolution) + " / " + c.log2);
    void* value = def->NewParamValue();
    // Only the node block is given, its other members written from a fresh value. The derived ones
    // arrive as 99, so a reader that kept the file's numbers would fail the checks below.
    std::string text =
        "FireConstants = {\r\n\tNodeConstants = " + NodeText(def, value, c.resolution, c.log2) + "\r\n}\r\n";
    void* read = params.Manager().ReadParamText(def, text.c_str(), false);
    ASSERT_NE(read, nullptr);
    // This refers into the value just read, so the checks must come before its release.
    const NodeConstants& n = static_cast<FireConstants*>(read)->Node;
    EXPECT_FLOAT_EQ(n.NodeResolution, c.res);
    EXPECT_EQ(n.ContainerDims, c.dims);
    EXPECT_EQ(n.ContainerDimsMask, c.mask);
    EXPECT_FLOAT_EQ(n.NodeArea, c.area);
    EXPECT_FLOAT_EQ(n.OneOverMinRes, 1.0f / c.res);
    EXPECT_FLOAT_EQ(n.ContainerRes, c.containerRes);
    EXPECT_FLOAT_EQ(n.m_OneOverContainerRes, 1.0f / c.containerRes);
    def->ReleaseParamValue(&value);
    def->ReleaseParamValue(&read);
  }
}

TEST(FireConstants, MissingFileGivesTheDefaults) {
  vntest::ScopedTempDir dir;
  vntest::LogCapture log;
  ScopedParams params;
  CParamDef* def = GetFireConstantsDef();
  // A missing file still yields a usable value, filled with defaults, and the failure shows only
  // in the log.
  void* value = params.Manager().LoadParamFile(def, "data/Fire.ini", true);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(GetNumFuels(*static_cast<FireConstants*>(value)), 0u);
  EXPECT_TRUE(log.Contains("Error Loading File"));
  def->ReleaseParamValue(&value);
}

// The shipped constants: every value in the file is read (writing the value
// back gives the file's own text, comments aside) and the fuels are the ones
// the foliage colours name.
TEST(FireConstants, DemoDataParsesFully) {
  ScopedParams params;
  CParamDef* def = GetFireConstantsDef();
  const std::string path = std::string(VN_SOURCE_DIR) + "/data-src/Fire.ini";
  // Binary mode keeps the CR LF pairs on platforms that translate line ends, which the check on
  // line ends near the end relies on.
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in.good()) << path;
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::string original = buffer.str();
  // The particle profiles name files through the resource table.
  vntest::ScopedTempDir dir;
  std::filesystem::create_directories("data/textures/particles");
  for (const char* name : {"flames.psys", "smoke.psys"}) {
    std::filesystem::copy_file(std::string(VN_SOURCE_DIR) + "/data-src/textures/particles/" + name,
                               std::string("data/textures/particles/") + name);
  }
  CResourceTable table;
  // A failed ASSERT returns from the test at once, so a destructor clears the global table. The
  // scope is declared after the table and is therefore destroyed first, leaving no pointer to a
  // dead table.
  struct TableScope {
    explicit TableScope(CResourceTable* t) { SetResourceTable(t); }
    ~TableScope() { SetResourceTable(nullptr); }
  } tableScope(&table);
  void* value = params.Manager().ReadParamText(def, original.c_str(), false);
  ASSERT_NE(value, nullptr);

  // Written back, the value gives the file's own lines (comments aside, and
  // numbers as numbers: the designers write 0.35 where the saver writes
  // 0.34999999), so nothing in the file was skipped or misread.
  std::string written;
  params.Manager().WriteParamLine(def, value, written);
  // Drops blank lines, comment lines and trailing CR or NUL characters, but keeps the leading
  // tabs, so the nesting is compared as well.
  auto lines = [](const std::string& text) {
    std::vector<std::string> out;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
      while (!line.empty() && (line.back() == '\r' || line.back() == '\0')) line.pop_back();
      size_t first = line.find_first_not_of('\t');
      if (first == std::string::npos || line.compare(first, 2, "//") == 0) continue;
      out.push_back(line);
    }
    return out;
  };
  std::vector<std::string> fileLines = lines(original), savedLines = lines(written);
  // Lines are paired by index, so the counts must agree before the loop may run.
  ASSERT_EQ(fileLines.size(), savedLines.size());
  // The first group holds the tabs, the name and the equals sign, which must match exactly; the
  // second holds the number. A line that does not fit on both sides is compared as text.
  const std::regex number(R"(^(\t*\w+ = )(-?[0-9.]+)$)");
  for (size_t i = 0; i < fileLines.size(); ++i) {
    std::smatch a, b;
    if (std::regex_match(fileLines[i], a, number) && std::regex_match(savedLines[i], b, number)) {
      EXPECT_EQ(a[1].str(), b[1].str());
      // The tolerance is relative above 1 and absolute below: 500 may differ by 0.0005, while 0.35
      // against 0.34999999 differs by 0.00000001, well inside 0.000001.
      EXPECT_NEAR(std::stod(a[2].str()), std::stod(b[2].str()),
                  1e-6 * std::max(1.0, std::fabs(std::stod(a[2].str()))))
          << fileLines[i];
    } else {
      EXPECT_EQ(fileLines[i], savedLines[i]);
    }
  }
  EXPECT_NE(original.find("\r\n"), std::string::npos) << "CR LF line ends";

  const FireConstants& k = *static_cast<FireConstants*>(value);
  ASSERT_GE(GetNumFuels(k), 4u);
  EXPECT_STREQ(GetFuelName(*GetFuelRecord(k, k.NullFuel)), "None");
  def->ReleaseParamValue(&value);
}
