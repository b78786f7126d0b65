// Linked into every test program, every fuzz target and the game program of a
// sanitizer build: allocations that the system's libraries keep until the
// program exits are not the game's leaks.
// fontconfig keeps its configuration and caches once a font was matched;
// libdbus (loaded by SDL) keeps its connection data; Mesa's driver keeps
// state it made unreachable by unloading itself.

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libdbus-1.so\n"
         "leak:libGLX_mesa.so\n"
         "leak:libgallium\n"
         "leak:_dri.so\n";
}
