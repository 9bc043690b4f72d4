/*
 * Decides, record by record, whether a failure gets its own log line, is silently counted, or gets
 * a line with its count. Records are matched by a key made of all their fields but the time, and
 * each key has an entry with its last line's time and the repeats since. Time comes only from the
 * records, with no timer behind it, so a pending count is written when the next repeat arrives or
 * at Close.
 */
#include "managers/faultlog/repeated_failures.h"

#include <algorithm>

#include "managers/faultlog/standard_error_handlers.h"
#include "platform/clock/clock.h"
#include "platform/text/text.h"

namespace velmora::faultlog {

// A record may give "2 1 0 0 80004005|module", the separator, then the message: a change in any
// one field makes another failure.
std::u16string RepeatedFailures::Key(const ERROR_INFO& record) {
    // The fields of the line but its time; the texts last, each ended, so no two records meet.
    return text::Format(u"%u %u %u %u %08x|%s\x1f%s", static_cast<unsigned>(record.dwPriority),
                        static_cast<unsigned>(record.dwType), static_cast<unsigned>(record.dwClass),
                        static_cast<unsigned>(record.dwAddress), static_cast<uint32_t>(record.hrWin),
                        text::View(record.bstrModuleName), text::View(record.bstrMsg));
}

// Resets the repeats but not lineAt, which the caller sets if the failure stays followed.
std::string RepeatedFailures::CountLine(Followed& failure) {
    const auto clock = [](const SYSTEMTIME& t) { return text::Format(u"%02d:%02d:%02d", t.wHour, t.wMinute, t.wSecond); };
    std::u16string message =
        failure.repeats == 1
            ? text::Format(u"the same failure came again at %s: %s", clock(failure.lastRepeat), failure.message)
            : text::Format(u"the same failure came again %u times from %s to %s: %s",
                           static_cast<unsigned>(failure.repeats), clock(failure.firstRepeat),
                           clock(failure.lastRepeat), failure.message);
    ERROR_INFO line{};
    // The record borrows the text of the entry and of the local message, so both must live until
    // ErrorLine has returned.
    line.bstrModuleName = failure.module.data();
    line.dwPriority = failure.priority;
    line.dwType = failure.type;
    line.dwClass = failure.kind;
    line.hrWin = failure.code;
    line.dwAddress = failure.address;
    line.bstrMsg = message.data();
    line.dtTimeOfError = failure.lastRepeat;
    failure.repeats = 0;
    return ErrorLine(line);
}

// For one failure at 0, 10, 30, 70 and 140 seconds: the first gets its line, the next two are
// counted, the one at 70 gives "3 times" from 10 to 70, and the one at 140, with nothing pending,
// gets its own line again.
std::optional<std::string> RepeatedFailures::Take(const ERROR_INFO& record) {
    const int64_t at = clock::CalendarMilliseconds(record.dtTimeOfError);
    const std::u16string key = Key(record);
    auto found = m_followed.find(key);
    if (found == m_followed.end()) {
        if (m_followed.size() >= kFollowed) {
            // Room is made by the failures whose minute is over and that have nothing left to say.
            std::erase_if(m_followed, [at](const auto& entry) {
                // Entries with a pending count stay, or their repeats would never be told.
                return entry.second.repeats == 0 && at - entry.second.lineAt >= kCountingMs;
            });
            if (m_followed.size() >= kFollowed) return ErrorLine(record);
        }
        Followed failure;
        // The map is sorted by key, so this number is what lets Close restore the order of first
        // writing.
        failure.order = m_nextOrder++;
        failure.module = text::View(record.bstrModuleName);
        failure.message = text::View(record.bstrMsg);
        failure.priority = record.dwPriority;
        failure.type = record.dwType;
        failure.kind = record.dwClass;
        failure.address = record.dwAddress;
        failure.code = record.hrWin;
        failure.lineAt = at;
        m_followed.emplace(key, std::move(failure));
        return ErrorLine(record);
    }
    Followed& failure = found->second;
    const bool minuteOver = at - failure.lineAt >= kCountingMs;
    if (minuteOver && failure.repeats == 0) {
        // Quiet for a minute or more: it is told again as it comes.
        failure.lineAt = at;
        return ErrorLine(record);
    }
    // Zero repeats means a new count begins, so its start time is taken here.
    if (failure.repeats == 0) failure.firstRepeat = record.dtTimeOfError;
    failure.lastRepeat = record.dtTimeOfError;
    ++failure.repeats;
    // The repeat that ends the minute was counted above and is part of the number told.
    if (!minuteOver) return std::nullopt;
    failure.lineAt = at;
    return CountLine(failure);
}

std::vector<std::string> RepeatedFailures::Close() {
    // These pointers lead into the map, which must not be cleared until the lines are made.
    std::vector<Followed*> counted;
    for (auto& [key, failure] : m_followed)
        if (failure.repeats > 0) counted.push_back(&failure);
    std::sort(counted.begin(), counted.end(), [](const Followed* a, const Followed* b) { return a->order < b->order; });
    std::vector<std::string> lines;
    for (Followed* failure : counted) lines.push_back(CountLine(*failure));
    m_followed.clear();
    return lines;
}

}  // namespace velmora::faultlog
