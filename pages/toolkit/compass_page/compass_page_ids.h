// Ids of the compass calibration page: its dialog, controls and texts (the moving-boat
// deliverable's ids; the section-by-section deliverable maps the texts it keeps elsewhere).
#pragma once

#include <cstdint>

namespace velmora::pages::compass_ids {

// Dialog, control and text ids share one stretch of numbers and interleave: controls run to 6845,
// texts start at 6846, and controls return at 6893. No number is used twice, so check a new id
// against both groups.
inline constexpr uint32_t IDD_COMPASS = 6836;

// Controls.
inline constexpr uint32_t IDC_INSTRUCTIONS = 6839;
inline constexpr uint32_t IDC_START = 6840;
inline constexpr uint32_t IDC_END_CYCLE = 6841;
inline constexpr uint32_t IDC_HEADING_LABEL = 6842;
inline constexpr uint32_t IDC_HEADING_AXIS = 6843;
inline constexpr uint32_t IDC_PITCH_LABEL = 6844;
inline constexpr uint32_t IDC_GRID = 6845;
inline constexpr uint32_t IDC_SIMPLE = 6893;
inline constexpr uint32_t IDC_ADVANCED = 6894;
inline constexpr uint32_t IDC_HEADING_NAME = 6897;
inline constexpr uint32_t IDC_HEADING_VALUE = 6898;
inline constexpr uint32_t IDC_PITCH_NAME = 6899;
inline constexpr uint32_t IDC_PITCH_VALUE = 6900;
inline constexpr uint32_t IDC_ROLL_NAME = 6901;
inline constexpr uint32_t IDC_ROLL_VALUE = 6902;

// Texts.
inline constexpr uint32_t IDS_ERROR = 6111;
// Stands in for an angle that cannot be shown, and for all three when the sample is marked
// invalid.
inline constexpr uint32_t IDS_BAD = 6559;
inline constexpr uint32_t IDS_WARNING = 6679;
inline constexpr uint32_t IDS_COMPASS_TAB = 6846;
inline constexpr uint32_t IDS_SIMPLE_INSTRUCTIONS = 6847;
inline constexpr uint32_t IDS_ADVANCED_INSTRUCTIONS = 6848;
inline constexpr uint32_t IDS_START = 6850;
inline constexpr uint32_t IDS_END_CYCLE = 6851;
inline constexpr uint32_t IDS_PITCH_LABEL = 6852;
inline constexpr uint32_t IDS_HEADING_LABEL = 6853;
inline constexpr uint32_t IDS_HEADING_AXIS = 6854;
inline constexpr uint32_t IDS_STOP = 6855;
// Shown when a requested end of cycle leaves the engine in state 3 or 7; sampling then goes on.
inline constexpr uint32_t IDS_CYCLE_REFUSED = 6856;
inline constexpr uint32_t IDS_SELECTION_NOT_SENT = 6857;
inline constexpr uint32_t IDS_CAL_NOT_READ = 6858;
inline constexpr uint32_t IDS_WORSE = 6859;
inline constexpr uint32_t IDS_CALIBRATION_CAPTION = 6860;
// Its text has one floating-point placeholder, filled with the largest heading error.
inline constexpr uint32_t IDS_COMPLETE = 6861;
inline constexpr uint32_t IDS_NOT_LOADED = 6862;
inline constexpr uint32_t IDS_RESULT_SOLVE = 6863;
inline constexpr uint32_t IDS_RESULT_MERGE = 6864;
inline constexpr uint32_t IDS_RESULT_CONVERGE = 6865;
// Its text has an integer placeholder for the engine's result code, so it is formatted apart from
// the texts that take doubles.
inline constexpr uint32_t IDS_RESULT_UNKNOWN = 6866;
inline constexpr uint32_t IDS_COLLECTED = 6867;
inline constexpr uint32_t IDS_STORE_FAILED = 6868;
inline constexpr uint32_t IDS_STOP_QUESTION = 6869;
inline constexpr uint32_t IDS_NOT_CONNECTED = 6886;
inline constexpr uint32_t IDS_NO_COMPASS = 6891;
// Its text takes two doubles in a fixed order: the error found, then the recommended limit.
inline constexpr uint32_t IDS_ERROR_LIMIT = 6892;
inline constexpr uint32_t IDS_SIMPLE = 6895;
inline constexpr uint32_t IDS_ADVANCED = 6896;
inline constexpr uint32_t IDS_HEADING = 6903;
inline constexpr uint32_t IDS_PITCH = 6904;
inline constexpr uint32_t IDS_ROLL = 6905;

}  // namespace velmora::pages::compass_ids
