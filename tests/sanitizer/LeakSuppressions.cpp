// Linked into every test program, every fuzz target and the game program of a
// sanitizer build: allocations that the system's libraries keep until the
// program exits are not the game's leaks.
// fontconfig keeps its configuration and caches once a font was matched;
// libdbus (loaded by SDL) keeps its connection data; Mesa's driver keeps
// state it made unreachable by unloading itself.

#include <dlfcn.h>
#include <link.h>

#include <cstring>

// The parameter system's records keep the C layout of their files, packed:
// a record's pointers (a vector's elements, a string) may sit at offsets
// that are not a multiple of eight, where the leak check does not look for
// pointers unless told to, and would call their blocks leaked.
extern "C" const char* __lsan_default_options() {
  return "use_unaligned=1";
}

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libdbus-1.so\n"
         "leak:libGLX_mesa.so\n"
         "leak:libgallium\n"
         "leak:_dri.so\n"
         // vorbisfile (1.3.7) keeps 16 bytes of a damaged stream's serial
         // number list when its open fails inside the library; the callers
         // free everything they own (ov_clear after every successful open).
         "leak:libvorbisfile.so\n";
}

// On an X display, libGLX_mesa loads Mesa's driver (swrast_dri.so here, the
// hardware's own elsewhere) and unloads it when the last context goes. The
// driver keeps two small blocks listed from its own static data: unloaded,
// the list's head is gone, the blocks look leaked, and their stacks name no
// library that a suppression above could match. So a sanitizer build keeps
// Mesa's drivers mapped until the program exits; every other library closes
// as usual.
extern "C" int dlclose(void* handle) noexcept {
  using Close = int (*)(void*);
  static const Close next = reinterpret_cast<Close>(dlsym(RTLD_NEXT, "dlclose"));
  link_map* map = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr) {
    constexpr char kDriver[] = "_dri.so";
    const size_t length = std::strlen(map->l_name);
    if (length >= sizeof kDriver - 1 && std::strcmp(map->l_name + length - (sizeof kDriver - 1), kDriver) == 0)
      return 0;
  }
  return next(handle);
}
