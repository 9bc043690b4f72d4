// The names that wire a project's steps to one another, checked when the project loads: a step that
// posts a task names a task of the manager it calls, what a step reads some step publishes, what a
// step publishes some step reads, an array is a "List" or a "Queue" of a size of its own (and of
// one kind and size wherever it is published), and a task goes to a manager there is. A misspelt
// name is told in the error log at start, not first when a measurement misses what it should have
// carried.
//
// Each manager checks the steps of its own tasks against every task of the project (so that each
// fault is told once, by the manager whose step it is); the tasks given to no manager are told by
// the first manager the program created. What only a manager knows (its registered components, its
// behaviours' methods, the behaviours an instrument or a control names) it checks where it loads
// them.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/include/records.h"

// What the check covers: the tasks of `manager`, and with `tasksOfNoManager` the tasks whose
// manager is none of the five.
struct SWiringScope {
    std::u16string_view manager;
    bool tasksOfNoManager = false;
};

// The wiring faults of the steps in scope, each as the error log tells it, in the order of the
// records.
std::vector<std::u16string> FindWiringFaults(std::span<const S_TASK> records, const SWiringScope& scope);

// The size a publication's array is made with: its own, or kDefaultPublicationSize (records.h)
// when it gives none of 1 or more.
ULONG PublicationSize(const S_MEMORYTYPE& publication);

// The text of a step whose identifier names no component registered for `manager` (which loads
// it) and no manager the program created: its task runs without it.
std::u16string UnknownComponentFault(std::u16string_view manager, std::u16string_view task, const S_METHOD& step);

// Reports one wiring fault to the error manager (a File failure, E_INVALIDARG).
void TellWiringFault(std::u16string_view fault);
