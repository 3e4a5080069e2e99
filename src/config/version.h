#pragma once

namespace velmaro {

// The version of the programs, set once by project() in the top CMakeLists.txt.
extern const char ProgramVersion[];

} // namespace velmaro
