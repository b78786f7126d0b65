#pragma once
// One part of the units' host replaced while the object lives; the part
// installed before comes back when it goes, whatever else changed meanwhile.

#include <type_traits>

#include "units/UnitsHost.h"

namespace vntest {

template <class Part>
class ScopedUnitsHost {
 public:
  ScopedUnitsHost(Part UnitsHost::*part, std::type_identity_t<Part> value)
      : m_Part(part), m_Kept(GetUnitsHost().*part) {
    Put(value);
  }
  ~ScopedUnitsHost() { Put(m_Kept); }
  ScopedUnitsHost(const ScopedUnitsHost&) = delete;
  ScopedUnitsHost& operator=(const ScopedUnitsHost&) = delete;

 private:
  void Put(Part value) {
    UnitsHost host = GetUnitsHost();
    host.*m_Part = value;
    InstallUnitsHost(host);
  }

  Part UnitsHost::*m_Part;
  Part m_Kept;
};

}  // namespace vntest
