/*
 * Exercises the score grid on its own, with no page, window or sensor behind it. Samples go in
 * through UpdateSampleCell, which stores a score by column and pitch row and returns whether the
 * screen has to be repainted at once. Picture then derives what would be shown in a given mode:
 * colours, the current sample's marker and whether the grid is full. The grid remembers its
 * current cell between calls, so the order of updates matters as much as their values.
 */
#include "pages/toolkit/compass_page/compass_grid.h"

#include <gtest/gtest.h>

namespace velmora::pages {
namespace {

TEST(SampleGrid, ACellIsRepaintedAtOnceWhenItsScoreFallsOrTheCurrentCellMoves) {
    struct Step {
        const char* what;
        uint32_t c, r, v, state;
        bool repaint;
    };
    // The steps share one grid and each builds on the one before: cell (3, 2) goes 9, 4, 12, and
    // just the fall to 4 asks for a repaint. The last step is false because the fitting step had
    // already made (0, 0) the current cell with score 30.
    const Step steps[] = {
        {"the first sample of a run", 3, 2, 9, 3, true},
        {"the same cell, its score falls", 3, 2, 4, 3, true},
        {"the same cell, its score rises: stored, not shown yet", 3, 2, 12, 3, false},
        {"the same cell, unchanged", 3, 2, 12, 3, false},
        {"another cell", 4, 2, 12, 3, true},
        {"another row of that column", 4, 5, 12, 7, true},
        {"while fitting nothing is repainted", 0, 0, 30, 5, false},
        {"collecting again, the cell the fit left behind", 0, 0, 30, 3, false},
    };
    CSampleGrid grid;
    for (const auto& s : steps) {
        EXPECT_EQ(grid.UpdateSampleCell(s.c, s.r, s.v, s.state), s.repaint) << s.what;
        // The score has to be stored even where the answer was false.
        EXPECT_EQ(grid.Cell(s.c, s.r), s.v) << s.what;
    }
    EXPECT_FALSE(grid.UpdateSampleCell(12, 0, 1, 3));  // no such cell: nothing stored
    grid.Clear();
    EXPECT_EQ(grid.Cell(4, 5), 0u);
}

TEST(SampleGrid, ADisplayCellTakesTheColourOfItsBestScore) {
    // The scores sit on both sides of each limit, so a limit moved by one fails here. 0 means no
    // sample, not the best score.
    const struct {
        uint32_t score;
        uint32_t colour;
    } cases[] = {{0, kCellEmpty}, {1, kCellBest},  {10, kCellBest},  {11, kCellGood}, {20, kCellGood},
                 {21, kCellFair}, {30, kCellFair}, {31, kCellPoor}, {255, kCellPoor}};
    for (const auto& c : cases) EXPECT_EQ(SampleCellColour(c.score), c.colour) << c.score;

    // Simple mode: a column is green as soon as any of its pitch rows holds 1 to 10.
    CSampleGrid grid;
    for (uint32_t r = 0; r < 8; ++r) grid.UpdateSampleCell(2, r, 40, 3);
    grid.UpdateSampleCell(2, 6, 10, 3);
    // The other seven rows of column 5 stay 0 and must not count as its best score, so 25 decides
    // and gives kCellFair.
    grid.UpdateSampleCell(5, 0, 25, 3);
    const auto simple = grid.Picture(kSimpleMode);
    ASSERT_EQ(simple.columns, 12u);
    ASSERT_EQ(simple.displayRows, 1u);
    EXPECT_EQ(simple.Colour(2, 0), kCellBest);
    EXPECT_EQ(simple.Colour(5, 0), kCellFair);
    EXPECT_EQ(simple.Colour(0, 0), kCellEmpty);
    EXPECT_FALSE(simple.complete);
}

TEST(SampleGrid, AdvancedModeDealsThePitchRowsFromTheTopThreeOneOneThree) {
    const struct {
        uint32_t pitchRow;
        uint32_t displayRow;
    } rows[] = {{7, 0}, {6, 0}, {5, 0}, {4, 1}, {3, 2}, {2, 3}, {1, 3}, {0, 3}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pitchRow);
        CSampleGrid grid;
        // Score 15 falls in 11 to 20, hence kCellGood. Colour keeps giving the score's colour for
        // the current cell; its position comes separately in markerColumn and markerRow.
        grid.UpdateSampleCell(7, row.pitchRow, 15, 3);  // the current sample's cell, too
        const auto picture = grid.Picture(kAdvancedMode);
        ASSERT_EQ(picture.displayRows, 4u);
        for (uint32_t d = 0; d < 4; ++d)
            EXPECT_EQ(picture.Colour(7, d), d == row.displayRow ? kCellGood : kCellEmpty) << d;
        EXPECT_EQ(picture.markerColumn, 7u);
        EXPECT_EQ(picture.markerRow, row.displayRow);
        EXPECT_EQ(grid.Picture(kSimpleMode).markerRow, 0u);
    }
}

TEST(SampleGrid, TheGridIsCompleteWhenEveryDisplayCellHoldsAScore) {
    CSampleGrid grid;
    // Pitch row 4 alone feeds display row 1, so one score per column fills the single row of
    // Simple mode but leaves three of four rows empty in Advanced mode.
    for (uint32_t c = 0; c < 12; ++c) grid.UpdateSampleCell(c, 4, 3, 3);
    EXPECT_TRUE(grid.Picture(kSimpleMode).complete);
    EXPECT_FALSE(grid.Picture(kAdvancedMode).complete);
    // Four pitch rows that reach the four display rows.
    for (uint32_t c = 0; c < 12; ++c)
        for (uint32_t r : {2u, 3u, 5u}) grid.UpdateSampleCell(c, r, 3, 3);
    EXPECT_TRUE(grid.Picture(kAdvancedMode).complete);
    // Pitch row 5 was the one scored row behind display row 0 of column 11, so writing 0 there
    // empties that display cell.
    grid.UpdateSampleCell(11, 5, 0, 3);  // a cell emptied again
    EXPECT_FALSE(grid.Picture(kAdvancedMode).complete);

    // Counts the engine reports narrow the grid; none reported means 12 by 8.
    grid.SetCounts(6, 8);
    EXPECT_EQ(grid.Picture(kSimpleMode).columns, 6u);
    grid.ClearCounts();
    EXPECT_EQ(grid.Picture(kSimpleMode).columns, 12u);
}

}  // namespace
}  // namespace velmora::pages
