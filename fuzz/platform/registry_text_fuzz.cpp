// Fuzzes the registry file as the operator may edit it: whatever it holds, writing it and reading
// it back gives the same file and the same values in the same keys, nothing not understood is lost
// or becomes understood, and what is said of a line not understood is text without control bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_support.h"
#include "platform/registry/store_text.h"
#include "platform/text/text.h"

namespace reg = velmora::registry::detail;
using velmora::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    reg::Findings problems;
    const reg::Tree first = reg::Parse(velmora::fuzz::Bytes(data, size), &problems);
    const std::string written = reg::Serialize(first);
    reg::Findings again;
    const reg::Tree second = reg::Parse(written, &again);
    Require(reg::Serialize(second) == written, "a written registry does not read back the same");
    Require(again.count == problems.count, "a line changed between not understood and understood");
    Require(problems.listed.size() == std::min(problems.count, reg::kListedFindings), "findings not listed as counted");
    // What is shown to the operator of a line not understood is text: UTF-8, no control byte.
    for (const std::string& problem : problems.listed) {
        Require(velmora::text::IsUtf8(problem), "a finding is not UTF-8");
        for (const char c : problem)
            Require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F, "a finding holds a control byte");
    }
    Require(second.keys.size() == first.keys.size(), "keys came or went");
    for (const auto& [lower, key] : first.keys) {
        const auto found = second.keys.find(lower);
        Require(found != second.keys.end() && found->second.path == key.path, "a key moved");
        Require(found->second.values.size() == key.values.size(), "values came or went");
        for (size_t i = 0; i < key.values.size(); ++i) {
            const auto& [name, value] = key.values[i];
            const auto& [name2, value2] = found->second.values[i];
            Require(name == name2 && value.type == value2.type && value.text == value2.text && value.number == value2.number,
                    "a value changed");
        }
    }
    return 0;
}
