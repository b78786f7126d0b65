/*
 * Keeps one WindowPresenter per window handle and routes lock, unlock and release to it. Locking
 * creates the presenter when needed and returns its picture; unlocking presents that picture, and
 * does nothing for a handle that was never locked.
 */
#include "platform/bitmap/WindowTarget.h"

#include <SDL.h>

#include <map>
#include <memory>

#include "platform/bitmap/WindowPresenter.h"

namespace plat::bitmap {

namespace {

std::map<plat::window::HWND, std::unique_ptr<WindowPresenter>>& Presenters() {
  static std::map<plat::window::HWND, std::unique_ptr<WindowPresenter>> presenters;
  return presenters;
}

// The presenter of a window, made on first use and made again when the
// handle now stands for another desktop window.
WindowPresenter* PresenterOf(plat::window::HWND window, SDL_Window* sdl) {
  std::unique_ptr<WindowPresenter>& presenter = Presenters()[window];
  if (presenter && presenter->Window() == sdl) return presenter.get();
  if (!presenter) presenter = std::make_unique<WindowPresenter>();
  // The size is 0 x 0 because it matters only for a hidden window, and sdl is not null here. On
  // failure the entry is erased, so the next lock tries again; the reference dangles after that.
  if (!presenter->Create(sdl, 0, 0)) {
    Presenters().erase(window);
    return nullptr;
  }
  return presenter.get();
}

}  // namespace

bool LockWindowTarget(plat::window::HWND window, DrawTarget* target) {
  if (target == nullptr) return false;
  *target = {};
  SDL_Window* sdl = plat::window::GetDesktopWindow(window);
  if (sdl == nullptr) return false;
  WindowPresenter* presenter = PresenterOf(window, sdl);
  if (presenter == nullptr) return false;
  int width = 0;
  int height = 0;
  SDL_GetWindowSize(sdl, &width, &height);
  return presenter->Lock(width, height, target);
}

void UnlockWindowTarget(plat::window::HWND window) {
  auto found = Presenters().find(window);
  if (found == Presenters().end()) return;
  // If the handle has come to stand for another desktop window since the lock, the picture is not
  // shown.
  if (found->second->Window() != plat::window::GetDesktopWindow(window)) return;
  found->second->Present();
}

void ReleaseWindowTarget(plat::window::HWND window) {
  Presenters().erase(window);
}

}  // namespace plat::bitmap
