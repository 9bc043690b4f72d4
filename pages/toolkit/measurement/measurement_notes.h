// Time-stamped notes in the measurement configuration, and the names of the measurement's files.
//
// A note is the key "Note_n" of the section "Notes": a time stamp "[MM/DD/YYYY hh:mm AM]\r\n" on
// the 12-hour clock and the text. Notes are numbered from 0; a new note takes the number above the
// highest there is, so a gap left by an edited file never makes a note overwrite another.
//
// File names come from the document (Recording/Output_Directory and Filename_Prefix), so they are
// checked before use: a prefix names a file inside the folder (no separator, no drive, not "." or
// ".."), and the whole path must stay inside the device root.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pages/toolkit/files/measurement_files.h"
#include "pages/toolkit/xml/xml_helpers.h"
#include "platform/clock/clock.h"

namespace velmora::pages {

// "[MM/DD/YYYY hh:mm AM]\r\n": midnight is 12 AM, noon 12 PM.
std::u16string NoteTimeStamp(const SYSTEMTIME& time);

// The notes of a document: every key "Note_n" of "Notes" by number (the first key of a number
// wins), and the number the next note takes.
struct Notes {
    struct Entry {
        int number = 0;
        std::u16string text;
    };
    std::vector<Entry> entries;
    int nextNumber = 0;
};
Notes ReadNotes(const XmlDocument& doc);
// A note's text with its line breaks as CR LF, as the pages show it (a file read back gives LF).
std::u16string NoteWithCrLf(std::u16string_view note);

// The measurement a configuration copy belongs to: a file named by its document's file-name
// prefix, the measurement's number and "w" ("\Data\River001w.xml" with the prefix "River" is
// measurement 1's copy). Nothing for another name (a configuration the operator saved, or a copy
// whose prefix the document does not give).
struct SMeasurementCopy {
    std::u16string prefix;
    int32_t number = 0;
};
std::optional<SMeasurementCopy> MeasurementCopyOf(std::u16string_view path,
                                                  const std::optional<std::u16string>& documentPrefix);

enum class NoteSaved {
    kNotAdded,     // no configuration loaded, or the key could not be made
    kNotSaved,     // in the document; no transect number, so no file to save to
    kSaved,        // in the document and saved to the transect's configuration copy
    kUnsafePath,   // in the document; the copy's name would leave the device root
    kSaveFailed,   // in the document; writing the file failed
};
struct NoteOutcome {
    NoteSaved saved = NoteSaved::kNotAdded;
    std::u16string key;   // "Note_n"
    std::u16string path;  // the configuration copy's device path, when there is one
};
// Writes a time-stamped note into a loaded configuration under the next free "Note_n"; its key, or
// nothing when no configuration is loaded or the key could not be made. The one note writer of
// both applications: the caller saves the document where its measurement keeps it.
std::optional<std::u16string> AppendNote(const XmlDocument& doc, std::u16string_view text, const SYSTEMTIME& now);

// Adds a note to a loaded configuration and, when Recording/Current_Transect_Number exists, saves
// the document as that transect's configuration copy. The document's lock is held throughout.
NoteOutcome AddMeasurementNote(const XmlDocument& doc, std::u16string_view text, const SYSTEMTIME& now);

// A transect's configuration copy that its last save did not reach (a full card): the card still
// holds what was written before (the start values, no notes). It is remembered for the
// measurement's document, and the next save of that measurement (a note, a summary) writes the
// copy again, so that the transect's end and its notes reach the card once it has room. A copy
// written whole, or a document that no longer names it as its current transect's copy (the next
// transect, another configuration), is behind no more.
void MarkCopyBehind(const XmlDocument& doc, std::u16string_view path);
void MarkCopyWritten(const XmlDocument& doc, std::u16string_view path);
// Writes the copy that is behind from the document, when the document still names it; false only
// when a copy is behind and its save failed again.
bool CatchUpCopy(const XmlDocument& doc);

}  // namespace velmora::pages
