/*
 * Empty defaults, so a layer overrides only the drawing or input it needs.
 */
#include "framework/world/GameActionLayer.h"

void CGameActionLayer::Render(CRenderContext*, CSurfaceLock**) {}

void CGameActionLayer::HandleInput(UIInputEvent&) {}
