// Readable text of task and component records, for comparing what the set-up loader gives.
// A null text prints as "~", an empty one as "".
#pragma once

#include <span>
#include <string>

#include "framework/include/records.h"
#include "platform/text/text.h"

namespace velmora::test {

// The length comes from the BSTR itself, so a zero character inside the value does not cut the
// text short.
inline std::string Text(BSTR s) {
    return s ? "\"" + velmora::text::ToUtf8(std::u16string_view(s, SysStringLen(s))) + "\"" : std::string("~");
}

// The count field alone bounds the loop, so with a count of zero the array pointer is not touched.
// Values "a" and null give: Component "a" ~
inline std::string RecordText(const S_COMPONENTS& c) {
    std::string out = "Component";
    for (uint16_t i = 0; i < c.m_usNumParameters; ++i) out += " " + Text(c.m_pParameter[i].m_bstrValue);
    return out;
}

inline std::string RecordText(const S_MEMORYTYPE& m) {
    return Text(m.m_bstrName) + "/" + Text(m.m_bstrType) + "/" + std::to_string(m.m_ulSize);
}

// With `names`, configuration parameters show their names too.
inline std::string RecordText(const S_TASK& t, bool names = false) {
    // One line for the task, then each method followed by its publications, subscriptions and
    // configuration, in stored order, so a changed order makes the texts differ. Every line ends
    // in a line break.
    std::string out = "Task " + Text(t.m_bstrName) + " " + Text(t.m_bstrManager) + " " + Text(t.m_bstrTaskType) + "\n";
    for (uint16_t j = 0; j < t.m_usNumMethods; ++j) {
        const S_METHOD& m = t.m_pMethods[j];
        out += "  Method " + Text(m.m_bstrId) + " " + Text(m.m_bstrExecute) + " " + Text(m.m_bstrName) + " " +
               Text(m.m_bstrParam1) + " " + Text(m.m_bstrParam2) + "\n";
        for (uint16_t k = 0; k < m.m_usNumPublication; ++k) out += "    Pub " + RecordText(m.m_pPublication[k]) + "\n";
        for (uint16_t k = 0; k < m.m_usNumSubscription; ++k) out += "    Sub " + RecordText(m.m_pSubscription[k]) + "\n";
        for (uint16_t k = 0; k < m.m_usNumParameter; ++k) {
            const S_PARAMETER& p = m.m_pConfiguration[k];
            // A parameter Port with a null value prints as "Port"=~ with names, and as ~ without.
            out += "    Cfg " + (names ? Text(p.m_bstrName) + "=" : std::string()) + Text(p.m_bstrValue) + "\n";
        }
    }
    return out;
}

// A task's text already ends in a line break, so only the other records get one added. Record is
// not deduced from a vector: pass a span of const records or name the type.
template <typename Record>
std::string RecordsText(std::span<const Record> records) {
    std::string out;
    for (const auto& r : records) out += RecordText(r) + (std::is_same_v<Record, S_TASK> ? "" : "\n");
    return out;
}

}  // namespace velmora::test
