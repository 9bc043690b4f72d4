// What the station flow shows on the Measurement page, as the flow tells it. The flow calls these
// from the GUI thread and from its own threads (acquisition, timer, processing); the page's
// implementation posts every change to its widgets and never waits (tests record the calls).
#pragma once

#include <cstdint>
#include <string_view>

#include "pages/toolkit/records/station_record.h"
#include "platform/handles/handle_table.h"

namespace velmora::pages::station {

// Status-line colours (0x00BBGGRR).
inline constexpr uint32_t kStatusWhite = 0xFFFFFF;
inline constexpr uint32_t kStatusRed = 0x0000FF;
inline constexpr uint32_t kStatusBlack = 0x000000;

enum class StatusLine { kUpper, kLower };

class StationView {
public:
    // A status line's text, colour and weight; a cleared line is an empty text in black.
    virtual void ShowStatus(StatusLine line, std::u16string_view text, uint32_t color, bool bold) = 0;
    // The Start / Next Stn button's caption ("Start", "Next Stn").
    virtual void SetStartCaption(std::u16string_view caption) = 0;
    // Start / Next Stn and Stop enabled or not.
    virtual void EnableButtons(bool start, bool stop) = 0;
    // The progress bar: its position, and its range 0 to `range` when range is not negative.
    virtual void SetProgress(int32_t position, int32_t range = -1) = 0;
    // The data-file line: "Data File: " and the raw data file's path shortened to fit (empty: the
    // caption alone).
    virtual void ShowDataFile(std::u16string_view path) = 0;
    // The Display button's menu: the station's (true) or the normal one.
    virtual void SetDisplayMenu(bool station) = 0;
    // The status lamp: the cell of `row` and `column`; `flash` shows column 0 and then column 1.
    virtual void SetIndicator(int32_t row, int32_t column, bool flash) = 0;
    // The page's values and graphs are to be drawn again.
    virtual void Repaint() = 0;
    // The page's window, the owner of its boxes (0 when it has none).
    virtual Handle32 Window() = 0;
    // A measured or estimated vertical joined the station table (processing thread).
    virtual void StationAdded(const S_STATION&) {}

protected:
    ~StationView() = default;
};

}  // namespace velmora::pages::station
