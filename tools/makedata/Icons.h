#pragma once
// The program's icon for the desktop's menus.

#include <string>

namespace vnmake {

// Writes <folder>/hicolor/<n>x<n>/apps/<name>.png for each size of the icon
// theme; false when a file cannot be written.
bool WriteIcons(const std::string& folder, const std::string& name);

}  // namespace vnmake
