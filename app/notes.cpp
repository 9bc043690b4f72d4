/*
 * Adds an operator's note to the shared measurement document and then writes that document to its
 * measurement file. AddNote stores the note before MeasurementFilePath works out the target, so a
 * missing folder or a failed write leaves the note in the document and is told through the
 * outcome. Both functions take the document's lock; it is recursive, so the nested call does not
 * block itself.
 */
#include "app/notes.h"

#include <cerrno>

#include "framework/configxml/config_keys.h"
#include "platform/com/com.h"
#include "platform/text/text.h"
#include "platform/xml/xml.h"

namespace velmora::app {

namespace {

// Gives nothing when the lookup fails, which stays distinct from an empty value. The string handed
// back is copied, then freed here.
std::optional<std::u16string> Value(const XmlDocument& doc, std::u16string_view key) {
    char16_t* value = nullptr;
    if (!pages::GetXMLValue(keys::kRecording, key, &value, doc)) return std::nullopt;
    std::u16string text(value);
    CoTaskMemFree(value);
    return text;
}

bool Fail(std::u16string* why, std::u16string_view reason) {
    if (why) *why = reason;
    return false;
}

}  // namespace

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
    const auto folder = Value(doc, keys::kOutputDirectory);
    const auto prefix = Value(doc, keys::kFilenamePrefix);
    if (!folder || folder->empty()) {
        Fail(why, u"The measurement has no output folder.");
        return std::nullopt;
    }
    if (!prefix || prefix->empty() || !pages::IsSafeFilePrefix(*prefix)) {
        Fail(why, u"The measurement has no usable file name prefix.");
        return std::nullopt;
    }
    std::u16string suffix = u".xml";
    // The width is a minimum: 7 gives "007w.xml" and 1234 gives "1234w.xml". A negative number is
    // refused, as it would put a minus sign into the file name.
    if (const auto transect = Value(doc, keys::kCurrentTransectNumber)) {
        const int32_t n = text::ToInt32(*transect);
        if (n < 0) {
            Fail(why, u"The measurement's transect number is not valid.");
            return std::nullopt;
        }
        suffix = text::Format(u"%03dw.xml", n);
    }
    auto path = pages::JoinMeasurementPath(*folder, *prefix, suffix);
    if (!path) Fail(why, u"The measurement's output folder lies outside the device's folders.");
    return path;
}

NoteResult AddNote(const XmlDocument& doc, std::u16string_view text, const SYSTEMTIME& now) {
    NoteResult result;
    // The note's number, the note and the save see one state of the shared document.
    std::unique_lock<std::recursive_mutex> lock;
    if (doc) lock = doc->Lock();
    const auto key = pages::AppendNote(doc, text, now);
    if (!key) {
        result.outcome = NoteOutcome::kNotStored;
        return result;
    }
    result.key = *key;
    const auto path = MeasurementFilePath(doc, &result.problem);
    if (!path) {
        result.outcome = NoteOutcome::kNoFile;
        return result;
    }
    result.path = *path;
    // Cleared first, so that a failed save which sets no errno reports 0 and not a leftover from
    // an earlier call.
    errno = 0;
    result.outcome = pages::SaveXML(*path, doc) ? NoteOutcome::kSaved : NoteOutcome::kSaveFailed;
    if (result.outcome == NoteOutcome::kSaveFailed) result.error = errno;
    return result;
}

}  // namespace velmora::app
