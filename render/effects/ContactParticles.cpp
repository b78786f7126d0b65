/*
 * Emits particles where two materials touch, driven by a text table that maps a contact type and a
 * pair of materials to particle systems. Loading parses the table once, in the constructor, into a
 * square grid of cells indexed by material pair. The cells borrow pointers to systems held in a
 * separate list, so one system can serve many cells. Emission looks up a cell and adds particles
 * to its systems, while ticking and rendering walk the system list and ignore the grid.
 */
#include "render/effects/ContactParticles.h"

#include <algorithm>
#include <cmath>

#include "core/diag/DebugLog.h"
#include "core/files/FileUtils.h"
#include "core/materials/MaterialType.h"
#include "core/math/Orientation.h"
#include "core/resources/ResourceTable.h"
#include "core/text/Tokenizer.h"
#include "platform/debug/Debug.h"
#include "render/effects/particles/ParticleRecords.h"
#include "render/effects/particles/ParticleSystem.h"

namespace {

// The position in this list is the contact type number that callers pass when emitting: static 0,
// impact 1, rolling 2, sliding 3. Reordering it changes their meaning, and the loop bound below
// must match its length.
constexpr const char* kContactNames[] = {"static", "impact", "rolling", "sliding"};

int32_t FindContactType(const char* token) {
  for (int32_t i = 0; i < 4; ++i) {
    if (EqualNoCase(token, kContactNames[i])) return i;
  }
  return -1;
}

int32_t FindMaterial(const char* token) {
  for (uint32_t i = 0; i < GetMaterialTypeCount(); ++i) {
    const char* name = GetMaterialTypeName(i);
    if (name != nullptr && EqualNoCase(token, name)) return int32_t(i);
  }
  return -1;
}

}  // namespace

CContactParticles::CContactParticles(const char* path) {
  Load(path);
}

CContactParticles::~CContactParticles() {
  // The cells hold raw pointers into m_Systems, so they go first.
  m_Cells.clear();
  for (auto& system : m_Systems) system->Release();
  m_Systems.clear();
}

const std::vector<CContactParticles::Effect>& CContactParticles::GetEffects(uint32_t first, uint32_t second) const {
  // Static, so that the returned reference stays valid for an out-of-range material.
  static const std::vector<Effect> none;
  if (first >= m_MaterialCount || second >= m_MaterialCount) return none;
  return m_Cells[size_t(first) * m_MaterialCount + second];
}

uint32_t CContactParticles::EmitAtContact(int32_t contactType, uint32_t first, uint32_t second,
                                          const C3DVector& point, float strength, float seconds, float& owed) {
  const std::vector<Effect>& effects = GetEffects(first, second);
  const Effect* lead = nullptr;
  for (const Effect& effect : effects) {
    if (effect.contactType == contactType && effect.system->GetDefinition() != nullptr) {
      lead = &effect;
      break;
    }
  }
  // The negated comparisons also turn away NaN. The caller's owed is left as it was.
  if (lead == nullptr || !(strength > 0.0f) || !(seconds > 0.0f)) return 0;
  // The first effect's rate sets the count; every effect of the kind gets it.
  owed += lead->system->GetEmissionRate() * std::min(strength, 1.0f) * seconds;
  // The fraction stays in owed, so the caller must keep it between calls. At rate 30, strength 0.5
  // and 0.016 seconds each call adds 0.24; the fifth reaches 1.2, emits one particle and leaves
  // 0.2. Anything above the cap also stays owed.
  const auto count = uint32_t(std::min(std::floor(owed), float(kMostParticlesPerSystem)));
  owed -= float(count);
  uint32_t emitted = 0;
  COrientation at;
  for (const Effect& effect : effects) {
    if (effect.contactType != contactType || effect.system->GetDefinition() == nullptr) continue;
    for (uint32_t i = 0; i < count; ++i) {
      at.position = point + effect.system->RandomOffsetInEmitBox();
      if (effect.system->Emit(at, C3DVector(), 1.0f, nullptr, CColor(0xFFFFFFFFu)) >= 0) ++emitted;
    }
  }
  return emitted;
}

void CContactParticles::Tick(float dt) {
  for (auto& system : m_Systems) system->Tick(dt);
}

void CContactParticles::Render(CRenderContext* context) {
  for (auto& system : m_Systems) system->Render(context);
}

void CContactParticles::Load(const char* path) {
  m_MaterialCount = GetMaterialTypeCount();
  // Sized before the file is looked for, so lookups find empty cells when there is none.
  m_Cells.assign(size_t(m_MaterialCount) * m_MaterialCount, {});
  if (path == nullptr || !FileExists(path)) return;
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, bytes)) return;
  // The parser gets no length and needs the terminating zero.
  bytes.push_back(0);
  Parse(reinterpret_cast<const char*>(bytes.data()));
}

// Reads entries of the form contactparticles = (type, material, material, path). A bad entry is
// dropped and scanning goes on to the next keyword; the closing parenthesis is passed over
// unchecked.
void CContactParticles::Parse(const char* text) {
  CTokenizer tokens(text, "=(),", "//", 256);
  auto expect = [&tokens](char separator) {
    // The token is consumed even when it does not match.
    const char* token = tokens.NextToken();
    if (token[0] == separator && token[1] == 0) return true;
    plat::debug::OutputDebugString("ContactParticles Parse Error!\n");
    return false;
  };
  CResourceTable* resources = GetResourceTable();
  for (const char* token = tokens.NextToken(); token[0] != 0; token = tokens.NextToken()) {
    if (!EqualNoCase(token, "contactparticles")) continue;
    if (!expect('=') || !expect('(')) continue;
    const int32_t type = FindContactType(tokens.NextToken());
    if (type < 0) {
      DebugPrintf("ContactParticles Parse Error - Bad Contact Type!\n");
      continue;
    }
    int32_t materials[2] = {-1, -1};
    bool good = true;
    for (int32_t& material : materials) {
      if (!expect(',')) {
        good = false;
        break;
      }
      const char* name = tokens.NextToken();
      material = FindMaterial(name);
      if (material < 0) {
        DebugPrintf("ContactParticles Parse Error! Bad Material Type '%s'\n", name);
        good = false;
        break;
      }
    }
    if (!good || !expect(',')) continue;
    const char* path = tokens.NextToken();
    const int32_t index = resources != nullptr && path[0] != 0 ? resources->Register(path) : -1;
    if (index < 0) {
      DebugPrintf("ContactParticles Parse Error - Bad Particle Reference '%s'!\n", path);
      continue;
    }
    CParticleSystem* system = nullptr;
    for (auto& known : m_Systems) {
      // Entries naming the same resource share one system.
      if (known->GetDefinitionIndex() == index) system = known.get();
    }
    if (system == nullptr) {
      auto created = std::make_unique<CParticleSystem>();
      COrientation identity;
      created->Create(index, nullptr, identity, 1.0f, true);
      // Its particles are placed where contacts happen, never at the
      // system's own place.
      if (ParticleSystemRecord* definition = created->GetDefinition())
        definition->EmitterReference.TickGeneratorsSeparate = 1;
      system = created.get();
      m_Systems.push_back(std::move(created));
    }
    const auto a = uint32_t(materials[0]), b = uint32_t(materials[1]);
    m_Cells[size_t(a) * m_MaterialCount + b].push_back({type, system});
    // Stored both ways round, so the order of the materials doesn't matter: with 10 materials,
    // pair (2, 5) fills cells 25 and 52. A material paired with itself is added once, or it would
    // emit twice.
    if (a != b) m_Cells[size_t(b) * m_MaterialCount + a].push_back({type, system});
  }
}
