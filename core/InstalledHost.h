#pragma once
// The one place a library keeps the host interface the program installed
// (its Install...Host and Get...Host read and write it): a default one, every
// part empty, until then.

template <class Host>
Host& InstalledHost() {
  static Host host;
  return host;
}
