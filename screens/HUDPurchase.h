#pragma once
// The display's purchase panel, in the collapsible top panel: a button per
// unit row the pools offer, buying and queueing, refunds, cool-downs with
// their clocks, and the delivery of bought units at the Command Center.

#include <cstdint>
#include <vector>

#include "core/math/3DVector.h"

class CHUD;
class CSprite;
class CUIButtonGroup;
class CUITextField;
struct UIInputEvent;
struct UnitConstants;

// One purchase button's row, in the panel's order.
struct HudUnitButtonRecord {
  int32_t buttonId = 0;
  int32_t clockId = 0;
  int32_t unitType = 0;
  uint32_t groupSize = 1;
  float coolDown = 0.0f;
  float coolDownTotal = 0.0f;
  uint8_t enabled = 1;
  int32_t queued = 0;
  float x = 0.0f;
  float y = 0.0f;
  CUITextField* queuedField = nullptr;
  CUITextField* availableField = nullptr;
  int32_t twin = -1;
};

class CHUDPurchasePanel {
 public:
  static constexpr int kPurchaseRows = 12;

  explicit CHUDPurchasePanel(CHUD& owner) : m_Owner(owner) {}

  // The panel's group inside the top panel, empty until the pools are read;
  // nothing pending, the parking free, bought units at the level's centre.
  void Build(CUIButtonGroup* topPanel);

  static int32_t GetPurchaseUnitType(int32_t row);
  void BuildUnitButtons();
  int32_t FindTrayRecord(int32_t buttonId) const;
  bool QueuePurchase(int32_t record);
  bool DequeuePurchase(int32_t record);
  void CancelQueuedPurchases(int32_t record);
  void SetUnitButtonEnabled(int32_t record, bool enable);
  bool CanDeliverUnit(int32_t record);
  void RefreshVehicleButtons();
  void RefreshAvailableCounts();
  void CancelStalledQueues();
  void TickPurchaseTimers(float seconds);
  void DeliverQueuedUnits();
  void UpdateHomePoint();
  void GetRallyPoint(C3DVector& out, const C3DVector& centre) const;
  void RefreshUnitButton(bool cancelled);
  void EndHotshotPlacement(bool placed);
  void HandlePurchaseClick(int32_t id);
  // A release over a button: the right button cancels its queue, the left
  // one queues on a disabled button.
  void HandlePurchaseRelease(const UIInputEvent& event, bool right);
  // The clocks show how much of each cool-down has passed.
  void UpdateClockFrames();

  const std::vector<HudUnitButtonRecord>& GetPurchaseRecords() const { return m_PurchaseRecords; }
  std::vector<HudUnitButtonRecord>& GetPurchaseRecords() { return m_PurchaseRecords; }

  uint8_t m_VehicleParkingFree = 1;
  uint8_t m_HeavyParkingFree = 1;
  int32_t m_PendingHotshotRecord = -1;
  C3DVector m_HomePoint;
  uint8_t m_StalledQueuesDirty = 0;

 private:
  void SetCoolDown(int32_t record, float seconds);
  // A bought vehicle parks at the Command Center on its base structure.
  void DeliverVehicle(int32_t record, const UnitConstants* type);
  void SetClock(int32_t record, bool shown);
  bool HasClock(int32_t record) const;
  void ShowRefusal(const char* key);

  CHUD& m_Owner;
  CUIButtonGroup* m_TopPanel = nullptr;
  CUIButtonGroup* m_PurchasePanel = nullptr;
  std::vector<HudUnitButtonRecord> m_PurchaseRecords;
  // One clock sprite per purchase row, made on first use.
  CSprite* m_ClockSprites[kPurchaseRows] = {};
  // Kept between deliveries so finding rally points allocates nothing.
  mutable std::vector<C3DVector> m_PointScratch;
};
