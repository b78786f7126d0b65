#pragma once
// One running copy per user. The first copy holds a lock file and listens on
// a small local socket beside it (in $XDG_RUNTIME_DIR, or a private folder in
// /tmp); a second copy finds the lock taken, asks the first over the socket
// to bring its window to the front, and leaves.

namespace plat::window::SingleInstance {

// True when another copy of the program named `name` is running; that copy
// has then been asked to restore its window. False when this process is the
// first: it now holds the lock and listens for requests until Release or
// exit. Any failure to set the guard up is logged and answers false, so the
// program still starts.
bool FindOtherCopyAndRestore(const char* name);

// True once for each request that arrived since the last call (the window
// queue polls this and brings its first window to the front).
bool TakeRestoreRequest();

// Stops listening, drops the lock and removes its files. (A copy that dies
// without it leaves the files; the next start takes them over.)
void Release();

}  // namespace plat::window::SingleInstance
