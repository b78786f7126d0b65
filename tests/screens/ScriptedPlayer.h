#pragma once
// A scripted player for the shipped challenges, who does only what the
// display and the mouse let a player do: buy from the purchase panel, pick a
// unit, right click on the flames (or drag the water order over burning
// crowns), and lay a line with its hot key and two clicks on the ground. It
// plays through the level's command layer and HUD.

#include <algorithm>
#include <string>
#include <vector>

#include "fire/FireMatrix.h"
#include "fire/FireNode.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "rules/GameLogic.h"
#include "rules/VarnholtConstDef.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "screens/CommandLayer.h"
#include "screens/HUD.h"
#include "ui/UIInputEvent.h"
#include "units/UnitAction.h"
#include "units/UnitConstDef.h"
#include "units/VNUnit.h"

namespace vntest {

class ScriptedPlayer {
 public:
  ScriptedPlayer(CVarnholtWorld& world, CVarnholtLevel& level, CCommandLayer& commands)
      : m_World(&world), m_Level(&level), m_Commands(&commands) {}

  // The player's turn at a frame of a tenth of a second: every five seconds
  // it buys the types in `buy` and sends them at the flames; with `line` set
  // its crews first cut a line, and are sent on once it is dug.
  void Turn(int frame, const std::vector<std::string>& buy, bool line) {
    if (line && !m_LineOrdered) m_LineOrdered = CutLine();
    if (frame % 50 == 0 && (!line || (m_LineOrdered && !Digging()))) Play(buy);
  }

  // The player's own units on the ground or in the air.
  std::vector<CVNUnit*> Units() const {
    std::vector<CVNUnit*> out;
    for (uint32_t id : m_Level->GetUnitList()) {
      CVNUnit* unit = CUnitLevel::GetUnit(id);
      if (unit != nullptr && !unit->IsDead()) out.push_back(unit);
    }
    return out;
  }

  // The burning fire nodes as the player sees the flames: every flame, or
  // with `ground` set the flames on the ground that no burning crown stands
  // over, where a crew or an engine can work.
  std::vector<C3DVector> Flames(bool ground = false) const {
    std::vector<C3DVector> out;
    CFireMatrix* fire = m_Level->GetFire();
    for (FireNode* node = fire != nullptr ? fire->GetActiveHead() : nullptr; node != nullptr;
         node = node->m_Next) {
      if (node->m_Intensity <= 0.0f) continue;
      if (ground && (fire->IsCanopyFuel(node) || fire->GetIntensityAt(node->m_Position, 1) > 0.0f)) continue;
      out.push_back(node->m_Position);
    }
    return out;
  }

  // A click of the command layer at a ground point, as the mouse gives it.
  void ClickAt(const C3DVector& point, int32_t down, int32_t up) { PressAndRelease(point, point, down, up); }

  // A drag of the command layer from one ground point to another, as the
  // mouse gives it with the left button held.
  void DragFrom(const C3DVector& from, const C3DVector& to) {
    PressAndRelease(from, to, kRawMouseLeftDown, kRawMouseLeftUp);
  }

  // A button pressed over one ground point and released over another.
  void PressAndRelease(const C3DVector& from, const C3DVector& to, int32_t down, int32_t up) {
    m_Commands->m_CursorPoint = from;
    UIInputEvent press;
    press.control = down;
    m_Commands->HandleInput(press);
    m_Commands->m_CursorPoint = to;
    UIInputEvent release;
    release.control = up;
    m_Commands->HandleInput(release);
  }

  void Select(CVNUnit* unit) {
    m_Commands->ClearSelection();
    m_Commands->SelectObject(unit->GetId());
  }

  // Buys what the panel offers and can be paid, then sends every unit it
  // bought at the nearest flames it can work: a right click on them, or for
  // an aircraft over flames in the crowns alone, the water order dragged
  // across them.
  void Play(const std::vector<std::string>& buy) {
    CHUD* hud = HUD();
    CGameLogic* logic = m_Level->GetGameLogic();
    if (hud != nullptr && logic != nullptr) {
      for (const auto& record : hud->GetPurchaseRecords()) {
        const UnitConstants* type = GetUnitType(*m_World->GetConstants(), uint32_t(record.unitType));
        if (type == nullptr || std::find(buy.begin(), buy.end(), std::string(type->Name)) == buy.end())
          continue;
        if (logic->GetAvailableUnitCount(uint32_t(record.unitType)) == 0) continue;
        if (type->ResourceCost * float(record.groupSize) > logic->GetMoney()) continue;
        hud->GetPurchase().HandlePurchaseClick(record.buttonId);
      }
    }
    // Aircraft take any flames, crowns included; crews and engines keep out
    // from under burning crowns.
    const std::vector<C3DVector> flames = Flames();
    const std::vector<C3DVector> groundFlames = Flames(true);
    for (CVNUnit* unit : Units()) {
      if (std::find(buy.begin(), buy.end(), std::string(unit->Type().Name)) == buy.end()) continue;
      if (unit->GetActionKind() == kActionDanger || unit->GetActionKind() == kActionGetHealth) continue;
      const std::vector<C3DVector>& targets = unit->IsAircraft() ? flames : groundFlames;
      const C3DVector at = unit->GetPosition();
      const C3DVector* nearest = nullptr;
      float best = 1.0e30f;
      for (const C3DVector& f : targets) {
        const float d = (f.x - at.x) * (f.x - at.x) + (f.y - at.y) * (f.y - at.y);
        if (d < best) best = d, nearest = &f;
      }
      if (nearest == nullptr) continue;
      Select(unit);
      CFireMatrix* fire = m_Level->GetFire();
      if (unit->IsAircraft() && fire->GetIntensityAt(*nearest, 0) <= 0.0f) {
        // Flames in the crowns alone: a right click there is a move, so
        // the water order (its hot key) and a drag across them from the
        // near side.
        C3DVector across = *nearest - at;
        across.z = 0.0f;
        across = across * (8.0f / std::max(across.Length(), 1.0f));
        if (m_Commands->SetCommandMode(kModeSpray)) DragFrom(*nearest - across, *nearest + across);
        m_Commands->SetCommandMode(kModeNone);
      } else {
        ClickAt(*nearest, kRawMouseRightDown, kRawMouseRightUp);
      }
    }
    m_Commands->ClearSelection();
  }

  // The line a tutorial's orders ask for: the crews on the ground selected,
  // the narrow line's order (its hot key), and two clicks on the ground
  // across the fire's way halfway between its nearest flames and the crews.
  // False while there is no fire or no crew to cut it.
  bool CutLine() {
    const std::vector<C3DVector> flames = Flames();
    std::vector<CVNUnit*> crews;
    for (CVNUnit* unit : Units()) {
      if (std::string(unit->Type().Name) == "crew") crews.push_back(unit);
    }
    if (flames.empty() || crews.empty()) return false;
    C3DVector centre;
    for (CVNUnit* unit : crews) centre += unit->GetPosition() * (1.0f / float(crews.size()));
    C3DVector front;
    float nearest = 1.0e30f;
    for (const C3DVector& f : flames) {
      const float d = (f.x - centre.x) * (f.x - centre.x) + (f.y - centre.y) * (f.y - centre.y);
      if (d < nearest) nearest = d, front = f;
    }
    C3DVector toward = centre - front;
    toward.z = 0.0f;
    const float apart = std::max(toward.Length(), 1.0f);
    toward = toward * (1.0f / apart);
    const C3DVector middle = front + toward * (apart * 0.5f);
    const C3DVector across(-toward.y, toward.x, 0.0f);
    const auto ground = [&](const C3DVector& at) {
      C3DVector point(at.x, at.y, 0.0f), normal;
      m_Level->GetPatchGrid()->GetGroundPointAndNormal(at.x, at.y, point, normal, -1);
      return point;
    };
    m_Commands->ClearSelection();
    for (CVNUnit* unit : crews) m_Commands->SelectObject(unit->GetId());
    if (!m_Commands->SetCommandMode(kModeNarrowLine)) return false;
    ClickAt(ground(middle - across * 20.0f), kRawMouseLeftDown, kRawMouseLeftUp);
    ClickAt(ground(middle + across * 20.0f), kRawMouseLeftDown, kRawMouseLeftUp);
    m_Commands->ClearSelection();
    return true;
  }

  // Whether a unit of the player's is still cutting a line.
  bool Digging() const {
    for (CVNUnit* unit : Units()) {
      if (unit->GetActionKind() == kActionBuildLine) return true;
    }
    return false;
  }

 private:
  CHUD* HUD() const { return dynamic_cast<CHUD*>(m_Level->GetHUD()); }

  CVarnholtWorld* m_World;
  CVarnholtLevel* m_Level;
  CCommandLayer* m_Commands;
  bool m_LineOrdered = false;
};

}  // namespace vntest
