/*
 * Turns elements of the parsed setup and configuration documents into zero-filled records that the
 * caller owns, and supplies the fixed paths and manager names used to find such elements. Reading
 * tasks descends from ReadTasks through ReadTask and ReadMethod to the message arrays and
 * parameters of a step, and the arrays made on the way hang from the one outer RecordArray. An
 * exception at a deeper level therefore frees the partly filled tree through that array's
 * destructor. An unreadable publication size does not stop the descent: it is noted in the
 * `refused` list passed down to every level.
 */
#include "framework/startup/setup_reader.h"

#include <array>
#include <cstdint>
#include <optional>

#include "platform/text/text.h"

namespace velmora::startup {

using velmora::com::ComError;
using namespace dom;

namespace {

// Stores the attribute values from position `skip` on, one record each, and leaves the other
// fields of the record as allocated. Five attributes with a skip of 2 give three records, the
// first from attribute 2.
void FillParameters(const xml::Node& element, uint16_t& count, S_PARAMETER*& values, size_t skip = 0) {
    const auto attributes = element.Attributes();
    // The comparison keeps the unsigned subtraction from wrapping to a huge count when there are
    // fewer attributes than `skip`.
    const size_t n = attributes.size() > skip ? attributes.size() - skip : 0;
    count = Count16(n);
    values = AllocInner<S_PARAMETER>(n);
    for (size_t i = 0; i < n; ++i) values[i].m_bstrValue = NewBstr(attributes[skip + i].value);
}

// The number of messages a Size text gives: a whole number of 1 or more, in decimal digits alone
// and within what the store counts; nothing for any other text.
std::optional<ULONG> MessageCount(std::u16string_view text) {
    // INT32_MAX has ten digits, so longer texts are refused even when they only have leading
    // zeros. Ten digits also keep the sum below far from overflowing 64 bits.
    if (text.empty() || text.size() > 10) return std::nullopt;
    uint64_t value = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - u'0');
    }
    // "2147483647" is the largest text accepted; "2147483648" and "0" both give nothing.
    if (value == 0 || value > static_cast<uint64_t>(INT32_MAX)) return std::nullopt;
    return static_cast<ULONG>(value);
}

// Where a task's records are read: the step being read and the values refused on the way.
struct SReading {
    // Views into strings held by the calling ReadTask and ReadMethod, so a reading must not
    // outlive those calls.
    std::u16string_view task, step;
    std::vector<std::u16string>& refused;
};

void ReadMemoryArrays(const std::vector<xml::Node>& elements, bool publication, uint16_t& count,
                      S_MEMORYTYPE*& arrays, const SReading& reading) {
    // The step's count and pointer then keep the zero and null of its zero-filled record.
    if (elements.empty()) return;
    count = Count16(elements.size());
    arrays = AllocInner<S_MEMORYTYPE>(elements.size());
    for (size_t k = 0; k < elements.size(); ++k) {
        const auto& e = elements[k];
        const size_t n = e.AttributeCount();
        S_MEMORYTYPE& entry = arrays[k];
        if (!publication) {
            // A subscription with any other number of attributes still takes its place in the
            // array, but without a name.
            if (n == 1) entry.m_bstrName = NewBstr(AttributeAt(e, 0));
            continue;
        }
        // A publication without attributes stays an empty entry, while one with a single attribute
        // raises ComError at the type read below.
        if (n == 0) continue;
        const std::u16string name = AttributeAt(e, 0);
        entry.m_bstrName = NewBstr(name);
        entry.m_bstrType = NewBstr(AttributeAt(e, 1));
        // Only exactly three attributes carry a size; with two, or with more than three, m_ulSize
        // stays zero and nothing is reported.
        if (n != 3) continue;
        // A size that cannot be read as a number of messages is refused, not read as far as it
        // goes ("1k" would be 1): the array is made with the default, and the load tells it.
        const std::u16string size = AttributeAt(e, 2);
        const std::optional<ULONG> messages = MessageCount(size);
        // "250" is stored as 250; "0", "1k" and an empty text all store the default and add a line
        // to `refused`.
        entry.m_ulSize = messages.value_or(kDefaultPublicationSize);
        if (!messages)
            reading.refused.push_back(text::Format(
                u"the array \"%s\" that \"%s\" publishes in the task \"%s\" is given %s=\"%s\", which is no whole "
                u"number of 1 message or more: the value is refused and the array is made to hold at most %u",
                name, reading.step, reading.task, e.AttributeAt(2)->name, size,
                static_cast<unsigned>(kDefaultPublicationSize)));
    }
}

void ReadMethod(const xml::Node& element, S_METHOD& method, std::u16string_view task,
                std::vector<std::u16string>& refused) {
    const size_t n = element.AttributeCount();
    std::u16string name;
    // The layout is identifier, execute text, name, then up to two parameters. Two attributes
    // enter this branch but raise ComError, because the name at position 2 is required; with fewer
    // than two the texts stay null and the arrays below are still read.
    if (n >= 2) {
        const std::u16string id = AttributeAt(element, 0);
        if (id.empty()) throw EmptyMethodId{};
        name = AttributeAt(element, 2);
        method.m_bstrId = NewBstr(id);
        method.m_bstrExecute = NewBstr(AttributeAt(element, 1));
        method.m_bstrName = NewBstr(name);
        if (n > 3) method.m_bstrParam1 = NewBstr(AttributeAt(element, 3));
        // The second parameter is taken only at exactly five attributes; a sixth leaves it null,
        // while the first is still read.
        if (n == 5) method.m_bstrParam2 = NewBstr(AttributeAt(element, 4));
    }
    const SReading reading{task, name, refused};
    ReadMemoryArrays(element.SelectNodes(u"Subscription"), false, method.m_usNumSubscription, method.m_pSubscription,
                     reading);
    ReadMemoryArrays(element.SelectNodes(u"Publication"), true, method.m_usNumPublication, method.m_pPublication,
                     reading);
    const auto configurations = element.SelectNodes(u"Configuration");
    // With no Configuration element, or with several, the step gets no parameters; none of several
    // is preferred.
    if (configurations.size() == 1) FillParameters(configurations[0], method.m_usNumParameter, method.m_pConfiguration);
}

void ReadTask(const xml::Node& element, S_TASK& task, std::vector<std::u16string>& refused) {
    const size_t n = element.AttributeCount();
    // The record keeps its place, so record i still belongs to task element i.
    if (n < 2) return;  // counts as a task, without texts or steps
    const std::u16string name = AttributeAt(element, 0);
    task.m_bstrName = NewBstr(name);
    task.m_bstrManager = NewBstr(AttributeAt(element, 1));
    if (n > 2) task.m_bstrTaskType = NewBstr(AttributeAt(element, 2));
    const auto methods = element.SelectNodes(u"Method");
    task.m_usNumMethods = Count16(methods.size());
    task.m_pMethods = AllocInner<S_METHOD>(methods.size());
    for (size_t j = 0; j < methods.size(); ++j) ReadMethod(methods[j], task.m_pMethods[j], name, refused);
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
    // Tested while still signed: a negative id cast to size_t would become a huge index.
    if (id < 0 || id >= static_cast<int>(kNames.size())) return std::nullopt;
    return kNames[static_cast<size_t>(id)];
}

RecordArray<S_COMPONENTS> ReadComponents(const std::vector<xml::Node>& elements) {
    RecordArray<S_COMPONENTS> records(elements.size());
    for (size_t i = 0; i < elements.size(); ++i)
        FillParameters(elements[i], records[i].m_usNumParameters, records[i].m_pParameter);
    // RecordArray cannot be copied; a move leaves the local one null and empty, so its destructor
    // frees nothing the caller now holds.
    return records;
}

RecordArray<S_DEFAULTS> ReadDefaults(const std::vector<xml::Node>& elements, std::u16string_view type, bool& matched) {
    // There is one record whether or not a match is found; without one it stays zero-filled, and
    // `matched` is what tells the two apart.
    RecordArray<S_DEFAULTS> records(1);
    matched = false;
    for (const auto& e : elements) {
        const auto attributes = e.Attributes();
        // The empty test must come first: it guards attributes[0] and keeps size() - 1 below from
        // wrapping.
        if (attributes.empty() || attributes[0].value != type) continue;
        S_DEFAULTS& d = records[0];
        d.m_usNumDefaults = Count16(attributes.size() - 1);
        d.m_pVariable = AllocInner<S_VARIABLE>(attributes.size() - 1);
        // Attribute 0 is the type, so values shift down by one: a type followed by three values
        // gives a count of 3, with attribute 1 at index 0.
        for (size_t k = 1; k < attributes.size(); ++k) d.m_pVariable[k - 1].m_iVariable = text::ToInt32(attributes[k].value);
        matched = true;
        break;
    }
    return records;
}

xml::Node FindProject(const DocumentSlot& document, std::u16string_view name) {
    if (!document) return {};
    for (const auto& project : document->SelectNodes(u"TAVO/UserConfiguration/Project")) {
        // A project passed over here does not end the search, so a later one of the same name can
        // still be returned. The count of one also guarantees the attribute read on the next line.
        if (project.AttributeCount() != 1 || ForeignProjectChild(project)) continue;
        if (project.AttributeAt(0)->value == name) return project;
    }
    return {};
}

RecordArray<S_TASK> ReadTasks(const std::vector<xml::Node>& taskElements, std::vector<std::u16string>& refused) {
    RecordArray<S_TASK> records(taskElements.size());
    for (size_t i = 0; i < taskElements.size(); ++i) ReadTask(taskElements[i], records[i], refused);
    return records;
}

}  // namespace velmora::startup
