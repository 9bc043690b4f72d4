// One section-by-section measurement, from its starting edge to its end, and its file.
//
// A measurement takes its number and its file names at its starting edge and holds what is its
// own: its station list (one entry per take), its notes, and its settings as its own steps left
// the configuration document (the starting edge, each vertical kept, the closing edge). It alone
// writes its configuration copy "<prefix>%03dw.xml": the settings, under Recording its own number
// (Current_Transect_Number, and Next_Transect_Number the number after it), its station list and
// its notes, and nothing of another measurement or of the site's document (a list or notes the
// document holds, from a replay or an earlier version, are not the measurement's and are left out).
//
// A measurement without its closing edge (aborted, given up, or interrupted by a close) ends where
// the operator saw it end: its file places the far edge of water where its last vertical kept
// planned the next station, so that a replay gives that vertical the section the page gave it;
// its closing-edge marks stay unset, so the replay says the end is missing.
//
// Once ended, its settings stay as they were; its notes (Edit Notes until the next measurement's
// starting edge) and the entry of a take given up are still its own. Any thread: one lock guards
// it, and a save is made whole under it.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "pages/station/measurement/station_list.h"
#include "pages/toolkit/files/device_files.h"
#include "pages/toolkit/xml/config_xml.h"
#include "platform/clock/clock.h"

namespace velmora::pages::station {

class SectionMeasurement {
public:
    SectionMeasurement(int32_t number, std::u16string configPath, std::u16string rawPath);

    int32_t Number() const { return m_number; }
    const std::u16string& ConfigPath() const { return m_configPath; }

    // The configuration as the measurement's step just left it: taken while it is under way,
    // nothing once it has ended.
    void TakeSettings(const ConfigXml& working);
    // The entry of a take (Meas_<index>): made, or an earlier one of that index replaced.
    void PutEntry(const StationEntry& entry);
    // A note, its time stamp before it; gives its key ("Note_n", numbered from 0).
    std::u16string AddNote(std::u16string_view text, const SYSTEMTIME& now);
    std::vector<std::u16string> Notes() const;

    // Its raw data file has been made (at its first vertical).
    void MarkRawFileMade();
    bool RawFileMade() const;
    // The History page holds its rows (from its first vertical's on).
    void MarkHistoryOwned();
    bool HistoryOwned() const;

    // The measurement is over (its closing edge or last section, an abort, given up).
    void End();
    bool Ended() const;

    // The document its file holds, made from what it keeps.
    std::shared_ptr<xml::Document> Compose() const;
    // Writes its file whole (a failed save leaves the file as it was); a list entry or a note that
    // cannot be written into the file fails it too, and nothing is written.
    SSaveResult Save() const;

private:
    struct Composed {
        std::shared_ptr<xml::Document> doc;
        std::u16string unwritten;  // what could not be written into it (empty: all of it)
    };
    Composed ComposeLocked() const;

    const int32_t m_number;
    const std::u16string m_configPath;
    const std::u16string m_rawPath;
    mutable std::mutex m_lock;
    std::u16string m_settings;  // the configuration document's text as its last step left it
    std::vector<StationEntry> m_entries;  // by index
    std::vector<std::u16string> m_notes;  // Note_0, Note_1, ...
    bool m_rawFileMade = false;
    bool m_historyOwned = false;
    bool m_ended = false;
};

}  // namespace velmora::pages::station
