/*
 * Looks up a status code in one of two constant tables and returns the tabs to disable and to
 * enable as bit masks.
 */
#include "pages/toolkit/tab_control/tab_status.h"

#include <algorithm>
#include <initializer_list>

namespace velmora::pages {
namespace {

constexpr uint8_t Tabs(std::initializer_list<int> tabs) {
    uint8_t mask = 0;
    // Tabs 0, 2, 3, 5 and 6 give 0x6D. A tab number above 7 would be lost in the cast.
    for (int tab : tabs) mask = static_cast<uint8_t>(mask | (1u << tab));
    return mask;
}

constexpr uint32_t Code(TabStatus status) { return static_cast<uint32_t>(status); }

constexpr STabStatus kTransect[] = {
    {Code(TabStatus::kTesting), Tabs({0, 2, 3, 5, 6}), 0, 0},
    {Code(TabStatus::kRunStarting), Tabs({0, 1, 3, 4, 5, 6}), 0, 0},
    {Code(TabStatus::kTransectRunning), Tabs({0, 1, 5, 6}), Tabs({3, 4}), 0},
    {Code(TabStatus::kPlayback), Tabs({0, 1, 2, 3, 4, 6}), 0, 1},
    {Code(TabStatus::kCompass), Tabs({0, 1, 2, 3, 4, 5}), 0, kNoPlaybackControls},
};
// Rows are picked by position, so reordering kTransect changes this table too.
constexpr STabStatus kStation[] = {kTransect[0], kTransect[1], kTransect[3], kTransect[4]};

}  // namespace

std::span<const STabStatus> TransectTabStatus() { return kTransect; }
std::span<const STabStatus> StationTabStatus() { return kStation; }

STabStatus TabStatusFor(uint32_t code, std::span<const STabStatus> table) {
    const auto it = std::find_if(table.begin(), table.end(), [code](const STabStatus& s) { return s.code == code; });
    if (it != table.end()) return *it;
    // The code is passed back unchanged, with nothing disabled and bits 0 to 6 enabled (0x7F).
    return {code, 0, Tabs({0, 1, 2, 3, 4, 5, 6}), kNoPlaybackControls};
}

}  // namespace velmora::pages
