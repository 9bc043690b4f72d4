// What keeps the program from starting, or what it found wrong on the way, that no component can
// tell because it is what failed: the registry that names the components, the application
// manager, the user-interface manager. Each reason is shown to the operator in a box and written
// to the error log directly, in the error log's own line form (the error manager may be what
// could not be made, or its thread may never have started).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::app {

// The registry's findings (lines not understood, a file that cannot be read), each with the file
// and its line: told in one box and logged one line each. Nothing happens without findings.
void TellRegistryProblems(uint32_t owner);

// A reason the start failed: told in a box and logged. False when the error log could not take it.
bool TellStartProblem(uint32_t owner, std::u16string_view reason);

// The error log line the program writes itself for `message` (the error log's form, module
// "Velmora", priority high).
std::string StartProblemLine(std::u16string_view message);

}  // namespace velmora::app
