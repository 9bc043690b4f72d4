// Operator notes: notes written from the main window into the "Notes" section of the measurement
// configuration that the user-interface controls keep in the application manager's document, and
// the measurement file that the document is then saved to. Each call holds the document's lock
// while it reads or writes it (never while the operator types the note).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pages/toolkit/xml/xml_helpers.h"
#include "pages/toolkit/measurement/measurement_notes.h"
#include "platform/clock/clock.h"

namespace velmora::app {

using XmlDocument = pages::XmlDocument;

// The time stamp and the numbering of notes are the measurement configuration's (the pages write
// notes the same way).
using pages::Notes;
using pages::NoteTimeStamp;
using pages::ReadNotes;
// The notes one after another, each followed by an empty line, for the dialog.
std::u16string PreviousNotesText(const Notes& notes);

// The device path of the measurement file: folder and prefix from the "Recording" section, with
// the current transect number "%03dw.xml" or ".xml" alone. Nothing (and the reason in *why) when
// the folder or the prefix is missing or unusable, or the path would leave the device root.
std::optional<std::u16string> MeasurementFilePath(const XmlDocument& doc, std::u16string* why = nullptr);

enum class NoteOutcome {
    kSaved,        // in the document and in the measurement file
    kNotStored,    // the key could not be made: nothing changed
    kNoFile,       // in the document; no usable measurement file name (see `problem`)
    kSaveFailed,   // in the document; writing the file failed
};
struct NoteResult {
    NoteOutcome outcome = NoteOutcome::kNotStored;
    std::u16string key;      // "Note_n"
    std::u16string path;     // the measurement file's device path, when there is one
    std::u16string problem;  // why there is no file
    int error = 0;           // the system's error when the file could not be written
};
// Adds a note: time stamp, then text, under the next free "Note_n"; then saves the document.
NoteResult AddNote(const XmlDocument& doc, std::u16string_view text, const SYSTEMTIME& now);

}  // namespace velmora::app
