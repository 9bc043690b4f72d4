/*
 * Keeps one score for each heading and pitch cell and turns the scores into a coloured picture.
 * UpdateSampleCell stores a score and says whether a repaint is due; Picture later reduces the
 * pitch rows to display rows and returns its own copy, so the caller paints without holding the
 * lock. The colour and row helpers take no lock, because Picture calls them while it holds the
 * mutex, which one thread cannot lock twice.
 */
#include "pages/toolkit/compass_page/compass_grid.h"

#include <algorithm>

namespace velmora::pages {

namespace {

bool Collecting(uint32_t state) { return state == 3 || state == 7; }

}  // namespace

uint32_t SampleCellColour(uint32_t score) {
    if (score == 0) return kCellEmpty;
    if (score <= 10) return kCellBest;
    if (score <= 20) return kCellGood;
    if (score <= 30) return kCellFair;
    return kCellPoor;
}

// In Advanced mode skip is (8 - 4) / 2 = 2, so indexes 0 to 2 give row 0, 3 gives 1, 4 gives 2,
// and 5 to 7 give 3.
uint32_t DisplayRowOf(uint32_t index, uint32_t displayMode) {
    if (displayMode <= 1) return 0;
    const uint32_t skip = (kSampleGridRows - displayMode) / 2;
    if (index < skip) return 0;
    if (index >= kSampleGridRows - skip) return displayMode - 1;
    return std::min(index - skip, displayMode - 1);
}

void CSampleGrid::Clear() {
    std::lock_guard lock(m_lock);
    m_cells.fill(0);
}

void CSampleGrid::SetCounts(uint32_t columns, uint32_t rows) {
    std::lock_guard lock(m_lock);
    m_columns = columns;
    m_rows = rows;
}

bool CSampleGrid::UpdateSampleCell(uint32_t c, uint32_t r, uint32_t v, uint32_t state) {
    if (c >= kSampleGridColumns || r >= kSampleGridRows) return false;
    std::lock_guard lock(m_lock);
    uint32_t& cell = m_cells[c * kSampleGridRows + r];
    // Read before the cell is overwritten, because the repaint test compares the old score with
    // the new one.
    if (m_firstUpdate || Collecting(state)) m_lastScore = cell;
    m_firstUpdate = false;
    cell = v;
    m_current[0] = c;
    m_current[1] = r;
    const bool repaint = Collecting(state) && (m_lastScore > v || c != m_lastColumn || r != m_lastRow);
    m_lastColumn = c;
    m_lastRow = r;
    return repaint;
}

uint32_t CSampleGrid::Cell(uint32_t column, uint32_t row) const {
    if (column >= kSampleGridColumns || row >= kSampleGridRows) return 0;
    std::lock_guard lock(m_lock);
    return m_cells[column * kSampleGridRows + row];
}

SampleGridPicture CSampleGrid::Picture(uint32_t displayMode) const {
    std::lock_guard lock(m_lock);
    SampleGridPicture picture;
    // A count of zero falls back to the full grid and a larger one is cut to it, so the cell index
    // stays in range and columns - 1 cannot wrap.
    const uint32_t columns = m_columns == 0 ? kSampleGridColumns : std::min(m_columns, kSampleGridColumns);
    const uint32_t rows = m_rows == 0 ? kSampleGridRows : std::min(m_rows, kSampleGridRows);
    picture.columns = columns;
    picture.displayRows = displayMode == kAdvancedMode ? kAdvancedMode : kSimpleMode;
    picture.complete = true;
    std::vector<uint32_t> best(columns * picture.displayRows, 0);
    for (uint32_t c = 0; c < columns; ++c) {
        for (uint32_t index = 0; index < rows; ++index) {
            // Stored rows run from the lowest pitch up, so with 8 rows index 0 reads stored row 7.
            const uint32_t score = m_cells[c * kSampleGridRows + (rows - 1 - index)];
            uint32_t& slot = best[c * picture.displayRows + DisplayRowOf(index, picture.displayRows)];
            if (score != 0 && (slot == 0 || score < slot)) slot = score;
        }
    }
    picture.colours.reserve(best.size());
    for (uint32_t score : best) {
        picture.colours.push_back(SampleCellColour(score));
        if (score == 0) picture.complete = false;
    }
    picture.markerColumn = std::min(m_current[0], columns - 1);
    const uint32_t row = std::min(m_current[1], rows - 1);
    picture.markerRow = DisplayRowOf(rows - 1 - row, picture.displayRows);
    return picture;
}

}  // namespace velmora::pages
