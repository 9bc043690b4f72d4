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

#include "platform/registry/registry.h"

namespace velmora::app {

// The registry's findings (lines not understood, a file that cannot be read): told at every start
// in one box that fits the screen (the count and the first lines), and written to the error log
// once, one line each for the first registry::detail::kListedFindings and a count of the rest. A
// note beside the registry (registry.told, kRegistryToldFile) keeps where in the error log the
// findings were written: the same findings are logged again only when the error log no longer
// holds them there (it was emptied, removed or replaced), never at every start. Nothing happens
// without findings.
void TellRegistryProblems(uint32_t owner);

// The note's name in the device root.
inline constexpr char kRegistryToldFile[] = "registry.told";

// What the box says of the registry's findings: the file, the count, the first kShownFindings
// lines and where the rest are.
inline constexpr size_t kShownFindings = 3;
std::u16string RegistryProblemsText(const registry::Findings& findings);

// A reason the start failed: told in a box and logged. False when the error log could not take it.
bool TellStartProblem(uint32_t owner, std::u16string_view reason);

// The error log line the program writes itself for `message` (the error log's form, module
// "Velmora", priority high).
std::string StartProblemLine(std::u16string_view message);

}  // namespace velmora::app
