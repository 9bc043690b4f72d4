// The writer that puts a manager's tasks back into a project of the user configuration.
//
// The file is the operator's: a save must not turn what was written there into something else
// when nothing changed. Values are read by position, so the writer works by position too: a task
// element that is still there is updated in place, each value where it is read from, under the
// attribute name the file already gives that position. Elements and attributes are added only
// for values that have no place yet and removed only for values that are gone; comments and
// everything the reader does not look at stay where they are.
#include "framework/startup/setup_reader.h"

#include "platform/text/text.h"

namespace velmora::startup {

using velmora::com::ComError;
using namespace dom;

namespace {

// The type a task list takes when its task element names none.
constexpr std::u16string_view kDefaultTaskType = u"General";

std::u16string_view View(BSTR s) { return s ? std::u16string_view(s, SysStringLen(s)) : std::u16string_view(); }
bool IsEmpty(BSTR s) { return View(s).empty(); }

void SetAttribute(xml::Node& element, std::u16string_view name, std::u16string_view value) {
    if (!element.SetAttribute(name, value)) throw ComError(E_FAIL);
}

xml::Node NewElement(xml::Document& document, std::u16string_view name) {
    xml::Node element = document.CreateElement(name);
    if (!element) throw ComError(E_FAIL);
    return element;
}

// Inserts `child` before `reference` (at the end for a null reference).
void Insert(xml::Node parent, const xml::Node& child, const xml::Node& reference) {
    if (!parent.InsertBefore(child, reference)) throw ComError(E_FAIL);
}

xml::Node AppendElement(xml::Document& document, const xml::Node& parent, std::u16string_view name) {
    xml::Node element = NewElement(document, name);
    Insert(parent, element, {});
    return element;
}

void Remove(xml::Node& node) {
    xml::Node parent = node.Parent();
    if (!parent.RemoveChild(node)) throw ComError(E_FAIL);
}

// A name for a new attribute of `element`: `given` when it is an XML name the element does not use
// yet, else "Value_" and the position (or the next free number), so that no value is lost.
std::u16string NewAttributeName(const xml::Node& element, std::u16string_view given, size_t position) {
    auto usable = [&](const std::u16string& candidate) {
        if (candidate.empty() || element.GetAttribute(candidate)) return false;
        xml::Node probe = element.CloneNode(false);
        return probe.SetAttribute(candidate, u"");
    };
    const std::u16string name(given);
    if (usable(name)) return name;
    for (size_t k = position;; ++k) {
        std::u16string candidate = text::Format(u"Value_%u", k);
        if (usable(candidate)) return candidate;
    }
}

// Sets the value read from `position`. The attribute at that position keeps its name; a position
// the element does not have yet is the next one (callers fill positions in order) and is added
// under a name made from `name`.
void SetAt(xml::Node& element, size_t position, std::u16string_view name, std::u16string_view value) {
    if (position < element.AttributeCount()) {
        SetAttribute(element, element.AttributeAt(position)->name, value);
        return;
    }
    SetAttribute(element, NewAttributeName(element, name, position), value);
}

// Removes the attributes from `count` on.
void KeepAttributes(xml::Node& element, size_t count) {
    while (element.AttributeCount() > count) {
        if (!element.RemoveAttribute(element.AttributeAt(element.AttributeCount() - 1)->name)) throw ComError(E_FAIL);
    }
}

// The first child element named one of `names`, or null.
xml::Node FirstChildNamed(const xml::Node& parent, std::initializer_list<std::u16string_view> names) {
    for (xml::Node child = parent.FirstChild(); child; child = child.NextSibling()) {
        if (child.Type() != xml::NodeType::Element) continue;
        for (auto name : names)
            if (child.Name() == name) return child;
    }
    return {};
}

// --- New elements, in the file's layout --------------------------------------

void FillPublication(xml::Node& e, const S_MEMORYTYPE& p) {
    SetAttribute(e, u"Id", View(p.m_bstrName));
    SetAttribute(e, u"Type", View(p.m_bstrType));
    SetAttribute(e, u"Size", text::Format(u"%u", p.m_ulSize));
}

void FillConfiguration(xml::Node& e, const S_METHOD& method) {
    for (uint16_t k = 0; k < method.m_usNumParameter; ++k) {
        const S_PARAMETER& p = method.m_pConfiguration[k];
        SetAttribute(e, NewAttributeName(e, View(p.m_bstrName), k), View(p.m_bstrValue));
    }
}

bool HasConfiguration(const S_METHOD& method) { return method.m_usNumParameter > 0 && method.m_pConfiguration; }

xml::Node NewMethodElement(xml::Document& document, const S_METHOD& method) {
    xml::Node m = NewElement(document, u"Method");
    SetAttribute(m, u"Id", View(method.m_bstrId));
    SetAttribute(m, u"Execute", View(method.m_bstrExecute));
    SetAttribute(m, u"Name", View(method.m_bstrName));
    SetAttribute(m, u"Param1", View(method.m_bstrParam1));
    SetAttribute(m, u"Param2", View(method.m_bstrParam2));
    for (uint16_t k = 0; k < method.m_usNumPublication && method.m_pPublication; ++k) {
        xml::Node e = AppendElement(document, m, u"Publication");
        FillPublication(e, method.m_pPublication[k]);
    }
    for (uint16_t k = 0; k < method.m_usNumSubscription && method.m_pSubscription; ++k) {
        xml::Node e = AppendElement(document, m, u"Subscription");
        SetAttribute(e, u"Id", View(method.m_pSubscription[k].m_bstrName));
    }
    if (HasConfiguration(method)) {
        xml::Node e = AppendElement(document, m, u"Configuration");
        FillConfiguration(e, method);
    }
    return m;
}

xml::Node NewTaskElement(xml::Document& document, const S_TASK& task) {
    xml::Node t = NewElement(document, u"Task");
    SetAttribute(t, u"Name", View(task.m_bstrName));
    SetAttribute(t, u"Manager", View(task.m_bstrManager));
    // The type stands at position 2, where it is read back.
    if (task.m_bstrTaskType) SetAttribute(t, u"Type", View(task.m_bstrTaskType));
    for (uint16_t j = 0; j < task.m_usNumMethods && task.m_pMethods; ++j)
        Insert(t, NewMethodElement(document, task.m_pMethods[j]), {});
    return t;
}

// --- Updates in place ------------------------------------------------------------------------

// A publication read from an element with three attributes has a size; one with two has none.
void UpdatePublication(xml::Node& e, const S_MEMORYTYPE& p) {
    if (e.AttributeCount() == 0 && IsEmpty(p.m_bstrName) && IsEmpty(p.m_bstrType) && p.m_ulSize == 0) return;
    SetAt(e, 0, u"Id", View(p.m_bstrName));
    SetAt(e, 1, u"Type", View(p.m_bstrType));
    if (p.m_ulSize != 0 || e.AttributeCount() == 3) {
        SetAt(e, 2, u"Size", text::Format(u"%u", p.m_ulSize));
        KeepAttributes(e, 3);
    }
}

// A subscription names its array only when its element has exactly one attribute.
void UpdateSubscription(xml::Node& e, const S_MEMORYTYPE& s) {
    if (IsEmpty(s.m_bstrName) && e.AttributeCount() != 1) return;
    SetAt(e, 0, u"Id", View(s.m_bstrName));
    KeepAttributes(e, 1);
}

// Brings the children named `name` in line with `count` records: the first ones are updated, the
// rest removed, missing ones added after the last of them (or before the first child named in
// `before`, or at the end).
template <typename Update, typename Fill>
void UpdateChildren(xml::Document& document, xml::Node& parent, std::u16string_view name, size_t count,
                    std::initializer_list<std::u16string_view> before, Update&& update, Fill&& fill) {
    std::vector<xml::Node> olds = parent.SelectNodes(name);
    for (size_t k = 0; k < olds.size() && k < count; ++k) update(olds[k], k);
    for (size_t k = count; k < olds.size(); ++k) Remove(olds[k]);
    if (count <= olds.size()) return;
    const xml::Node reference = olds.empty() ? FirstChildNamed(parent, before) : olds.back().NextSibling();
    for (size_t k = olds.size(); k < count; ++k) {
        xml::Node e = NewElement(document, name);
        fill(e, k);
        Insert(parent, e, reference);
    }
}

void UpdateConfiguration(xml::Document& document, xml::Node& m, const S_METHOD& method) {
    const std::vector<xml::Node> olds = m.SelectNodes(u"Configuration");
    const bool values = HasConfiguration(method);
    if (olds.size() == 1) {
        xml::Node c = olds[0];
        if (!values) {
            if (c.AttributeCount() > 0) Remove(c);
            return;
        }
        for (uint16_t k = 0; k < method.m_usNumParameter; ++k) {
            const S_PARAMETER& p = method.m_pConfiguration[k];
            SetAt(c, k, View(p.m_bstrName), View(p.m_bstrValue));
        }
        KeepAttributes(c, method.m_usNumParameter);
        return;
    }
    // None, or several (which are not read): the values get one element of their own.
    if (!values) return;
    for (xml::Node old : olds) Remove(old);
    xml::Node c = AppendElement(document, m, u"Configuration");
    FillConfiguration(c, method);
}

void UpdateMethod(xml::Document& document, xml::Node& m, const S_METHOD& method) {
    const size_t had = m.AttributeCount();
    SetAt(m, 0, u"Id", View(method.m_bstrId));
    SetAt(m, 1, u"Execute", View(method.m_bstrExecute));
    SetAt(m, 2, u"Name", View(method.m_bstrName));
    // The parameters: position 3 is read when there are more than three attributes, position 4
    // only when there are exactly five.
    const bool param2 = !IsEmpty(method.m_bstrParam2);
    if (param2 || !IsEmpty(method.m_bstrParam1) || had > 3) SetAt(m, 3, u"Param1", View(method.m_bstrParam1));
    if (param2 || had == 5) {
        SetAt(m, 4, u"Param2", View(method.m_bstrParam2));
        KeepAttributes(m, 5);
    }

    const size_t publications = method.m_pPublication ? method.m_usNumPublication : 0;
    UpdateChildren(
        document, m, u"Publication", publications, {u"Subscription", u"Configuration"},
        [&](xml::Node& e, size_t k) { UpdatePublication(e, method.m_pPublication[k]); },
        [&](xml::Node& e, size_t k) { FillPublication(e, method.m_pPublication[k]); });
    const size_t subscriptions = method.m_pSubscription ? method.m_usNumSubscription : 0;
    UpdateChildren(
        document, m, u"Subscription", subscriptions, {u"Configuration"},
        [&](xml::Node& e, size_t k) { UpdateSubscription(e, method.m_pSubscription[k]); },
        [&](xml::Node& e, size_t k) { SetAttribute(e, u"Id", View(method.m_pSubscription[k].m_bstrName)); });
    UpdateConfiguration(document, m, method);
}

void UpdateTask(xml::Document& document, xml::Node& t, const S_TASK& task) {
    SetAt(t, 0, u"Name", View(task.m_bstrName));
    SetAt(t, 1, u"Manager", View(task.m_bstrManager));
    // A task without a type reads back as the default type: no type attribute is added for it.
    const std::u16string_view type = View(task.m_bstrTaskType);
    if (t.AttributeCount() > 2 || !(type.empty() || type == kDefaultTaskType)) SetAt(t, 2, u"Type", type);

    const size_t steps = task.m_pMethods ? task.m_usNumMethods : 0;
    std::vector<xml::Node> olds = t.SelectNodes(u"Method");
    for (size_t j = 0; j < olds.size() && j < steps; ++j) UpdateMethod(document, olds[j], task.m_pMethods[j]);
    for (size_t j = steps; j < olds.size(); ++j) Remove(olds[j]);
    if (steps <= olds.size()) return;
    const xml::Node reference = olds.empty() ? xml::Node{} : olds.back().NextSibling();
    for (size_t j = olds.size(); j < steps; ++j) Insert(t, NewMethodElement(document, task.m_pMethods[j]), reference);
}

}  // namespace

void AppendTaskElements(xml::Document& document, const xml::Node& tasks, std::span<const S_TASK> records) {
    for (const S_TASK& task : records) Insert(tasks, NewTaskElement(document, task), {});
}

void UpdateProjectTasks(const DocumentSlot& document, std::u16string_view project, std::span<const S_TASK> records) {
    xml::Document& doc = const_cast<xml::Document&>(Require(document));
    if (records.empty()) throw ComError(E_INVALIDARG);
    const std::u16string_view manager = View(records[0].m_bstrManager);
    // The change is made on a copy that replaces the project only once it is complete, so a
    // failure half way leaves the document as it was.
    xml::Node original = FindProject(document, project);
    if (original) {
        xml::Node changed = original.CloneNode(true);
        const xml::Node tasks = changed.SelectSingleNode(u"Tasks");
        if (!tasks) throw ComError(E_POINTER);
        std::vector<xml::Node> olds;
        for (xml::Node task : changed.SelectNodes(u"Tasks/Task"))
            if (AttributeAt(task, 1) == manager) olds.push_back(task);
        std::vector<bool> used(olds.size(), false);
        for (const S_TASK& record : records) {
            size_t k = 0;
            while (k < olds.size() && (used[k] || AttributeAt(olds[k], 0) != View(record.m_bstrName))) ++k;
            if (k < olds.size()) {
                used[k] = true;
                UpdateTask(doc, olds[k], record);
            } else {
                Insert(tasks, NewTaskElement(doc, record), {});
            }
        }
        for (size_t k = 0; k < olds.size(); ++k)
            if (!used[k]) Remove(olds[k]);
        xml::Node parent = original.Parent();
        if (!parent.ReplaceChild(changed, original)) throw ComError(E_FAIL);
        return;
    }
    xml::Node userConfiguration = doc.SelectSingleNode(u"TAVO/UserConfiguration");
    if (!userConfiguration) throw ComError(E_POINTER);
    xml::Node changed = NewElement(doc, u"Project");
    SetAttribute(changed, u"Name", project);
    const xml::Node tasks = AppendElement(doc, changed, u"Tasks");
    AppendTaskElements(doc, tasks, records);
    Insert(userConfiguration, changed, {});
}

bool RemoveManagerTasks(const DocumentSlot& document, std::u16string_view project, int managerId) {
    const xml::Node projectElement = FindProject(document, project);
    if (!projectElement) return true;
    const auto manager = ManagerName(managerId);
    if (!manager) return false;
    for (xml::Node task : projectElement.SelectNodes(u"Tasks/Task"))
        if (AttributeAt(task, 1) == *manager) Remove(task);
    return true;
}

}  // namespace velmora::startup
