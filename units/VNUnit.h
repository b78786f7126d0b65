#pragma once
// A crew, ground vehicle or aircraft under the player's command: a game
// object made from a unit type, with an energy level (an aircraft's fuel),
// water in seconds of spraying, a navigation interface, and at every moment
// exactly one unit action. Each tick it loses energy to the heat of the fire
// around it, joins the command layer's danger list, and hands its action to
// a danger action when it must flee.

#include <cstdint>
#include <memory>

#include "core/math/Orientation.h"
#include "units/VNBaseObject.h"

class CDangerAction;
class CIdleAction;
class CNavInterface;
class CShadedMesh;
class CUnitAction;
struct UnitConstants;

class CVNUnit : public CVNBaseObject {
 public:
  CVNUnit();
  // Logs the kill, leaves the level's list, the alert and the danger list,
  // gives a pool unit back to its pool's count.
  ~CVNUnit() override;

  const char* GetName() override { return "<CVNUnit>"; }

  // Places a new unit of the type at the orientation (on the ground) and
  // gives it its navigation, full energy and water and an idle action.
  // Without a mesh for the type nothing beyond the type is set up.
  void Init(const COrientation& orientation, const UnitConstants* type);

  void OnAddToWorld(bool active) override;
  void Tick(float seconds) override;
  void RenderShadow(CRenderContext* context) override;
  void UpdateBounds() override;
  // Draws the body and, with navigation debugging, the route.
  void RenderOverlay(CRenderContext* context);

  float GetCondition() override { return m_Energy; }
  float GetWaterSeconds() override { return m_Water; }
  float GetWaterFraction() override;
  bool UsesWater() override;
  float GetOverlayHeight() override { return m_OverlayHeight; }
  bool ReserveSpot(uint32_t structureId, int32_t spotIndex) override {
    return ReserveStructureSpot(structureId, spotIndex);
  }
  void ReleaseSpot() override { ReleaseStructureSpot(); }
  // The player interface's names for holding a spot: occupy the structure's
  // spot and keep the link (false when the structure does not exist), and
  // whether a link is kept.
  bool LinkToSpot(uint32_t structureId, int32_t spotIndex) { return ReserveSpot(structureId, spotIndex); }
  bool HasDestinationLink() const { return HoldsSpot(); }

  const UnitConstants& Type() const;
  bool IsVehicle() const;
  bool IsAircraft() const;
  float GetRadius() const { return m_Radius; }
  // The editor and tests size a unit by hand.
  void SetRadius(float radius) { m_Radius = radius; }
  float GetEnergy() const { return m_Energy; }
  // Blast damage and tests set it directly; may go below 0.
  void SetEnergy(float energy) { m_Energy = energy; }
  void SetWater(float seconds);
  void ApplyFlightDrain(float seconds);
  float GetWorkEfficiency() const;
  void RechargeAtCamp(float seconds);
  void PlayMoveSound();
  void PlayLoadingSound();
  int32_t GetActionKind() const;
  CUnitAction* GetAction() const;
  bool IsOnGround() const;
  bool IsAtHealSpot() const;
  // 6 for crews, 4 for aircraft, 5 for other vehicles.
  int32_t GetHealSpotKind() const;
  CNavInterface* GetNavInterface() const { return m_Nav.get(); }
  // Sends the unit to the nearest free heal spot it can reach; the
  // structure's id, or -1.
  uint32_t SendToHeal();
  // A move order given while the unit flees replaces the order the danger
  // action keeps; false when the unit is not fleeing that way.
  bool TryRetargetAction(std::unique_ptr<CUnitAction>& action);
  // Deletes an action the unit is done with, or keeps it to give again.
  void DiscardAction(std::unique_ptr<CUnitAction> action);

  // The world position of the unit (its body's transform).
  C3DVector GetPosition() const;
  COrientation GetTransform() const;
  void SetTransform(const COrientation& transform);
  // Altitude above the ground the navigation measured (0 without one).
  float GetAltitude() const;

  uint8_t m_NavByte = 0;
  uint8_t m_PoolFlag = 0;
  float GetHeatTimer() const { return m_HeatTimer; }

 protected:
  // Keeps a replaced idle action to give again (see GiveIdleAction).
  void DisposeActionScript(std::unique_ptr<CAIActionScript> script) override;

 private:
  // The idle action the unit gave up last, if any, renewed; otherwise a new
  // one. A unit keeps its idle action for its life so that going idle on
  // arrival allocates nothing, and the idle action given is never at the
  // address of the action it replaces.
  void GiveIdleAction();
  // A danger action around the interrupted action: the one the unit gave up
  // last, renewed, else a new one.
  void GiveDangerAction(std::unique_ptr<CUnitAction> interrupted);
  // A ground vehicle rolling over the ground raises what the level's
  // contact-effect table names for its wheels on the ground's material.
  void RaiseGroundContact(float seconds);

  std::unique_ptr<CNavInterface> m_Nav;
  std::unique_ptr<CIdleAction> m_SpareIdle;
  std::unique_ptr<CDangerAction> m_SpareDanger;
  // The level's root path keeps a route's room for this unit.
  bool m_HoldsRouteRoom = false;
  float m_Radius = 0.0f;
  float m_OverlayHeight = 0.0f;
  float m_Energy = 1.0f;
  float m_Water = 0.0f;
  float m_HeatTimer = 9999.0f;
  // Contact particles due and not yet emitted.
  float m_ContactOwed = 0.0f;
};

// How far a unit's box reaches past its mesh on every side while it puts
// out spots with a type that treats the canopy too: the trees' crowns around
// it are found through that box.
constexpr float kSpotCanopyReach = 40.0f;

// The mesh of a type's "MeshFilename": the one an in-memory table holds for
// the resource index, else the resource table's object.
CShadedMesh* FindTypeMesh(int32_t resourceIndex);
// Puts an in-memory mesh under a resource index (meshes made in memory until
// mesh files are written); null removes it.
void SetTypeMesh(int32_t resourceIndex, CShadedMesh* mesh);
