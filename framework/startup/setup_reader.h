// Records from the setup file and the user configuration: registered and start-up components,
// system defaults, and a project's tasks; and the writer that puts tasks back into a project.
// Attributes are read by position; the writer keeps the names it finds and names new ones.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/include/behavior.h"
#include "framework/include/records.h"
#include "framework/startup/config_document.h"
#include "framework/startup/record_array.h"

namespace velmora::startup {

// The path of a registration section, or of the start-up components; nothing for a kind without one.
std::optional<std::u16string_view> RegistrationPath(eCOMPONENT_TYPE kind);
std::optional<std::u16string_view> StartupComponentsPath(eCOMPONENT_TYPE kind);
// The manager name of a manager index (0 "ErrorManager" .. 4 "UIManager").
std::optional<std::u16string_view> ManagerName(int id);

// One S_COMPONENTS per element, one value per attribute in order (names null).
RecordArray<S_COMPONENTS> ReadComponents(const std::vector<xml::Node>& elements);

// The values of the first element whose first attribute is `type`; `matched` tells whether one was found.
RecordArray<S_DEFAULTS> ReadDefaults(const std::vector<xml::Node>& elements, std::u16string_view type, bool& matched);

// The first project element with exactly one attribute whose text is `name` and no child element
// but its task lists; null when none. A project that carries more than its name and its tasks is
// not the operator's project as written: it is never used, and never written over.
xml::Node FindProject(const DocumentSlot& document, std::u16string_view name);

// A step element whose identifier is empty.
struct EmptyMethodId {};

// One S_TASK per task element. A value the records cannot hold as written (a publication's Size
// that is no whole number of 1 message or more) is refused: the record takes the default and
// `refused` gets a line that names the attribute and its value. Raises EmptyMethodId, ComError
// (E_POINTER for a missing attribute the layout needs, E_FAIL for more than 65535 elements of one
// kind) and AllocationFailure.
RecordArray<S_TASK> ReadTasks(const std::vector<xml::Node>& taskElements, std::vector<std::u16string>& refused);

// Appends task elements for the records under `tasks`, in order. Raises ComError when an element
// or attribute cannot be made.
void AppendTaskElements(xml::Document& document, const xml::Node& tasks, std::span<const S_TASK> records);

// Puts the records, the tasks of the manager named in the first record, into the project of that
// name (a new project under TAVO/UserConfiguration when there is none). Document only. A task
// element of that manager whose name a record holds is updated in place, value by value at the
// positions it is read from, so that what the operator wrote (comments, attribute names, the order
// of the elements) stays wherever the values did not change and a save of an unchanged project
// leaves the document as it was; the manager's other task elements are removed, and tasks that
// are new follow the project's other tasks. (Written in project_writer.cpp.)
void UpdateProjectTasks(const DocumentSlot& document, std::u16string_view project, std::span<const S_TASK> records);

// Removes every task of the manager from the project. False when the id names no manager (nothing
// is removed); true also when there is no such project.
bool RemoveManagerTasks(const DocumentSlot& document, std::u16string_view project, int managerId);

}  // namespace velmora::startup
