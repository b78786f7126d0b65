#pragma once
// Clients of a test's own X display, as a tool such as xdotool or xwininfo
// would be: Xlib looked up at run time (its header's macros would collide
// with the test framework's names).

#include <dlfcn.h>

#include <string>
#include <type_traits>

namespace vntest {

// The desktop's pointer, moved and read as xdotool would.
class XPointer {
 public:
  ~XPointer() {
    if (m_Connection != nullptr) m_Close(m_Connection);
  }
  bool Load(const std::string& display) {
    void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return false;
    auto find = [&](auto& function, const char* name) {
      function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
    };
    find(m_Open, "XOpenDisplay");
    find(m_Close, "XCloseDisplay");
    find(m_Root, "XDefaultRootWindow");
    find(m_Warp, "XWarpPointer");
    find(m_Query, "XQueryPointer");
    find(m_Sync, "XSync");
    if (!m_Open || !m_Close || !m_Root || !m_Warp || !m_Query || !m_Sync) return false;
    m_Connection = m_Open(display.c_str());
    return m_Connection != nullptr;
  }
  void MoveTo(int x, int y) {
    m_Warp(m_Connection, 0, m_Root(m_Connection), 0, 0, 0, 0, x, y);
    m_Sync(m_Connection, 0);
  }
  // Relative to where the pointer is, as a relative mouse move.
  void MoveBy(int dx, int dy) {
    m_Warp(m_Connection, 0, 0, 0, 0, 0, 0, dx, dy);
    m_Sync(m_Connection, 0);
  }
  bool Where(int& x, int& y) {
    unsigned long root = 0, child = 0;
    int wx = 0, wy = 0;
    unsigned int mask = 0;
    return m_Query(m_Connection, m_Root(m_Connection), &root, &child, &x, &y, &wx, &wy, &mask) != 0;
  }

 private:
  using Display = void;
  Display* m_Connection = nullptr;
  Display* (*m_Open)(const char*) = nullptr;
  int (*m_Close)(Display*) = nullptr;
  unsigned long (*m_Root)(Display*) = nullptr;
  int (*m_Warp)(Display*, unsigned long, unsigned long, int, int, unsigned int, unsigned int, int,
                int) = nullptr;
  int (*m_Query)(Display*, unsigned long, unsigned long*, unsigned long*, int*, int*, int*, int*,
                 unsigned int*) = nullptr;
  int (*m_Sync)(Display*, int) = nullptr;
};

// The size the X server gives the program's window (the largest top-level
// window of the test's own display), as xwininfo would read it.
inline bool ServerWindowSize(const std::string& display, int& width, int& height) {
  void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return false;
  using Open = void* (*)(const char*);
  using Close = int (*)(void*);
  using Root = unsigned long (*)(void*);
  using Tree = int (*)(void*, unsigned long, unsigned long*, unsigned long*, unsigned long**, unsigned int*);
  using Geometry = int (*)(void*, unsigned long, unsigned long*, int*, int*, unsigned int*, unsigned int*,
                           unsigned int*, unsigned int*);
  using Free = int (*)(void*);
  auto open = reinterpret_cast<Open>(dlsym(library, "XOpenDisplay"));
  auto close = reinterpret_cast<Close>(dlsym(library, "XCloseDisplay"));
  auto root = reinterpret_cast<Root>(dlsym(library, "XDefaultRootWindow"));
  auto tree = reinterpret_cast<Tree>(dlsym(library, "XQueryTree"));
  auto geometry = reinterpret_cast<Geometry>(dlsym(library, "XGetGeometry"));
  auto release = reinterpret_cast<Free>(dlsym(library, "XFree"));
  void* connection = open != nullptr ? open(display.c_str()) : nullptr;
  bool known = false;
  width = height = 0;
  if (connection != nullptr && root != nullptr && tree != nullptr && geometry != nullptr &&
      release != nullptr) {
    unsigned long top = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (tree(connection, root(connection), &top, &parent, &children, &count) != 0) {
      for (unsigned int i = 0; i < count; ++i) {
        unsigned long at = 0;
        int x = 0, y = 0;
        unsigned int w = 0, h = 0, border = 0, depth = 0;
        if (geometry(connection, children[i], &at, &x, &y, &w, &h, &border, &depth) == 0) continue;
        if (int(w) * int(h) > width * height) {
          width = int(w);
          height = int(h);
          known = true;
        }
      }
      if (children != nullptr) release(children);
    }
  }
  if (connection != nullptr) close(connection);
  dlclose(library);
  return known;
}

}  // namespace vntest
