#include "framework/startup/setup_reader.h"

#include <array>

#include "platform/text/text.h"

namespace velmora::startup {

using velmora::com::ComError;
using namespace dom;

namespace {

std::u16string_view View(BSTR s) { return s ? std::u16string_view(s, SysStringLen(s)) : std::u16string_view(); }

void FillParameters(const xml::Node& element, uint16_t& count, S_PARAMETER*& values, size_t skip = 0) {
    const auto attributes = element.Attributes();
    const size_t n = attributes.size() > skip ? attributes.size() - skip : 0;
    count = Count16(n);
    values = AllocInner<S_PARAMETER>(n);
    for (size_t i = 0; i < n; ++i) values[i].m_bstrValue = NewBstr(attributes[skip + i].value);
}

void ReadMemoryArrays(const std::vector<xml::Node>& elements, bool publication, uint16_t& count,
                      S_MEMORYTYPE*& arrays) {
    if (elements.empty()) return;
    count = Count16(elements.size());
    arrays = AllocInner<S_MEMORYTYPE>(elements.size());
    for (size_t k = 0; k < elements.size(); ++k) {
        const auto& e = elements[k];
        const size_t n = e.AttributeCount();
        S_MEMORYTYPE& entry = arrays[k];
        if (!publication) {
            if (n == 1) entry.m_bstrName = NewBstr(AttributeAt(e, 0));
            continue;
        }
        if (n == 0) continue;
        entry.m_bstrName = NewBstr(AttributeAt(e, 0));
        entry.m_bstrType = NewBstr(AttributeAt(e, 1));
        if (n == 3) entry.m_ulSize = static_cast<ULONG>(text::ToInt32(AttributeAt(e, 2)));
    }
}

void ReadMethod(const xml::Node& element, S_METHOD& method) {
    const size_t n = element.AttributeCount();
    if (n >= 2) {
        const std::u16string id = AttributeAt(element, 0);
        if (id.empty()) throw EmptyMethodId{};
        method.m_bstrId = NewBstr(id);
        method.m_bstrExecute = NewBstr(AttributeAt(element, 1));
        method.m_bstrName = NewBstr(AttributeAt(element, 2));
        if (n > 3) method.m_bstrParam1 = NewBstr(AttributeAt(element, 3));
        if (n == 5) method.m_bstrParam2 = NewBstr(AttributeAt(element, 4));
    }
    ReadMemoryArrays(element.SelectNodes(u"Subscription"), false, method.m_usNumSubscription, method.m_pSubscription);
    ReadMemoryArrays(element.SelectNodes(u"Publication"), true, method.m_usNumPublication, method.m_pPublication);
    const auto configurations = element.SelectNodes(u"Configuration");
    if (configurations.size() == 1) FillParameters(configurations[0], method.m_usNumParameter, method.m_pConfiguration);
}

void ReadTask(const xml::Node& element, S_TASK& task) {
    const size_t n = element.AttributeCount();
    if (n < 2) return;  // counts as a task, without texts or steps
    task.m_bstrName = NewBstr(AttributeAt(element, 0));
    task.m_bstrManager = NewBstr(AttributeAt(element, 1));
    if (n > 2) task.m_bstrTaskType = NewBstr(AttributeAt(element, 2));
    const auto methods = element.SelectNodes(u"Method");
    task.m_usNumMethods = Count16(methods.size());
    task.m_pMethods = AllocInner<S_METHOD>(methods.size());
    for (size_t j = 0; j < methods.size(); ++j) ReadMethod(methods[j], task.m_pMethods[j]);
}

void SetAttribute(xml::Node& element, std::u16string_view name, std::u16string_view value) {
    if (!element.SetAttribute(name, value)) throw ComError(E_FAIL);
}

xml::Node AppendElement(xml::Document& document, const xml::Node& parent, std::u16string_view name) {
    xml::Node element = document.CreateElement(name);
    if (!element) throw ComError(E_FAIL);
    xml::Node parentNode = parent;
    if (!parentNode.AppendChild(element)) throw ComError(E_FAIL);
    return element;
}

// Reading goes by position, so a configuration value keeps its place whatever its name; a name that
// is empty, no XML name, or already used in the element gets a made-up one so no value is lost.
std::u16string ParameterName(const xml::Node& element, BSTR given, size_t index) {
    std::u16string name(View(given));
    auto usable = [&](const std::u16string& candidate) {
        if (candidate.empty() || element.GetAttribute(candidate)) return false;
        xml::Node probe = element.CloneNode(false);
        return probe.SetAttribute(candidate, u"");
    };
    if (usable(name)) return name;
    const std::u16string base = name.empty() ? std::u16string(u"Value") : name;
    for (size_t k = index;; ++k) {
        std::u16string candidate = text::Format(u"%s_%u", usable(base) ? base : std::u16string(u"Value"), k);
        if (usable(candidate)) return candidate;
    }
}

// Every task element of the project whose manager (attribute position 1) is `manager` leaves it.
void RemoveTasksOf(const xml::Node& project, std::u16string_view manager) {
    for (xml::Node task : project.SelectNodes(u"Tasks/Task")) {
        if (AttributeAt(task, 1) != manager) continue;
        xml::Node parent = task.Parent();
        if (!parent.RemoveChild(task)) throw ComError(E_FAIL);
    }
}

}  // namespace

std::optional<std::u16string_view> RegistrationPath(eCOMPONENT_TYPE kind) {
    switch (kind) {
        case eErrorManager:
            return u"TAVO/Registration/ErrorManager/Component";
        case eRuntimeManager:
            return u"TAVO/Registration/RuntimeManager/Component";
        case eDeviceManager:
            return u"TAVO/Registration/DeviceManager/Component";
        case eCommandManager:
            return u"TAVO/Registration/CommandManager/Component";
        case eUIManager:
            return u"TAVO/Registration/UIManager/Component";
        case eAppManager:
            return u"TAVO/Registration/Application/Component";
        default:
            return std::nullopt;
    }
}

std::optional<std::u16string_view> StartupComponentsPath(eCOMPONENT_TYPE kind) {
    if (kind == eAppManager) return u"TAVO/StartupMandatory/Application/Component";
    return std::nullopt;
}

std::optional<std::u16string_view> ManagerName(int id) {
    static constexpr std::array<std::u16string_view, 5> kNames = {u"ErrorManager", u"RuntimeManager",
                                                                   u"DeviceManager", u"CommandManager", u"UIManager"};
    if (id < 0 || id >= static_cast<int>(kNames.size())) return std::nullopt;
    return kNames[static_cast<size_t>(id)];
}

RecordArray<S_COMPONENTS> ReadComponents(const std::vector<xml::Node>& elements) {
    RecordArray<S_COMPONENTS> records(elements.size());
    for (size_t i = 0; i < elements.size(); ++i)
        FillParameters(elements[i], records[i].m_usNumParameters, records[i].m_pParameter);
    return records;
}

RecordArray<S_DEFAULTS> ReadDefaults(const std::vector<xml::Node>& elements, std::u16string_view type, bool& matched) {
    RecordArray<S_DEFAULTS> records(1);
    matched = false;
    for (const auto& e : elements) {
        const auto attributes = e.Attributes();
        if (attributes.empty() || attributes[0].value != type) continue;
        S_DEFAULTS& d = records[0];
        d.m_usNumDefaults = Count16(attributes.size() - 1);
        d.m_pVariable = AllocInner<S_VARIABLE>(attributes.size() - 1);
        for (size_t k = 1; k < attributes.size(); ++k) d.m_pVariable[k - 1].m_iVariable = text::ToInt32(attributes[k].value);
        matched = true;
        break;
    }
    return records;
}

xml::Node FindProject(const DocumentSlot& document, std::u16string_view name) {
    if (!document) return {};
    for (const auto& project : document->SelectNodes(u"TAVO/UserConfiguration/Project")) {
        if (project.AttributeCount() != 1) continue;
        if (project.AttributeAt(0)->value == name) return project;
    }
    return {};
}

RecordArray<S_TASK> ReadTasks(const std::vector<xml::Node>& taskElements) {
    RecordArray<S_TASK> records(taskElements.size());
    for (size_t i = 0; i < taskElements.size(); ++i) ReadTask(taskElements[i], records[i]);
    return records;
}

void AppendTaskElements(xml::Document& document, const xml::Node& tasks, std::span<const S_TASK> records) {
    for (const S_TASK& task : records) {
        xml::Node taskElement = AppendElement(document, tasks, u"Task");
        SetAttribute(taskElement, u"Name", View(task.m_bstrName));
        SetAttribute(taskElement, u"Manager", View(task.m_bstrManager));
        // The type stands at position 2, where it is read back.
        if (task.m_bstrTaskType) SetAttribute(taskElement, u"Type", View(task.m_bstrTaskType));
        for (uint16_t j = 0; j < task.m_usNumMethods && task.m_pMethods; ++j) {
            const S_METHOD& method = task.m_pMethods[j];
            xml::Node m = AppendElement(document, taskElement, u"Method");
            SetAttribute(m, u"Id", View(method.m_bstrId));
            SetAttribute(m, u"Execute", View(method.m_bstrExecute));
            SetAttribute(m, u"Name", View(method.m_bstrName));
            SetAttribute(m, u"Param1", View(method.m_bstrParam1));
            SetAttribute(m, u"Param2", View(method.m_bstrParam2));
            for (uint16_t k = 0; k < method.m_usNumPublication && method.m_pPublication; ++k) {
                const S_MEMORYTYPE& p = method.m_pPublication[k];
                xml::Node e = AppendElement(document, m, u"Publication");
                SetAttribute(e, u"Id", View(p.m_bstrName));
                SetAttribute(e, u"Type", View(p.m_bstrType));
                SetAttribute(e, u"Size", text::Format(u"%u", p.m_ulSize));
            }
            for (uint16_t k = 0; k < method.m_usNumSubscription && method.m_pSubscription; ++k) {
                xml::Node e = AppendElement(document, m, u"Subscription");
                SetAttribute(e, u"Id", View(method.m_pSubscription[k].m_bstrName));
            }
            if (method.m_usNumParameter > 0 && method.m_pConfiguration) {
                xml::Node e = AppendElement(document, m, u"Configuration");
                for (uint16_t k = 0; k < method.m_usNumParameter; ++k) {
                    const S_PARAMETER& p = method.m_pConfiguration[k];
                    SetAttribute(e, ParameterName(e, p.m_bstrName, k), View(p.m_bstrValue));
                }
            }
        }
    }
}

void UpdateProjectTasks(const DocumentSlot& document, std::u16string_view project, std::span<const S_TASK> records) {
    xml::Document& doc = const_cast<xml::Document&>(Require(document));
    if (records.empty()) throw ComError(E_INVALIDARG);
    // The change is made on a copy that replaces the project only once it is complete, so a
    // failure half way leaves the document as it was.
    xml::Node original = FindProject(document, project);
    xml::Node changed;
    if (original) {
        changed = original.CloneNode(true);
        const xml::Node tasks = changed.SelectSingleNode(u"Tasks");
        if (!tasks) throw ComError(E_POINTER);
        RemoveTasksOf(changed, View(records[0].m_bstrManager));
        AppendTaskElements(doc, tasks, records);
        xml::Node parent = original.Parent();
        if (!parent.ReplaceChild(changed, original)) throw ComError(E_FAIL);
        return;
    }
    xml::Node userConfiguration = doc.SelectSingleNode(u"TAVO/UserConfiguration");
    if (!userConfiguration) throw ComError(E_POINTER);
    changed = doc.CreateElement(u"Project");
    if (!changed) throw ComError(E_FAIL);
    SetAttribute(changed, u"Name", project);
    const xml::Node tasks = AppendElement(doc, changed, u"Tasks");
    AppendTaskElements(doc, tasks, records);
    if (!userConfiguration.AppendChild(changed)) throw ComError(E_FAIL);
}

bool RemoveManagerTasks(const DocumentSlot& document, std::u16string_view project, int managerId) {
    const xml::Node projectElement = FindProject(document, project);
    if (!projectElement) return true;
    const auto manager = ManagerName(managerId);
    if (!manager) return false;
    RemoveTasksOf(projectElement, *manager);
    return true;
}

}  // namespace velmora::startup
