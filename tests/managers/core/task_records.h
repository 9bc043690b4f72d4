// Task records for tests: written as plain values, turned into S_TASK arrays as the
// set-up loader makes them, and read back from the arrays a manager returns.
#pragma once

#include <optional>
#include <ostream>
#include <utility>
#include <span>
#include <string>
#include <vector>

#include "framework/include/records.h"
#include "platform/com/com.h"
#include "platform/text/text.h"

namespace velmora::test {

// Describes an array that a step publishes or reads. A missing type and an empty one are not
// equal, so a comparison notices when a round trip turns null into "".
struct ArraySpec {
    std::u16string name;
    std::optional<std::u16string> type;  // none for a subscription
    ULONG size = 0;
    friend bool operator==(const ArraySpec&, const ArraySpec&) = default;
};

struct ParameterSpec {
    // Kept optional so that a parameter saved without a name differs from one whose name is empty.
    std::optional<std::u16string> name;
    std::u16string value;
    friend bool operator==(const ParameterSpec&, const ParameterSpec&) = default;
};

// The id picks the component or manager, execute is the method to call on it and name is what the
// instance is called. Two steps are equal when the parameters, arrays and configuration match too,
// in the same order.
struct StepSpec {
    std::u16string id, execute, name;
    std::optional<std::u16string> param1, param2;
    std::vector<ArraySpec> publications, subscriptions;
    std::vector<ParameterSpec> configuration;
    friend bool operator==(const StepSpec&, const StepSpec&) = default;
};

// Sets the three texts a step is built from; the parameters stay null and the lists empty until a
// test fills them.
inline StepSpec Step(std::u16string id, std::u16string execute, std::u16string name) {
    StepSpec s;
    s.id = std::move(id);
    s.execute = std::move(execute);
    s.name = std::move(name);
    return s;
}

// One task with the manager it is given to. A missing type is written as null, and the manager
// then lists the task as "General".
struct TaskSpec {
    std::u16string name, manager;
    std::optional<std::u16string> type;
    std::vector<StepSpec> steps;
    friend bool operator==(const TaskSpec&, const TaskSpec&) = default;
};

// Readable forms for test failures.
inline std::string Describe(const std::optional<std::u16string>& text) {
    // Quotes a text that is there, so that an empty one prints as "" and can be told from null in
    // a failure message.
    return text ? "\"" + text::ToUtf8(*text) + "\"" : "null";
}
// GoogleTest finds these overloads by the namespace of the argument's type, so they have to stay
// beside the structs.
inline void PrintTo(const ArraySpec& a, std::ostream* os) {
    *os << text::ToUtf8(a.name) << ":" << Describe(a.type) << ":" << a.size;
}
inline void PrintTo(const StepSpec& s, std::ostream* os) {
    *os << "{" << text::ToUtf8(s.id) << " " << text::ToUtf8(s.execute) << " \"" << text::ToUtf8(s.name) << "\" p1="
        << Describe(s.param1) << " p2=" << Describe(s.param2) << " pub=[";
    // The comma joins both writes into one statement, so the space follows each element without
    // braces.
    for (const auto& a : s.publications) PrintTo(a, os), *os << " ";
    *os << "] sub=[";
    for (const auto& a : s.subscriptions) PrintTo(a, os), *os << " ";
    *os << "] conf=[";
    for (const auto& p : s.configuration) *os << Describe(p.name) << "=" << text::ToUtf8(p.value) << " ";
    *os << "]}";
}
inline void PrintTo(const TaskSpec& t, std::ostream* os) {
    *os << "Task " << text::ToUtf8(t.name) << " of " << text::ToUtf8(t.manager) << " type " << Describe(t.type) << ":";
    for (const auto& s : t.steps) *os << " ", PrintTo(s, os);
}

namespace detail {
// None becomes a null BSTR, while an empty text becomes an allocated one of length 0. Text()
// relies on that difference to restore the value.
inline BSTR Bstr(const std::optional<std::u16string>& text) {
    return text ? SysAllocStringLen(text->data(), static_cast<uint32_t>(text->size())) : nullptr;
}
// Copies by the stored length, not up to a terminator. The BSTR still belongs to the record and is
// not freed here.
inline std::optional<std::u16string> Text(BSTR text) {
    if (!text) return std::nullopt;
    return std::u16string(text, SysStringLen(text));
}
// The inner arrays are later handed to the framework's FreeRecords, so they are taken from its own
// record allocator and not from new.
template <typename Record>
Record* Array(size_t count) {
    return framework::AllocRecordArray<Record>(count);
}
}  // namespace detail

// Owns S_TASK records built from those values; frees them deeply unless handed over.
class TaskRecords {
public:
    explicit TaskRecords(std::span<const TaskSpec> tasks) {
        using detail::Bstr;
        for (const auto& t : tasks) {
            S_TASK task{};
            task.m_bstrName = Bstr(t.name);
            task.m_bstrManager = Bstr(t.manager);
            task.m_bstrTaskType = Bstr(t.type);
            // The counts in the records have 16 bits, so a task here may have at most 65535 steps;
            // the same limit holds for the arrays and parameters of a step.
            task.m_usNumMethods = static_cast<uint16_t>(t.steps.size());
            task.m_pMethods = detail::Array<S_METHOD>(t.steps.size());
            for (size_t i = 0; i < t.steps.size(); ++i) {
                const StepSpec& s = t.steps[i];
                S_METHOD& m = task.m_pMethods[i];
                m.m_bstrId = Bstr(s.id);
                m.m_bstrExecute = Bstr(s.execute);
                m.m_bstrName = Bstr(s.name);
                m.m_bstrParam1 = Bstr(s.param1);
                m.m_bstrParam2 = Bstr(s.param2);
                // Publications and subscriptions share one record type, so one helper fills both.
                // It writes the count and the array through references into the method record.
                auto arrays = [](const std::vector<ArraySpec>& specs, uint16_t& count, S_MEMORYTYPE*& out) {
                    count = static_cast<uint16_t>(specs.size());
                    out = detail::Array<S_MEMORYTYPE>(specs.size());
                    for (size_t k = 0; k < specs.size(); ++k)
                        out[k] = {Bstr(specs[k].name), Bstr(specs[k].type), specs[k].size};
                };
                arrays(s.publications, m.m_usNumPublication, m.m_pPublication);
                arrays(s.subscriptions, m.m_usNumSubscription, m.m_pSubscription);
                m.m_usNumParameter = static_cast<uint16_t>(s.configuration.size());
                m.m_pConfiguration = detail::Array<S_PARAMETER>(s.configuration.size());
                for (size_t k = 0; k < s.configuration.size(); ++k)
                    m.m_pConfiguration[k] = {Bstr(s.configuration[k].name), Bstr(s.configuration[k].value)};
            }
            // Copies just the struct: the strings and arrays it points to now belong to records_,
            // and the local task frees nothing when it goes out of scope.
            records_.push_back(task);
        }
    }
    // After Release() the vector is empty, so this finds nothing to free and the receiver stays
    // the sole owner.
    ~TaskRecords() { framework::FreeRecords(std::span<S_TASK>(records_)); }
    // A copy would hold the same pointers, and both destructors would free them.
    TaskRecords(const TaskRecords&) = delete;
    TaskRecords& operator=(const TaskRecords&) = delete;

    int Count() const { return static_cast<int>(records_.size()); }
    // Hands the records over (a producer giving them away); nothing is freed here afterwards.
    std::vector<S_TASK> Release() { return std::exchange(records_, {}); }
    // Bytes of the outer array alone, three tasks being 3 * sizeof(S_TASK). The methods and
    // strings hang off pointers and are not counted.
    int Size() const { return static_cast<int>(records_.size() * sizeof(S_TASK)); }
    // A new image of the outer array (the inner data stays owned here).
    com::Variant Image() const {
        com::Variant v;
        framework::BuildRecords(std::span<const S_TASK>(records_), v.Get());
        return v;
    }

private:
    std::vector<S_TASK> records_;
};

// Reads task records (and frees them: they were handed over).
inline std::vector<TaskSpec> ReadTasks(VARIANT* array, int count, int size) {
    std::vector<TaskSpec> out;
    auto records = framework::RestoreRecords<S_TASK>(array, count, size);
    // An array that cannot be restored gives an empty result; a caller that expects tasks has to
    // check the size before indexing.
    if (!records) return out;
    using detail::Text;
    for (const S_TASK& task : *records) {
        // A null name or manager reads as empty, but the type stays null, since tests tell a task
        // without a type from one that has it.
        TaskSpec t{Text(task.m_bstrName).value_or(u""), Text(task.m_bstrManager).value_or(u""), Text(task.m_bstrTaskType), {}};
        for (uint16_t i = 0; i < task.m_usNumMethods; ++i) {
            const S_METHOD& m = task.m_pMethods[i];
            // The parameters stay optional for the same reason; the three lists start empty and
            // are filled by the loops below.
            StepSpec s{Text(m.m_bstrId).value_or(u""), Text(m.m_bstrExecute).value_or(u""), Text(m.m_bstrName).value_or(u""),
                       Text(m.m_bstrParam1), Text(m.m_bstrParam2), {}, {}, {}};
            for (uint16_t k = 0; k < m.m_usNumPublication; ++k)
                s.publications.push_back({Text(m.m_pPublication[k].m_bstrName).value_or(u""),
                                          Text(m.m_pPublication[k].m_bstrType), m.m_pPublication[k].m_ulSize});
            for (uint16_t k = 0; k < m.m_usNumSubscription; ++k)
                s.subscriptions.push_back({Text(m.m_pSubscription[k].m_bstrName).value_or(u""),
                                           Text(m.m_pSubscription[k].m_bstrType), m.m_pSubscription[k].m_ulSize});
            for (uint16_t k = 0; k < m.m_usNumParameter; ++k)
                s.configuration.push_back({Text(m.m_pConfiguration[k].m_bstrName),
                                           Text(m.m_pConfiguration[k].m_bstrValue).value_or(u"")});
            t.steps.push_back(std::move(s));
        }
        out.push_back(std::move(t));
    }
    // Comes last because the loops above read through the records' pointers; what they stored are
    // copies and outlives this.
    framework::FreeRecords(std::span<S_TASK>(*records));
    return out;
}

}  // namespace velmora::test
