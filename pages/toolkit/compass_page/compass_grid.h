// The compass page's picture of the calibration engine's grid: 12 heading columns by 8 pitch rows,
// each cell holding the score of the last sample stored there (0 = empty). The operator sees it as
// coloured cells: one row per heading column in Simple mode, four in Advanced mode (the pitch rows
// dealt from the highest down: 7, 6 and 5 to the top display row, 4 and 3 to one each, 2, 1 and 0
// to the bottom one), each cell coloured by the best score among its pitch rows, and the cell of
// the current sample in blue.
//
// The polling thread updates the cells while the user-interface thread paints them: every access
// takes the grid's lock, which is held for nothing but the cells.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

namespace velmora::pages {

inline constexpr uint32_t kSampleGridColumns = 12;
inline constexpr uint32_t kSampleGridRows = 8;
inline constexpr uint32_t kSimpleMode = 1;    // display rows in Simple mode
inline constexpr uint32_t kAdvancedMode = 4;  // display rows in Advanced mode

// Colours as COLORREF (0x00BBGGRR).
inline constexpr uint32_t kCellEmpty = 0x0000FF;         // red
inline constexpr uint32_t kCellBest = 0x00FF00;          // green: scores 1 to 10
inline constexpr uint32_t kCellGood = 0x00FF7F;          // yellow-green: 11 to 20
inline constexpr uint32_t kCellFair = 0x00FFFF;          // yellow: 21 to 30
inline constexpr uint32_t kCellPoor = 0x009FFF;          // orange: 31 and above
inline constexpr uint32_t kCellCurrent = 0xFF0000;       // blue: the current sample's cell

// The colour of a display cell whose best (smallest non-zero) score is `score` (0: no score).
uint32_t SampleCellColour(uint32_t score);
// The display row of pitch-row index `index` (0 for the highest pitch row) in a display mode.
uint32_t DisplayRowOf(uint32_t index, uint32_t displayMode);

// What the grid window shows.
struct SampleGridPicture {
    uint32_t columns = kSampleGridColumns;
    uint32_t displayRows = kSimpleMode;
    std::vector<uint32_t> colours;  // column by column, display rows from the top: [c * displayRows + d]
    uint32_t markerColumn = 0;      // the current sample's display cell
    uint32_t markerRow = 0;
    bool complete = false;  // every display cell holds a score

    uint32_t Colour(uint32_t column, uint32_t displayRow) const { return colours[column * displayRows + displayRow]; }
};

class CSampleGrid {
public:
    // Empties all 96 cells.
    void Clear();
    // The column and row counts as the engine reports them (0: not reported yet this run).
    void SetCounts(uint32_t columns, uint32_t rows);
    void ClearCounts() { SetCounts(0, 0); }

    // Puts the score `v` of the current cell (c, r) in place after an engine call that left the
    // engine in `state`. Returns whether the grid is to be repainted: while collecting (states 3
    // and 7) when the cell's score fell or the current cell moved.
    bool UpdateSampleCell(uint32_t c, uint32_t r, uint32_t v, uint32_t state);

    uint32_t Cell(uint32_t column, uint32_t row) const;
    // The picture in a display mode (kSimpleMode or kAdvancedMode).
    SampleGridPicture Picture(uint32_t displayMode) const;

private:
    mutable std::mutex m_lock;
    std::array<uint32_t, kSampleGridColumns * kSampleGridRows> m_cells{};  // cell (c, r) at c * 8 + r
    uint32_t m_columns = 0;
    uint32_t m_rows = 0;
    uint32_t m_current[2] = {0, 0};  // column, row of the current sample
    bool m_firstUpdate = true;
    uint32_t m_lastScore = 0;
    uint32_t m_lastColumn = UINT32_MAX;  // matching no cell at first
    uint32_t m_lastRow = UINT32_MAX;
};

}  // namespace velmora::pages
