// A failure that comes again and again (a step that fails at every ensemble) is written once and
// then counted: while it repeats, one line a minute says how often it came since the last line
// about it, and what was counted and not yet said is said when the log closes. A log thus grows
// with the failures there are, not with the ensembles that meet them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "framework/include/errors.h"

namespace velmora::faultlog {

class RepeatedFailures {
public:
    // How long the repeats of a failure are counted before a line says how many came.
    static constexpr int64_t kCountingMs = 60'000;
    // How many failures are followed at once; a further one is written each time it comes.
    static constexpr size_t kFollowed = 512;

    // The line to write for this record (its own line, or the count of its repeats once the
    // minute is over), or nothing while its repeats are being counted. Records come in the order
    // of their times.
    std::optional<std::string> Take(const ERROR_INFO& record);
    // The count lines of every failure that came again since its last line, in the order the
    // failures were first written; the failures are forgotten.
    std::vector<std::string> Close();

private:
    // One failure: the fields that make it the same failure, and its repeats.
    struct Followed {
        uint64_t order = 0;            // among the failures followed, when it was first written
        std::u16string module, message;
        ULONG priority = 0, type = 0, kind = 0, address = 0;
        HRESULT code = 0;
        int64_t lineAt = 0;            // the time of the last line about it (ms)
        uint32_t repeats = 0;          // since that line
        SYSTEMTIME firstRepeat{}, lastRepeat{};
    };
    static std::u16string Key(const ERROR_INFO& record);
    static std::string CountLine(Followed& failure);

    std::map<std::u16string, Followed> m_followed;
    uint64_t m_nextOrder = 0;
};

}  // namespace velmora::faultlog
