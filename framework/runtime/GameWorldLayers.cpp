// The world's layer stack and the layer pass of the tick.

#include <cstddef>
#include <cstring>

#include "framework/input/UIInputEvent.h"
#include "framework/world/GameActionLayer.h"
#include "framework/world/GameWorld.h"
#include "framework/world/MessageManager.h"
#include "platform/debug/Debug.h"

void CGameWorld::AddLayer(CGameActionLayer* layer) {
  if (layer == nullptr) return;
  // The end of m_Layers is the top of the stack. A layer added there during TickLayers waits for
  // the next pass, which runs downwards from the top.
  m_Layers.push_back(layer);
  layer->OnAddToWorld(true);
  plat::debug::OutputDebugString("Adding Layer\n");
}

void CGameWorld::InsertLayerAtBottom(CGameActionLayer* layer) {
  if (layer == nullptr) return;
  m_Layers.insert(m_Layers.begin(), layer);
  layer->OnAddToWorld(true);
  plat::debug::OutputDebugString("Adding Layer\n");
}

void CGameWorld::InsertLayerBelowCurrent(CGameActionLayer* layer) {
  if (layer == nullptr) return;
  if (m_CurrentLayer > 0 && m_CurrentLayer <= m_Layers.size()) {
    // The new layer takes the current index and the current one moves up. With A, B, C and C
    // current at 2, adding X gives A, B, X, C; the pass goes on with B at 1, so X waits for the
    // next pass.
    m_Layers.insert(m_Layers.begin() + m_CurrentLayer, layer);
    plat::debug::OutputDebugString("Adding Layer\n");
    layer->OnAddToWorld(true);
  } else {
    InsertLayerAtBottom(layer);
  }
}

bool CGameWorld::BringCurrentLayerToTop() {
  // The empty test has to come first: size() is unsigned, so size() - 1 would wrap to a huge
  // number. False means the layer is already on top or there is none.
  if (m_Layers.empty() || m_CurrentLayer >= m_Layers.size() - 1) return false;
  CGameActionLayer* layer = m_Layers[m_CurrentLayer];
  m_Layers.erase(m_Layers.begin() + m_CurrentLayer);
  plat::debug::OutputDebugString("Bringing Layer Into Focus\n");
  if (m_CurrentLayer > 0) --m_CurrentLayer;
  m_Layers.push_back(layer);
  return true;
}

void CGameWorld::RemoveAllLayers() {
  CMessageManager* messages = CMessageManager::GetInstance();
  for (CGameActionLayer* layer : m_Layers) {
    // Only marked; TickLayers or ReleaseDeadLayers takes them out later. The message manager's
    // layer stays.
    if (layer != messages) layer->MarkDead();
  }
}

void CGameWorld::ReleaseDeadLayers() {
  // Runs from the top down, so erasing a layer does not shift those still to be visited.
  for (size_t i = m_Layers.size(); i-- > 0;) {
    // A layer's end may take others with it; the index is checked again.
    if (i >= m_Layers.size()) continue;
    CGameActionLayer* layer = m_Layers[i];
    // The layer now ticking is still in use by TickLayers, so it stays until a later call.
    if (!layer->IsDead() || layer == m_TickingLayer) continue;
    m_Layers.erase(m_Layers.begin() + std::ptrdiff_t(i));
    // The pass goes on from the layer it stood at.
    if (m_TickingLayer != nullptr && i < m_CurrentLayer) --m_CurrentLayer;
    ReleaseLayer(layer);
    plat::debug::OutputDebugString("Erasing Layer\n");
  }
}

CGameActionLayer* CGameWorld::FindLayerByName(const char* name) const {
  if (name == nullptr) return nullptr;
  // Searches from the bottom, so the lowest of several layers with the same name is found.
  for (CGameActionLayer* layer : m_Layers) {
    const char* own = layer->GetName();
    if (own != nullptr && std::strcmp(own, name) == 0) return layer;
  }
  return nullptr;
}

void CGameWorld::ReleaseLayer(CGameActionLayer* layer) {
  // A Kept layer is not deleted, and losing its Dead flag lets it be added again. The layer must
  // already be out of m_Layers.
  if (layer->HasFlags(ObjectFlags::Kept)) {
    layer->RemoveFlags(ObjectFlags::Dead);
  } else {
    delete layer;
  }
}

// Runs input and tick from the top layer to the bottom. Capturing input and blocking the tick are
// separate: below a blocking layer, layers still receive input but no Tick.
void CGameWorld::TickLayers(std::vector<UIInputEvent>& events, float seconds) {
  bool captured = false;
  bool blocked = false;
  m_CurrentLayer = static_cast<uint32_t>(m_Layers.size());
  while (m_CurrentLayer > 0) {
    --m_CurrentLayer;
    // A layer's tick may add or remove layers; the index is checked again.
    if (m_CurrentLayer >= m_Layers.size()) continue;
    CGameActionLayer* layer = m_Layers[m_CurrentLayer];
    if (layer->IsDead()) {
      // Only layers above this one move down, and the pass has already gone by them, so
      // m_CurrentLayer needs no change.
      m_Layers.erase(m_Layers.begin() + m_CurrentLayer);
      ReleaseLayer(layer);
      plat::debug::OutputDebugString("Erasing Layer\n");
      continue;
    }
    if (!layer->IsEnabled()) continue;
    m_TickingLayer = layer;
    layer->m_CapturedAbove = captured ? 1 : 0;
    for (UIInputEvent& event : events) {
      bool handled = IsInputHandled(event);
      bool release = (event.flags & kInputRelease) != 0;
      // A release goes out even when already handled, so a layer that saw the press also learns of
      // its end.
      if (!handled || release) layer->HandleInput(event);
    }
    if (layer->CapturesInput() && !captured) {
      // Done after the layer has seen the events itself, so it shuts out only the layers below.
      // The flags stay set in the caller's list.
      for (UIInputEvent& event : events) event.flags |= kInputHandled;
      captured = true;
    }
    if (!blocked) {
      layer->Tick(seconds);
      blocked = layer->BlocksLowerLayers();
    }
    m_TickingLayer = nullptr;
  }
  // Back to 0 outside the pass, which makes InsertLayerBelowCurrent insert at the bottom.
  m_CurrentLayer = 0;
}
