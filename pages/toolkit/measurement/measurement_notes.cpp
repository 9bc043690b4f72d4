/*
 * Keeps numbered, time-stamped notes in the shared configuration document and saves that document
 * as the current transect's configuration copy. Adding a note takes the next free number, stores
 * the text and saves, all under the document's lock. Separately, one marker remembers a copy that
 * lags behind its document, until a catch-up or a successful save of the same copy clears it. The
 * document's lock may be held while the marker's is taken, but not the other way round, or two
 * threads could block each other.
 */
#include "pages/toolkit/measurement/measurement_notes.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "link/include/port.h"
#include "pages/toolkit/foundation/device_path.h"
#include "pages/toolkit/measurement/measurement_keys.h"
#include "platform/com/com.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/xml/xml.h"

namespace velmora::pages {
namespace {

constexpr std::u16string_view kNotePrefix = u"Note_";

// The number of a key named "Note_n" (decimal digits only), or -1.
int NoteNumberOf(std::u16string_view name) {
    if (!name.starts_with(kNotePrefix)) return -1;
    const std::u16string_view digits = name.substr(kNotePrefix.size());
    // Nine digits at most keep the number, and the next one after it, within an int. Leading zeros
    // are accepted: "Note_007" is note 7.
    if (digits.empty() || digits.size() > 9) return -1;
    int n = 0;
    for (char16_t c : digits) {
        if (c < u'0' || c > u'9') return -1;
        n = n * 10 + (c - u'0');
    }
    return n;
}

// Looks only at the direct children of the document's first node and returns the first match; an
// empty node stands for a missing document, root or section.
xml::Node SectionNamed(const XmlDocument& doc, std::u16string_view name) {
    if (!doc) return {};
    const xml::Node root = doc->FirstChild();
    if (!root) return {};
    for (xml::Node child = root.FirstChild(); child; child = child.NextSibling())
        if (child.Name() == name) return child;
    return {};
}

std::optional<std::u16string> RecordingValue(const XmlDocument& doc, std::u16string_view key) {
    char16_t* value = nullptr;
    if (!GetXMLValue(keys::kRecording, key, &value, doc)) return std::nullopt;
    std::u16string text(value);
    // The value was allocated for the caller, so it is freed once the text is copied.
    CoTaskMemFree(value);
    return text;
}

}  // namespace

std::u16string NoteTimeStamp(const SYSTEMTIME& t) {
    // Twelve-hour clock: hour 0 becomes 12 AM, 12 stays 12 PM, and 13 becomes 01 PM.
    const int hour = t.wHour == 0 ? 12 : (t.wHour > 12 ? t.wHour - 12 : t.wHour);
    return text::Format(u"[%02d/%02d/%04d %02d:%02d %s]\r\n", int{t.wMonth}, int{t.wDay}, int{t.wYear}, hour,
                        int{t.wMinute}, t.wHour < 12 ? u"AM" : u"PM");
}

std::u16string NoteWithCrLf(std::u16string_view note) {
    std::u16string text;
    for (const char16_t c : note) {
        // Only a line feed without a carriage return before it gets one, so text that already has
        // both stays as it is and a second pass changes nothing.
        if (c == u'\n' && (text.empty() || text.back() != u'\r')) text += u'\r';
        text += c;
    }
    return text;
}

Notes ReadNotes(const XmlDocument& doc) {
    Notes notes;
    if (!doc) return notes;
    const auto lock = doc->Lock();  // the pages and the discharge behaviours share the document
    const xml::Node section = SectionNamed(doc, keys::kNotes);
    if (!section) return notes;
    for (xml::Node key = section.FirstChild(); key; key = key.NextSibling()) {
        const int n = NoteNumberOf(key.Name());
        if (n < 0) continue;
        // The first key of a number wins, as a lookup by name finds it.
        if (std::any_of(notes.entries.begin(), notes.entries.end(), [n](const auto& e) { return e.number == n; }))
            continue;
        notes.entries.push_back({n, key.Text()});
        // One past the highest number, so gaps are not filled: after Note_0 and Note_2 the next is
        // 3.
        notes.nextNumber = std::max(notes.nextNumber, n + 1);
    }
    // The section's keys may stand in any order; the callers get the notes by number.
    std::sort(notes.entries.begin(), notes.entries.end(),
              [](const auto& a, const auto& b) { return a.number < b.number; });
    return notes;
}

std::optional<SMeasurementCopy> MeasurementCopyOf(std::u16string_view path,
                                                  const std::optional<std::u16string>& documentPrefix) {
    // Only an absent prefix ends here; an empty one is accepted, and the name then consists of
    // digits and "w".
    if (!documentPrefix) return std::nullopt;
    std::u16string_view name = FileNameOf(path);
    if (const size_t dot = name.rfind(u'.'); dot != std::u16string_view::npos) name = name.substr(0, dot);
    // The prefix, "%03d" of a number that a transect or a station can take, and "w".
    if (name.size() < documentPrefix->size() + 4 || name.size() > documentPrefix->size() + 10 ||
        !name.starts_with(*documentPrefix) || !(name.ends_with(u'w') || name.ends_with(u'W')))
        return std::nullopt;
    // The length check above leaves three to nine digits, which fit an int32. With the prefix
    // "Site_", the name "Site_007w" gives "007" and so number 7.
    const std::u16string_view digits = name.substr(documentPrefix->size(), name.size() - documentPrefix->size() - 1);
    if (!std::all_of(digits.begin(), digits.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    return SMeasurementCopy{*documentPrefix, text::ToInt32(digits)};
}

std::optional<std::u16string> AppendNote(const XmlDocument& doc, std::u16string_view text, const SYSTEMTIME& now) {
    if (!doc) return std::nullopt;
    const auto lock = doc->Lock();
    if (!doc->HasChildNodes()) return std::nullopt;
    // ReadNotes takes the document's lock again inside this one, so the lock must allow nesting in
    // one thread. Holding it from here to the store keeps two notes from getting the same number.
    std::u16string key = text::Format(u"Note_%d", ReadNotes(doc).nextNumber);
    std::u16string note = NoteTimeStamp(now);
    note += text;
    // The text is stored as passed in, behind the time stamp; line ends are not converted here.
    if (!SetXMLValue(keys::kNotes, key, note, doc)) return std::nullopt;
    return key;
}

namespace {

// The copy that is behind, of which document. One measurement runs at a time.
struct CopyBehind {
    std::mutex lock;
    // Weak, so the marker does not keep a closed document alive; once it is gone, CatchUpCopy
    // finds no match and has nothing to do.
    std::weak_ptr<xml::Document> doc;
    // Empty when no copy is behind.
    std::u16string path;
};
CopyBehind& Behind() {
    static CopyBehind behind;
    return behind;
}

// The configuration copy of the document's current transect; nothing without a transect number.
std::optional<std::u16string> CurrentCopyPath(const XmlDocument& doc) {
    const auto transect = RecordingValue(doc, keys::kCurrentTransectNumber);
    if (!transect) return std::nullopt;
    return MeasurementConfigPath(RecordingValue(doc, keys::kOutputDirectory).value_or(u""),
                                 RecordingValue(doc, keys::kFilenamePrefix).value_or(u""), text::ToInt32(*transect));
}

}  // namespace

// There is room for one copy: a new mark replaces the earlier one, even if that was not caught up.
void MarkCopyBehind(const XmlDocument& doc, std::u16string_view path) {
    if (!doc || path.empty()) return;
    CopyBehind& behind = Behind();
    std::lock_guard guard(behind.lock);
    behind.doc = doc;
    behind.path = path;
}

void MarkCopyWritten(const XmlDocument& doc, std::u16string_view path) {
    CopyBehind& behind = Behind();
    std::lock_guard guard(behind.lock);
    // Document and path must both match, so saving another transect's copy leaves the mark in
    // place.
    if (behind.doc.lock() == doc && behind.path == path) {
        behind.doc.reset();
        behind.path.clear();
    }
}

// True also when nothing was behind. False means the save failed; the mark then stays, so a later
// call tries again.
bool CatchUpCopy(const XmlDocument& doc) {
    if (!doc) return true;
    CopyBehind& behind = Behind();
    std::u16string path;
    {
        std::lock_guard guard(behind.lock);
        if (behind.path.empty() || behind.doc.lock() != doc) return true;
        path = behind.path;
    }
    // The document's lock is taken without the marker's: a note holds the document's lock while
    // it marks its copy written.
    {
        // Held over the comparison and the save, so the transect cannot change between them. When
        // the paths differ, the mark is still cleared below, without a save.
        const auto lock = doc->Lock();
        // A document that moved on holds what is not that transect's any more: nothing is written.
        if (CurrentCopyPath(doc) == path && !SaveXML(path, doc)) return false;
    }
    // Compares with the marker once more, so a mark set for another copy during the save survives.
    MarkCopyWritten(doc, path);
    return true;
}

NoteOutcome AddMeasurementNote(const XmlDocument& doc, std::u16string_view text, const SYSTEMTIME& now) {
    NoteOutcome outcome;
    if (!doc) return outcome;
    // The note's number, the note and the save see one state of the shared document.
    const auto lock = doc->Lock();
    const auto key = AppendNote(doc, text, now);
    if (!key) return outcome;
    // From here on the note is in the document, whatever becomes of the save; a set key tells the
    // caller so.
    outcome.key = *key;
    const auto transect = RecordingValue(doc, keys::kCurrentTransectNumber);
    if (!transect) {
        outcome.saved = NoteSaved::kNotSaved;
        return outcome;
    }
    const auto path = MeasurementConfigPath(RecordingValue(doc, keys::kOutputDirectory).value_or(u""),
                                            RecordingValue(doc, keys::kFilenamePrefix).value_or(u""),
                                            text::ToInt32(*transect));
    if (!path) {
        outcome.saved = NoteSaved::kUnsafePath;
        return outcome;
    }
    // Set before the save, so the caller has the path of the copy after a failure too.
    outcome.path = *path;
    outcome.saved = SaveXML(*path, doc) ? NoteSaved::kSaved : NoteSaved::kSaveFailed;
    // The save wrote the whole document, so a mark for this same copy is settled as well.
    if (outcome.saved == NoteSaved::kSaved) MarkCopyWritten(doc, *path);
    return outcome;
}

}  // namespace velmora::pages
