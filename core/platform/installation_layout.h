// Where an installed copy of the programs keeps what it ships: the project version and the
// folder of its own data (help file, its own word set, the demo's word files).
#pragma once

#include <string>

namespace tallorex::platform {

// The version of this build, as the project declares it ("0.1.0").
const char* ProjectVersion();
// What `PROGRAM --version` prints: "tallorex-report 0.1.0" and a line feed.
std::string VersionLine(const std::string& program);

// The installed data folder for a program in `programDirectory`: the data folder's place
// relative to the programs' folder, as the install step lays them out ("../share/tallorex").
std::string DataDirectoryFor(const std::string& programDirectory);

// DataDirectoryFor the running program when that folder exists, else empty (a program run
// from its build folder has none).
std::string InstalledDataDirectory();

}  // namespace tallorex::platform
