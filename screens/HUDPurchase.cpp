/*
 * Sells units from a panel of buttons: a purchase is paid for when it joins a row's queue and
 * delivered later, when the row's cool-down is over and the pool still has units. Build must come
 * first, then BuildUnitButtons makes the records that the other methods reach by index.
 * DeliverQueuedUnits takes units from the pool, starts the cool-down and disables the button;
 * TickPurchaseTimers runs the cool-down and enables the button again. Hotshot and scooper rows
 * skip the queue and switch the command mode instead. Dirty flags put off the rewriting of counts,
 * the parking check and the refund of stalled queues.
 */
#include "screens/HUDPurchase.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "core/resources/ResourceTable.h"
#include "framework/level/SwoopCam.h"
#include "framework/world/GameWorld.h"
#include "rules/GameLogic.h"
#include "rules/VarnholtConstDef.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "screens/CommandLayer.h"
#include "screens/HUD.h"
#include "screens/HUDShared.h"
#include "ui/ArtSet.h"
#include "ui/Sprite.h"
#include "ui/UIButton.h"
#include "ui/UIButtonGroup.h"
#include "ui/UISprite.h"
#include "ui/UITextField.h"
#include "units/ActionSounds.h"
#include "units/CirclePoints.h"
#include "units/MoveToAction.h"
#include "units/StructureConstDef.h"
#include "units/UnitConstDef.h"
#include "units/VNStructure.h"
#include "units/VNUnit.h"

namespace {

// The index of a row is also its button's id, its select sound's index and the offset of its clock
// and text field ids.
struct PurchaseRow {
  const char* name;  // sprite and caption key
  int32_t unitType;
  bool group;
};
// The order is fixed by code below: rows 0 to 5 are pairs of a single and a group button, 2 and 3
// start a crew drop, 6 to 9 need a normal parking spot, 10 a heavy one, and 11 is the scooper
// strike. Unit types do not follow the row order.
const PurchaseRow kRows[CHUDPurchasePanel::kPurchaseRows] = {
    {"Grunt", 0, false},       {"GruntGroup", 0, true},  {"Hotshot", 1, false},
    {"HotshotGroup", 1, true}, {"Backburner", 2, false}, {"BackburnerGroup", 2, true},
    {"Bombradier", 5, false},  {"Bulldozer", 4, false},  {"Pumptruck", 6, false},
    {"Helicopter", 9, false},  {"Chinhook", 7, false},   {"Superscoop", 8, false},
};

// Parallel to kRows, so a row that is moved or added there needs the same change here.
const char* const kSelectSounds[CHUDPurchasePanel::kPurchaseRows] = {
    "data/sounds/peeps/crew/select_*.wav",          "data/sounds/peeps/crew/select_*.wav",
    "data/sounds/peeps/hotshot/select_*.wav",       "data/sounds/peeps/hotshot/select_*.wav",
    "data/sounds/peeps/backburner/select_*.wav",    "data/sounds/peeps/backburner/select_*.wav",
    "data/sounds/vehicles/bombadier_select_*.wav",  "data/sounds/vehicles/bulldozer_select_*.wav",
    "data/sounds/vehicles/watertruck_select_*.wav", "data/sounds/vehicles/helicopter_select_*.wav",
    "data/sounds/vehicles/chinook_select_*.wav",    "data/sounds/vehicles/airplane_select_*.wav",
};

const char* const kCannotDo = "data/sounds/ui/cannot_do.wav";
const char* const kHotshotMesh = "Data/Objects/characters/Hotshot/Hotshot.mesh";
const char* const kScooperMesh = "Data/Objects/Vehicles/SuperScoop/SuperScoop.mesh";
constexpr int32_t kScooperRow = 11;
// Stands in for a cool-down whose length is not known yet. At about eleven and a half days it does
// not run out by itself; RefreshUnitButton replaces it when the strike is settled or cancelled.
constexpr float kStrikePending = 999999.9f;
// A pool with this total or more shows no number on its button.
constexpr uint32_t kUnlimited = 9999;
// Field ids are the base plus the row, 200 to 211 and 220 to 231, so the two ranges stay apart.
constexpr int32_t kFirstQueuedFieldId = 200;
constexpr int32_t kFirstAvailableFieldId = 220;

bool IsVehicleRow(int32_t row) {
  return row >= 6 && row <= 9;
}

// Shows the message without a sound, because the click handler plays the refusal sound itself when
// QueuePurchase fails.
void SetCursorMessage(const char* key) {
  hud::SetCursorMessage(hud::TranslatedOrKey(key), 5.0f);
}

}  // namespace

void CHUDPurchasePanel::Build(CUIButtonGroup* topPanel) {
  m_TopPanel = topPanel;
  // The top panel owns the purchase panel; the pointer kept here only refers to it.
  m_PurchasePanel = topPanel->AddElement(std::make_unique<CUIButtonGroup>());
  m_PurchasePanel->m_UseOffset = 1;
  m_PendingHotshotRecord = -1;
  m_VehicleParkingFree = m_HeavyParkingFree = 1;
  m_StalledQueuesDirty = 0;
  CVarnholtLevel* level = m_Owner.Level();
  // The level's centre doubles as the mark for a home point not found yet; DeliverQueuedUnits
  // compares against it and then asks UpdateHomePoint.
  m_HomePoint = level != nullptr ? level->GetWorldCenter() : C3DVector(0, 0, 0);
}

void CHUDPurchasePanel::ShowRefusal(const char* key) {
  hud::SetCursorMessage(hud::Translated(key), 5.0f);
  PlayActionSound(kCannotDo);
}

int32_t CHUDPurchasePanel::GetPurchaseUnitType(int32_t row) {
  return row >= 0 && row < kPurchaseRows ? kRows[row].unitType : -1;
}

// A record's index differs from its button id as soon as a row is missing: with only rows 0, 1 and
// 6 on offer, button 6 is record 2. Gives -1 for a row that is not on the panel.
int32_t CHUDPurchasePanel::FindTrayRecord(int32_t buttonId) const {
  for (size_t i = 0; i < m_PurchaseRecords.size(); ++i) {
    if (m_PurchaseRecords[i].buttonId == buttonId) return int32_t(i);
  }
  return -1;
}

// Rebuilds the panel only when the offered rows or their group sizes differ from the records. A
// rebuild changes record indices and replaces the elements, so indices and field pointers taken
// earlier no longer hold.
void CHUDPurchasePanel::BuildUnitButtons() {
  CGameLogic* logic = m_Owner.Logic();
  if (logic == nullptr || m_PurchasePanel == nullptr) return;
  logic->m_PoolsChanged = false;
  m_Owner.m_VehicleButtonsDirty = 1;
  // The rows the pools offer now, with their group sizes. Money and pools
  // change every tick while cash flows in; when the rows stay the same the
  // panel keeps its queues, cool-downs and clocks and only the counts are
  // written again.
  int32_t rows[kPurchaseRows];
  uint32_t sizes[kPurchaseRows];
  int32_t n = 0;
  for (int32_t row = 0; row < kPurchaseRows; ++row) {
    const UnitPool* pool = logic->GetPool(uint32_t(kRows[row].unitType));
    // A row needs a pool with a total above zero and a known unit type. A pool that is merely used
    // up for now keeps its row, since the total and not the available count decides.
    if (pool == nullptr || pool->total == 0 || m_Owner.UnitType(kRows[row].unitType) == nullptr) continue;
    rows[n] = row;
    sizes[n] = kRows[row].group ? pool->atOnce : 1u;
    ++n;
  }
  // Compared position by position, so a changed group size also forces a rebuild, because the
  // price in the tooltip depends on it.
  bool same = size_t(n) == m_PurchaseRecords.size();
  for (int32_t i = 0; same && i < n; ++i)
    same = m_PurchaseRecords[size_t(i)].buttonId == rows[i] &&
           m_PurchaseRecords[size_t(i)].groupSize == sizes[i];
  if (same) {
    m_Owner.m_CountsDirty = 1;
    return;
  }
  m_Owner.ShowDangerIndicator(false);

  // Rows that leave the panel give back what was paid for their queues;
  // rows that stay keep their state.
  std::vector<HudUnitButtonRecord> kept = std::move(m_PurchaseRecords);
  // Moving from a vector leaves its content unspecified, so it is emptied before new records go
  // in.
  m_PurchaseRecords.clear();
  // The refund uses the old group size, which is what was paid for: two queued groups of 4 at 50
  // each give back 400. A row whose group size changed counts as leaving and starts again with an
  // empty queue.
  for (size_t i = 0; i < kept.size(); ++i) {
    bool stays = false;
    for (int32_t j = 0; j < n; ++j)
      stays = stays || (rows[j] == kept[i].buttonId && sizes[j] == kept[i].groupSize);
    const UnitConstants* type = m_Owner.UnitType(kept[i].unitType);
    if (!stays && kept[i].queued > 0 && type != nullptr)
      logic->SetMoney(logic->GetMoney() +
                      float(kept[i].groupSize) * type->ResourceCost * float(kept[i].queued));
  }
  // This takes away the buttons, text fields and clocks together, so the pointers in the kept
  // records must not be used after it.
  m_PurchasePanel->DeleteAllElements();
  const int32_t rollover = hud::RegisterSound("data/sounds/ui/alt_rollover_c.wav");
  hud::RegisterSound("data/sounds/ui/ingame_downclick_a.wav");
  const int32_t click = hud::RegisterSound("data/sounds/ui/ingame_downclick_c.wav");
  CFont* font = hud::Font(m_Owner.GetArtSet()->m_UsesTextureFonts != 0, 12, 0xF1782F);
  float y = 0.0f;
  char text[160];
  for (int32_t i = 0; i < n; ++i) {
    const int32_t row = rows[i];
    const UnitConstants* type = m_Owner.UnitType(kRows[row].unitType);
    const UnitPool* pool = logic->GetPool(uint32_t(kRows[row].unitType));
    HudUnitButtonRecord record;
    record.buttonId = row;
    record.clockId = row + kHudFirstClock;
    record.unitType = kRows[row].unitType;
    record.groupSize = sizes[i];
    // Two columns at 1 and 54, with a new line every 50 pixels after each odd index: the fifth
    // button, index 4, stands at 1, 100.
    record.x = (i % 2) == 0 ? 1.0f : 54.0f;
    record.y = y;
    // Only the cool-down, the enabled flag and the queue are carried over; the text fields are
    // made new below.
    for (const HudUnitButtonRecord& old : kept) {
      if (old.buttonId != row || old.groupSize != record.groupSize) continue;
      record.coolDown = old.coolDown;
      record.coolDownTotal = old.coolDownTotal;
      record.enabled = old.enabled;
      record.queued = old.queued;
    }
    // The row serves as the element id, which is how the other methods find the button again. A
    // negative sound id is passed on as 0.
    auto button = std::make_unique<CUIButton>(
        row, hud::Sprite(m_Owner.GetHudArt(), kRows[row].name), int(record.x),
        int(record.y), -1, click < 0 ? 0 : click, rollover < 0 ? 0 : rollover);
    const char* name = GetString(kRows[row].name);
    if (name == nullptr) name = kRows[row].name;
    // The fraction is cut off for the tooltip only; payment uses the full ResourceCost.
    const int cost = int(type->ResourceCost);
    if (kRows[row].group) {
      std::snprintf(text, sizeof(text), "%s (%i) $%i", name, int(record.groupSize),
                    cost * int(record.groupSize));
    } else {
      std::snprintf(text, sizeof(text), "%s $%i", name, cost);
    }
    button->m_TooltipText = text;
    if (record.enabled == 0) button->m_State = kUIDisabled;
    m_PurchasePanel->AddElement(std::move(button));
    // A single row points at the record after it and a group row at the one before it. Twins share
    // one cool-down and are enabled and disabled together.
    if (row == 0 || row == 2 || row == 4) {
      record.twin = i + 1;
    } else if (row == 1 || row == 3 || row == 5) {
      record.twin = i - 1;
    }
    const int x0 = int(record.x), y0 = int(record.y);
    record.queuedField = m_PurchasePanel->AddElement(std::make_unique<CUITextField>(
        kFirstQueuedFieldId + row, font, nullptr, x0 + 35, y0 + 35, x0 + 53, y0 + 53));
    record.availableField = m_PurchasePanel->AddElement(std::make_unique<CUITextField>(
        kFirstAvailableFieldId + row, font, nullptr, x0 + 3, y0, x0 + 53, y0 + 53));
    record.queuedField->m_KeyboardEnabled = record.availableField->m_KeyboardEnabled = false;
    if (record.queued > 0) {
      std::snprintf(text, sizeof(text), "%i", record.queued);
      record.queuedField->SetText(text);
    }
    if (pool->total < kUnlimited) {
      std::snprintf(text, sizeof(text), "%u", pool->total);
      record.availableField->SetText(text);
    }
    m_PurchaseRecords.push_back(record);
    if (i % 2 == 1) y += 50.0f;
  }
  // The twin of the last row of a pair that lost its partner points at
  // nothing.
  for (HudUnitButtonRecord& record : m_PurchaseRecords) {
    if (record.twin >= int32_t(m_PurchaseRecords.size()) ||
        (record.twin >= 0 && m_PurchaseRecords[size_t(record.twin)].unitType != record.unitType))
      record.twin = -1;
  }
  for (size_t i = 0; i < m_PurchaseRecords.size(); ++i) {
    // The old clocks went with the panel's elements, so rows that are still cooling get new ones.
    // This waits until the list is complete because SetClock reads the record by index.
    if (m_PurchaseRecords[i].enabled == 0 && m_PurchaseRecords[i].coolDown > 0.0f) SetClock(int32_t(i), true);
  }
}

// Takes the money at once and adds one entry, which stands for a whole group. On refusal neither
// the money nor the queue changes.
bool CHUDPurchasePanel::QueuePurchase(int32_t index) {
  CGameLogic* logic = m_Owner.Logic();
  if (logic == nullptr || index < 0 || size_t(index) >= m_PurchaseRecords.size()) return false;
  HudUnitButtonRecord& record = m_PurchaseRecords[size_t(index)];
  const UnitConstants* type = m_Owner.UnitType(record.unitType);
  if (type == nullptr) return false;
  const uint32_t available = logic->GetAvailableUnitCount(uint32_t(record.unitType));
  // Compares the units already queued with those available: for a single row with 3 available, a
  // third purchase passes at 2 and a fourth is refused at 3. The 64-bit product cannot wrap.
  if (uint64_t(record.groupSize) * uint64_t(record.queued) >= available) {
    SetCursorMessage("Unit limit reached");
    return false;
  }
  const float cost = float(record.groupSize) * type->ResourceCost;
  if (cost > logic->GetMoney()) {
    SetCursorMessage("Cant Afford");
    return false;
  }
  logic->SetMoney(logic->GetMoney() - cost);
  ++record.queued;
  char text[16];
  std::snprintf(text, sizeof(text), "%i", record.queued);
  hud::SetFieldText(record.queuedField, text);
  return true;
}

// Removes one entry without giving money back, since DeliverQueuedUnits calls it for units that
// have just been taken from the pool.
bool CHUDPurchasePanel::DequeuePurchase(int32_t index) {
  if (index < 0 || size_t(index) >= m_PurchaseRecords.size()) return false;
  HudUnitButtonRecord& record = m_PurchaseRecords[size_t(index)];
  if (record.queued <= 0) return false;
  --record.queued;
  // Cleared first, so that an empty queue shows nothing instead of a zero.
  if (record.queuedField != nullptr) record.queuedField->Clear();
  if (record.queued != 0) {
    char text[16];
    std::snprintf(text, sizeof(text), "%i", record.queued);
    hud::SetFieldText(record.queuedField, text);
  }
  m_Owner.m_CountsDirty = 1;
  return true;
}

// Empties the whole queue and returns its price: three queued singles at 100 give back 300. With
// an empty queue the sum is zero, so repeated calls do no harm.
void CHUDPurchasePanel::CancelQueuedPurchases(int32_t index) {
  CGameLogic* logic = m_Owner.Logic();
  if (logic == nullptr || index < 0 || size_t(index) >= m_PurchaseRecords.size()) return;
  HudUnitButtonRecord& record = m_PurchaseRecords[size_t(index)];
  const UnitConstants* type = m_Owner.UnitType(record.unitType);
  if (type != nullptr)
    logic->SetMoney(logic->GetMoney() + float(record.groupSize) * type->ResourceCost * float(record.queued));
  record.queued = 0;
  if (record.queuedField != nullptr) record.queuedField->Clear();
}

// The clock element itself is the record of whether a clock is shown; no separate flag is kept.
// The index must be valid.
bool CHUDPurchasePanel::HasClock(int32_t index) const {
  return m_PurchasePanel != nullptr &&
         m_PurchasePanel->FindElement(m_PurchaseRecords[size_t(index)].clockId) != nullptr;
}

// Adds or removes the clock over the button; showing a clock that is already there changes
// nothing. The index must be valid.
void CHUDPurchasePanel::SetClock(int32_t index, bool shown) {
  const HudUnitButtonRecord& record = m_PurchaseRecords[size_t(index)];
  if (m_PurchasePanel == nullptr) return;
  if (!shown) {
    m_PurchasePanel->RemoveElement(record.clockId);
    return;
  }
  if (HasClock(index)) return;
  // A reference into the cache, so the sprite found on first use is stored and used again after a
  // rebuild.
  CSprite*& sprite = m_ClockSprites[record.buttonId];
  if (sprite == nullptr) sprite = hud::Sprite(m_Owner.GetHudArt(), "Timer");
  if (sprite != nullptr) {
    sprite->SetFrame(sprite->GetFrameCount() - 1);
    sprite->m_AnimationTime = 0.0f;
    // The sprite must not play by itself, because UpdateClockFrames sets its frame from the
    // cool-down.
    sprite->m_Playing = 0;
  }
  m_PurchasePanel->AddElement(
      std::make_unique<CUISprite>(record.clockId, sprite, int(record.x), int(record.y)));
}

// Switches a row and its twin together. A row can end up disabled without a clock, which means
// that nothing is on its way; CancelStalledQueues looks for exactly that pair of signs.
void CHUDPurchasePanel::SetUnitButtonEnabled(int32_t index, bool enable) {
  CGameLogic* logic = m_Owner.Logic();
  // A walk over the record and its twins; at most every record once.
  for (size_t steps = 0;
       index >= 0 && size_t(index) < m_PurchaseRecords.size() && steps < m_PurchaseRecords.size(); ++steps) {
    HudUnitButtonRecord& record = m_PurchaseRecords[size_t(index)];
    // Asked before anything changes and for each twin anew, since the group sizes differ: with 2
    // units available a single can still come while a group of 4 cannot.
    const bool ok = CanDeliverUnit(index) && logic != nullptr &&
                    logic->GetAvailableUnitCount(uint32_t(record.unitType)) >= record.groupSize;
    CUIElement* button = m_PurchasePanel != nullptr ? m_PurchasePanel->FindElement(record.buttonId) : nullptr;
    if (enable) {
      // Also ends the walk when the twin points back to a row enabled a step earlier.
      if (record.enabled != 0) return;
      SetClock(index, false);
      if (!ok) {
        // Nothing can come now: the queue waits for the stalled check,
        // which gives its money back.
        record.enabled = 0;
        m_StalledQueuesDirty = 1;
        return;
      }
      record.enabled = 1;
      if (button != nullptr) button->m_State = kUINormal;
    } else if (record.enabled != 0) {
      // The clock is shown only if a unit can still come once the cool-down ends.
      if (ok) SetClock(index, true);
      record.enabled = 0;
      if (button != nullptr) button->m_State = kUIDisabled;
    } else {
      // The row was disabled already, so only its clock is brought up to date, and a row that can
      // no longer deliver is left to the stalled check.
      if (ok) {
        SetClock(index, true);
      } else {
        SetClock(index, false);
        m_StalledQueuesDirty = 1;
      }
      return;
    }
    index = record.twin;
  }
}

// Needs a Command Center for every row, and for rows 6 to 10 also a free parking spot of the right
// kind. As a side effect it stores the parking result it has just found.
bool CHUDPurchasePanel::CanDeliverUnit(int32_t index) {
  CGameLogic* logic = m_Owner.Logic();
  CVNStructure* centre = logic != nullptr ? CUnitLevel::GetStructure(logic->FindCommandCenter()) : nullptr;
  if (centre == nullptr || index < 0 || size_t(index) >= m_PurchaseRecords.size()) return false;
  const int32_t row = m_PurchaseRecords[size_t(index)].buttonId;
  if (IsVehicleRow(row)) {
    const bool free = centre->FindFreeParkingSpot(false) >= 0;
    m_VehicleParkingFree = free ? 1 : 0;
    return free;
  }
  if (row == 10) {
    const bool free = centre->FindFreeParkingSpot(true) >= 0;
    m_HeavyParkingFree = free ? 1 : 0;
    return free;
  }
  return true;
}

// Brings the buttons of rows 6 to 10 in line with the parking spots, which are looked up once for
// all of them. Without a Command Center the buttons stay as they are.
void CHUDPurchasePanel::RefreshVehicleButtons() {
  m_Owner.m_VehicleButtonsDirty = 0;
  CGameLogic* logic = m_Owner.Logic();
  CVNStructure* centre = logic != nullptr ? CUnitLevel::GetStructure(logic->FindCommandCenter()) : nullptr;
  if (centre == nullptr) return;
  const bool vehicleFree = centre->FindFreeParkingSpot(false) >= 0;
  const bool heavyFree = centre->FindFreeParkingSpot(true) >= 0;
  for (int32_t row = 6; row <= 10; ++row) {
    const int32_t index = FindTrayRecord(row);
    if (index < 0) continue;
    const bool present = m_PurchasePanel != nullptr && m_PurchasePanel->FindElement(row) != nullptr;
    // A cooling row stays disabled even if a spot is free; the call only checks its clock again.
    // The exact comparison works because TickPurchaseTimers sets a finished cool-down to exactly
    // zero.
    if (m_PurchaseRecords[size_t(index)].coolDown != 0.0f) {
      SetUnitButtonEnabled(index, false);
    } else if (present) {
      SetUnitButtonEnabled(index, row == 10 ? heavyFree : vehicleFree);
    }
  }
  m_VehicleParkingFree = vehicleFree ? 1 : 0;
  m_HeavyParkingFree = heavyFree ? 1 : 0;
}

void CHUDPurchasePanel::RefreshAvailableCounts() {
  m_Owner.m_CountsDirty = 0;
  CGameLogic* logic = m_Owner.Logic();
  char text[16];
  for (HudUnitButtonRecord& record : m_PurchaseRecords) {
    if (record.availableField != nullptr) record.availableField->Clear();
    if (logic == nullptr) continue;
    const uint32_t count = logic->GetAvailableUnitCount(uint32_t(record.unitType));
    const UnitPool* pool = logic->GetPool(uint32_t(record.unitType));
    // The number stays blank for an empty pool as well as for an unlimited one; the field has
    // already been cleared above.
    if (count == 0 || pool == nullptr || m_Owner.UnitType(record.unitType) == nullptr || pool->total >= kUnlimited)
      continue;
    std::snprintf(text, sizeof(text), "%u", count);
    hud::SetFieldText(record.availableField, text);
  }
}

// A row that is disabled but still has its clock is only cooling, so its queue is kept.
void CHUDPurchasePanel::CancelStalledQueues() {
  m_StalledQueuesDirty = 0;
  for (size_t i = 0; i < m_PurchaseRecords.size(); ++i) {
    if (m_PurchaseRecords[i].enabled == 0 && !HasClock(int32_t(i))) CancelQueuedPurchases(int32_t(i));
  }
}

void CHUDPurchasePanel::TickPurchaseTimers(float seconds) {
  for (size_t i = 0; i < m_PurchaseRecords.size(); ++i) {
    HudUnitButtonRecord& record = m_PurchaseRecords[i];
    if (record.coolDown <= 0.0f) continue;
    record.coolDown -= seconds;
    if (record.coolDown > 0.0f) continue;
    record.coolDown = 0.0f;
    // This enables the twin as well; when the twin's own cool-down ends, its call finds it enabled
    // and returns.
    SetUnitButtonEnabled(int32_t(i), true);
  }
}

// Starts the same cool-down on the row and its twin. The total is kept beside the running value so
// that UpdateClockFrames can work out the elapsed share. The index must be valid.
void CHUDPurchasePanel::SetCoolDown(int32_t index, float seconds) {
  HudUnitButtonRecord& record = m_PurchaseRecords[size_t(index)];
  record.coolDown = record.coolDownTotal = seconds;
  if (record.twin >= 0 && size_t(record.twin) < m_PurchaseRecords.size()) {
    m_PurchaseRecords[size_t(record.twin)].coolDown = seconds;
    m_PurchaseRecords[size_t(record.twin)].coolDownTotal = seconds;
  }
}

// Without a Command Center or a free start spot the old home point stays, and a later delivery
// tries again while it still equals the level's centre.
void CHUDPurchasePanel::UpdateHomePoint() {
  CGameLogic* logic = m_Owner.Logic();
  CVNStructure* centre = logic != nullptr ? CUnitLevel::GetStructure(logic->FindCommandCenter()) : nullptr;
  if (centre == nullptr) return;
  const int32_t spot = centre->FindFreeSpot(kSpotStartPoint, kNoObjectId);
  if (spot >= 0) m_HomePoint = centre->GetSpot(spot)->transform.position;
}

// Picks the current rally slot on a circle of radius 5 around the centre, so that units sent one
// after another do not all stop at one place. With no slots, or a slot outside the circle's
// points, the centre itself is used.
void CHUDPurchasePanel::GetRallyPoint(C3DVector& out, const C3DVector& centre) const {
  CGameLogic* logic = m_Owner.Logic();
  const int32_t count = logic != nullptr ? logic->m_RallySlotCount : 0;
  if (count <= 0) {
    out = centre;
    return;
  }
  std::vector<C3DVector>& points = m_PointScratch;
  MakeCirclePoints(centre, 5.0f, count, points);
  const int32_t slot = logic->m_RallySlotIndex;
  out = slot >= 0 && size_t(slot) < points.size() ? points[size_t(slot)] : centre;
}

// Hands over at most one queue entry per row in each call. Rows that are cooling or have an empty
// queue are passed over.
void CHUDPurchasePanel::DeliverQueuedUnits() {
  CGameLogic* logic = m_Owner.Logic();
  CVarnholtLevel* level = m_Owner.Level();
  CGameWorld* world = GetGameWorld();
  if (logic == nullptr || level == nullptr || world == nullptr) return;
  for (size_t i = 0; i < m_PurchaseRecords.size(); ++i) {
    HudUnitButtonRecord& record = m_PurchaseRecords[i];
    const UnitConstants* type = m_Owner.UnitType(record.unitType);
    if (record.queued <= 0 || record.coolDown > 0.0f || type == nullptr) continue;
    const C3DVector centreOfLevel = level->GetWorldCenter();
    if ((m_HomePoint - centreOfLevel).Length() == 0.0f) UpdateHomePoint();
    const uint32_t n = logic->TakeUnitFromPool(uint32_t(record.unitType), record.groupSize);
    // If the pool gave nothing the entry stays queued, already paid for, and is tried again on a
    // later call.
    if (n != 0) DequeuePurchase(int32_t(i));
    std::vector<C3DVector> spawns;
    MakeCirclePoints(m_HomePoint, 2.0f, int32_t(n), spawns);
    for (uint32_t k = 0; k < n && k < spawns.size(); ++k) {
      CCommandLayer* commands = m_Owner.Commands();
      if (record.buttonId == kScooperRow) {
        if (commands != nullptr) commands->SetCommandMode(kModeScooperStrike);
      } else if (type->BuildingBaseFileName == -1) {
        auto unit = std::make_unique<CVNUnit>();
        COrientation at;
        at.SetIdentity();
        at.position = spawns[k];
        unit->Init(at, type);
        CVNUnit* made = unit.release();  // the world owns it from here
        world->NotifyNewObject(made, kNoObjectId);
        SetCoolDown(int32_t(i), logic->GetTimeToFullPool(uint32_t(record.unitType)));
        SetUnitButtonEnabled(int32_t(i), false);
        C3DVector rally;
        // The rally circle lies 40 units from the new unit along negative y.
        GetRallyPoint(rally, made->GetPosition() - C3DVector(0.0f, 40.0f, 0.0f));
        made->SetActionScript(std::make_unique<CMoveToAction>(rally), true);
        // The slot index lives in the game logic, so successive deliveries carry on around the
        // circle: with 6 slots, slot 5 is followed by slot 0.
        ++logic->m_RallySlotIndex;
        if (logic->m_RallySlotIndex >= logic->m_RallySlotCount) logic->m_RallySlotIndex = 0;
      } else {
        DeliverVehicle(int32_t(i), type);
      }
      m_Owner.m_VehicleButtonsDirty = 1;
    }
  }
}

// Expects a valid index and an existing logic, level and world, which DeliverQueuedUnits has
// checked. The units have already left the pool and the queue when this runs.
void CHUDPurchasePanel::DeliverVehicle(int32_t index, const UnitConstants* type) {
  CGameLogic* logic = m_Owner.Logic();
  CVarnholtLevel* level = m_Owner.Level();
  CGameWorld* world = GetGameWorld();
  HudUnitButtonRecord& record = m_PurchaseRecords[size_t(index)];
  // The structure type whose mesh is the unit's base file.
  const StructureConstants* base = nullptr;
  uint32_t baseIndex = 0;
  for (uint32_t s = 0; s < level->GetNumStructureTypes(); ++s) {
    const StructureConstants* candidate = level->GetStructureType(s);
    if (candidate != nullptr && candidate->MeshFilename == type->BuildingBaseFileName) {
      base = candidate, baseIndex = s;
      break;
    }
  }
  CVNStructure* centre = CUnitLevel::GetStructure(logic->FindCommandCenter());
  CCommandLayer* commands = m_Owner.Commands();
  if (centre == nullptr) {
    // No Command Center to park at: the player places the base instead.
    if (commands != nullptr && base != nullptr) {
      commands->SetPlacement(nullptr, nullptr, true);
      commands->SetCommandMode(kModeBuild);
      commands->SetPlacement(base, type, false);
    }
    return;
  }
  // CanDeliverUnit makes the same choice by row 10, so both must agree on which type needs a heavy
  // spot.
  const bool heavy = std::strcmp(GetObjectTypeName(*type), "Chinook") == 0;
  const int32_t spot = centre->FindFreeParkingSpot(heavy);
  if (spot < 0 || base == nullptr) {
    // No spot or no matching structure: the units taken by the caller go back to the pool.
    logic->RestockPool(uint32_t(record.unitType), record.groupSize);
    return;
  }
  const CFootprint* footprint = level->GetStructureFootprint(baseIndex);
  auto structure = std::make_unique<CVNStructure>();
  structure->InitFromType(centre->GetSpot(spot)->transform, base,
                          footprint != nullptr ? *footprint : CFootprint(), false);
  CVNStructure* placed = structure.release();  // the world owns it from here
  world->NotifyNewObject(placed, kNoObjectId);
  placed->Place(type, spot);
  SetCoolDown(index, logic->GetTimeToFullPool(uint32_t(record.unitType)));
  SetUnitButtonEnabled(index, false);
  // The camera turns to the middle of the new structure's bounds.
  if (CSwoopCam* camera = level->GetSwoopCam())
    camera->SetFocalPoint((placed->m_Bounds.min + placed->m_Bounds.max) * 0.5f, true);
}

void CHUDPurchasePanel::HandlePurchaseClick(int32_t id) {
  CGameLogic* logic = m_Owner.Logic();
  CVarnholtLevel* level = m_Owner.Level();
  CCommandLayer* commands = m_Owner.Commands();
  const int32_t index = FindTrayRecord(id);
  if (logic == nullptr || level == nullptr || index < 0) return;
  HudUnitButtonRecord& record = m_PurchaseRecords[size_t(index)];
  // Hotshots are not queued: the player first picks the place to drop them. Money is only compared
  // here, not taken, and a click during a running drop is ignored.
  if (id == 2 || id == 3) {
    if (record.enabled == 0 || commands == nullptr || commands->GetCommandMode() == kModeCrewDrop) return;
    const UnitConstants* hotshot = level->FindUnitTypeByMesh(kHotshotMesh);
    if (hotshot == nullptr) hotshot = m_Owner.UnitType(record.unitType);
    if (hotshot == nullptr) return;
    if (logic->GetMoney() < float(record.groupSize) * hotshot->ResourceCost) {
      ShowRefusal("Cant Afford");
      return;
    }
    commands->SetCommandMode(kModeCrewDrop);
    commands->m_DropCount = int32_t(record.groupSize);
    PlayActionSound(kSelectSounds[id]);
    // EndHotshotPlacement uses this index to start the cool-down on the row that was clicked.
    m_PendingHotshotRecord = index;
    return;
  }
  if (id == kScooperRow) {
    const UnitConstants* scooper = level->FindUnitTypeByMesh(kScooperMesh);
    if (scooper == nullptr) scooper = m_Owner.UnitType(record.unitType);
    const int32_t type = scooper != nullptr ? level->GetUnitTypeIndex(scooper) : -1;
    const UnitPool* pool = type >= 0 ? logic->GetPool(uint32_t(type)) : nullptr;
    if (pool == nullptr || scooper == nullptr) return;
    // The message is left out while the pool still has units queued, but the refusal sound plays
    // either way.
    if (pool->available == 0) {
      if (pool->queued == 0) SetCursorMessage("Unit limit reached");
      PlayActionSound(kCannotDo);
    } else if (scooper->ResourceCost <= logic->GetMoney()) {
      if (commands != nullptr) commands->SetCommandMode(kModeScooperStrike);
      PlayActionSound(kSelectSounds[id]);
      SetUnitButtonEnabled(index, false);
      // Blocks the row until RefreshUnitButton reports how the strike ended.
      SetCoolDown(index, kStrikePending);
    } else {
      ShowRefusal("Cant Afford");
    }
    return;
  }
  if (QueuePurchase(index)) {
    PlayActionSound(kSelectSounds[id]);
  } else {
    PlayActionSound(kCannotDo);
  }
}

// A right release cancels the queue of the button under the pointer. A left release queues a
// purchase only on a disabled button, so more units can be ordered during a cool-down; enabled
// buttons are left to HandlePurchaseClick.
void CHUDPurchasePanel::HandlePurchaseRelease(const UIInputEvent& event, bool right) {
  CGameLogic* logic = m_Owner.Logic();
  if (logic == nullptr || logic->IsPaused() || m_PurchasePanel == nullptr || m_TopPanel == nullptr) return;
  // Buttons sit in the purchase panel inside the top panel.
  const float x = event.x - float(m_TopPanel->m_OffsetX + m_PurchasePanel->m_OffsetX);
  // With a top panel at 600 and the purchase panel at 10 inside it, an event at 665 becomes 55,
  // which falls in the second column. The same holds for y.
  const float y = event.y - float(m_TopPanel->m_OffsetY + m_PurchasePanel->m_OffsetY);
  for (size_t i = 0; i < m_PurchaseRecords.size(); ++i) {
    auto* button = dynamic_cast<CUIButton*>(m_PurchasePanel->FindElement(m_PurchaseRecords[i].buttonId));
    if (button == nullptr || button->m_Sprite == nullptr) continue;
    int32_t rect[4];
    button->SetPosition(button->m_X, button->m_Y);
    button->m_Sprite->GetRect(rect);
    if (x < float(rect[0]) || x > float(rect[2]) || y < float(rect[1]) || y > float(rect[3])) continue;
    const int32_t id = m_PurchaseRecords[i].buttonId;
    if (right) {
      CancelQueuedPurchases(int32_t(i));
    } else if ((button->m_State == kUIDisabled || button->m_State == kUIDisabledOver) && id != 2 && id != 3 &&
               id != kScooperRow) {
      QueuePurchase(int32_t(i));
    }
    return;
  }
}

// Ends what a hotshot click began. The pending index is cleared first, so a second call does
// nothing, and it is checked against the list because a rebuild may have shortened it.
void CHUDPurchasePanel::EndHotshotPlacement(bool placed) {
  const int32_t index = m_PendingHotshotRecord;
  m_PendingHotshotRecord = -1;
  if (index < 0 || size_t(index) >= m_PurchaseRecords.size()) return;
  if (!placed) {
    SetCoolDown(index, 0.0f);
    return;
  }
  CVarnholtLevel* level = m_Owner.Level();
  const UnitConstants* hotshot = level != nullptr ? level->FindUnitTypeByMesh(kHotshotMesh) : nullptr;
  if (hotshot == nullptr) hotshot = m_Owner.UnitType(m_PurchaseRecords[size_t(index)].unitType);
  const float delay = hotshot != nullptr ? hotshot->EquipDelay : 0.0f;
  // The wait grows with the group: 4 hotshots with an EquipDelay of 5 cool down for 20 seconds.
  SetCoolDown(index, float(m_PurchaseRecords[size_t(index)].groupSize) * delay);
  SetUnitButtonEnabled(index, false);
}

// Settles the scooper row after a strike. A cancelled strike drops the placeholder cool-down and
// enables the button at once; otherwise the placeholder gives way to the real delay of group size
// times EquipDelay.
void CHUDPurchasePanel::RefreshUnitButton(bool cancelled) {
  m_Owner.m_CountsDirty = 1;
  const int32_t index = FindTrayRecord(kScooperRow);
  if (index < 0) return;
  if (cancelled) {
    SetCoolDown(index, 0.0f);
    SetUnitButtonEnabled(index, true);
    return;
  }
  CVarnholtLevel* level = m_Owner.Level();
  const UnitConstants* scooper = level != nullptr ? level->FindUnitTypeByMesh(kScooperMesh) : nullptr;
  if (scooper == nullptr) scooper = m_Owner.UnitType(m_PurchaseRecords[size_t(index)].unitType);
  SetUnitButtonEnabled(index, false);
  SetCoolDown(index, float(m_PurchaseRecords[size_t(index)].groupSize) *
                         (scooper != nullptr ? scooper->EquipDelay : 0.0f));
}

// Each clock shows the elapsed share of its cool-down: with 16 frames, a total of 20 seconds and 5
// left, the frame is 16 * 0.75 = 12.
void CHUDPurchasePanel::UpdateClockFrames() {
  if (m_PurchasePanel == nullptr) return;
  for (const HudUnitButtonRecord& record : m_PurchaseRecords) {
    auto* clock = dynamic_cast<CUISprite*>(m_PurchasePanel->FindElement(record.clockId));
    if (clock == nullptr || clock->m_Sprite == nullptr) continue;
    const int count = clock->m_Sprite->GetFrameCount();
    const float total = record.coolDownTotal;
    // A total of zero would divide by zero, so it shows frame 0. While a strike is pending the
    // elapsed share is so small that the clock rests on its first frame.
    clock->m_Sprite->SetFrame(total == 0.0f ? 0 : int(float(count) * (1.0f - record.coolDown / total)));
  }
}
