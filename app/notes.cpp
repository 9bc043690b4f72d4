#include "app/notes.h"

#include <algorithm>

#include "platform/com/com.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/xml/xml.h"

namespace velmora::app {

namespace {

constexpr std::u16string_view kNotePrefix = u"Note_";

// The number of a key named "Note_n" (decimal digits only), or -1.
int NoteNumberOf(std::u16string_view name) {
    if (!name.starts_with(kNotePrefix)) return -1;
    const std::u16string_view digits = name.substr(kNotePrefix.size());
    if (digits.empty() || digits.size() > 9) return -1;
    int n = 0;
    for (char16_t c : digits) {
        if (c < u'0' || c > u'9') return -1;
        n = n * 10 + (c - u'0');
    }
    return n;
}

xml::Node SectionNamed(const XmlDocument& doc, std::u16string_view name) {
    if (!doc) return {};
    const xml::Node root = doc->FirstChild();
    if (!root) return {};
    for (xml::Node child = root.FirstChild(); child; child = child.NextSibling())
        if (child.Name() == name) return child;
    return {};
}

std::optional<std::u16string> Value(const XmlDocument& doc, std::u16string_view key) {
    char16_t* value = nullptr;
    if (!pages::GetXMLValue(kRecordingSection, key, &value, doc)) return std::nullopt;
    std::u16string text(value);
    CoTaskMemFree(value);
    return text;
}

bool Fail(std::u16string* why, std::u16string_view reason) {
    if (why) *why = reason;
    return false;
}

// A file-name prefix names a file inside the folder: no separators, no drive, not "." or "..".
bool UsablePrefix(std::u16string_view prefix) {
    if (prefix.empty() || prefix == u"." || prefix == u"..") return false;
    return std::none_of(prefix.begin(), prefix.end(), [](char16_t c) {
        return c == u'\\' || c == u'/' || c == u':' || c < 0x20;
    });
}

}  // namespace

std::u16string NoteTimeStamp(const SYSTEMTIME& t) {
    const int hour = t.wHour == 0 ? 12 : (t.wHour > 12 ? t.wHour - 12 : t.wHour);
    return text::Format(u"[%02d/%02d/%04d %02d:%02d %s]\r\n", int{t.wMonth}, int{t.wDay}, int{t.wYear}, hour,
                        int{t.wMinute}, t.wHour < 12 ? u"AM" : u"PM");
}

Notes ReadNotes(const XmlDocument& doc) {
    Notes notes;
    if (!doc) return notes;
    const auto lock = doc->Lock();  // the pages and the discharge behaviours share the document
    const xml::Node section = SectionNamed(doc, kNotesSection);
    if (!section) return notes;
    for (xml::Node key = section.FirstChild(); key; key = key.NextSibling()) {
        const int n = NoteNumberOf(key.Name());
        if (n < 0) continue;
        // The first key of a number wins, as a lookup by name finds it.
        if (std::any_of(notes.entries.begin(), notes.entries.end(), [n](const auto& e) { return e.number == n; }))
            continue;
        notes.entries.push_back({n, key.Text()});
        notes.nextNumber = std::max(notes.nextNumber, n + 1);
    }
    std::sort(notes.entries.begin(), notes.entries.end(),
              [](const auto& a, const auto& b) { return a.number < b.number; });
    return notes;
}

std::u16string PreviousNotesText(const Notes& notes) {
    std::u16string text;
    for (const auto& entry : notes.entries) {
        text += entry.text;
        text += u"\r\n\r\n";
    }
    return text;
}

std::optional<std::u16string> MeasurementFilePath(const XmlDocument& doc, std::u16string* why) {
    std::unique_lock<std::recursive_mutex> lock;
    if (doc) lock = doc->Lock();
    const auto folder = Value(doc, u"Output_Directory");
    const auto prefix = Value(doc, u"Filename_Prefix");
    if (!folder || folder->empty()) {
        Fail(why, u"The measurement has no output folder.");
        return std::nullopt;
    }
    if (!prefix || !UsablePrefix(*prefix)) {
        Fail(why, u"The measurement has no usable file name prefix.");
        return std::nullopt;
    }
    std::u16string path = *folder;
    if (path.back() != u'\\' && path.back() != u'/') path += u'\\';
    path += *prefix;
    if (const auto transect = Value(doc, u"Current_Transect_Number")) {
        const int32_t n = text::ToInt32(*transect);
        if (n < 0) {
            Fail(why, u"The measurement's transect number is not valid.");
            return std::nullopt;
        }
        path += text::Format(u"%03dw.xml", n);
    } else {
        path += u".xml";
    }
    if (!fs::MapDevicePath(path)) {
        Fail(why, u"The measurement's output folder lies outside the device's folders.");
        return std::nullopt;
    }
    return path;
}

NoteResult AddNote(const XmlDocument& doc, std::u16string_view text, const SYSTEMTIME& now) {
    NoteResult result;
    // The note's number, the note and the save see one state of the shared document.
    std::unique_lock<std::recursive_mutex> lock;
    if (doc) lock = doc->Lock();
    const Notes notes = ReadNotes(doc);
    result.key = text::Format(u"Note_%d", notes.nextNumber);
    std::u16string note = NoteTimeStamp(now);
    note += text;
    if (!doc || !doc->HasChildNodes() || !pages::SetXMLValue(kNotesSection, result.key, note, doc)) {
        result.outcome = NoteOutcome::kNotStored;
        return result;
    }
    const auto path = MeasurementFilePath(doc, &result.problem);
    if (!path) {
        result.outcome = NoteOutcome::kNoFile;
        return result;
    }
    result.path = *path;
    result.outcome = pages::SaveXML(*path, doc) ? NoteOutcome::kSaved : NoteOutcome::kSaveFailed;
    return result;
}

}  // namespace velmora::app
