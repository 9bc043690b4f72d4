/*
 * Supplies the English wording for the compass calibration page by handing one table of id and
 * text pairs to a resource module. The calibration run later fetches these texts by id, uses some
 * as they stand and passes others through a formatter. The table and the code that formats its
 * entries therefore depend on each other: a changed placeholder needs a matching change at the
 * call.
 */
#include "pages/toolkit/compass_page/compass_page_resources.h"

#include "pages/toolkit/compass_page/compass_page_ids.h"

namespace velmora::pages {

// Fills the caller's module in a single call and keeps nothing itself, so the page's texts can be
// looked up there only after this has run.
void AddCompassPageResources(ui::ResourceModule& module) {
    using namespace compass_ids;
    // Placeholders must keep their type and order, in a translation too. "%.01lf" takes a double
    // and prints one decimal, so an error of 1.26 reads "1.3°"; "%d" takes an int. The error limit
    // text names the found error before the limit, as the caller passes them. The line breaks in
    // the pitch label set its letters one below the other, and the runs of spaces in the heading
    // axis spread the degree marks along the grid.
    module.SetStrings({
        {IDS_ERROR, u"Error"},
        {IDS_BAD, u"BAD"},
        {IDS_WARNING, u"Warning"},
        {IDS_COMPASS_TAB, u"Compass"},
        {IDS_SIMPLE_INSTRUCTIONS,
         u"Instructions: rotate around until all red bars have been replaced.\nThe greener the bar the better the "
         u"data.  If your bars are not green, rotate more slowly."},
        {IDS_ADVANCED_INSTRUCTIONS,
         u"Instructions: rotate around and up and down until all red squares have been replaced.\nThe greener the "
         u"square the better the data.  If your squares are not green, rotate more slowly."},
        {IDS_START, u"Start Calibration"},
        {IDS_END_CYCLE, u"End This Cycle"},
        {IDS_PITCH_LABEL, u"P\nI\nT\nC\nH"},
        {IDS_HEADING_LABEL, u"HEADING"},
        {IDS_HEADING_AXIS, u"0°           90°         180°        270°        360°"},
        {IDS_STOP, u"Stop Calibration"},
        {IDS_CYCLE_REFUSED,
         u"You must complete at least one 360° row before we can calibrate!  Continuing to collect samples ..."},
        {IDS_SELECTION_NOT_SENT, u"Failed to set calibration data!"},
        {IDS_CAL_NOT_READ, u"Failed to get calibration data!  Stop calibration if it's running."},
        {IDS_WORSE, u"This calibration is worse than the one saved.  Are you sure you want to overwrite?"},
        {IDS_CALIBRATION_CAPTION, u"Magnetic Field Calibration"},
        {IDS_COMPLETE, u"Calibration Complete.  Calculated calibration error = %.01lf°"},
        {IDS_NOT_LOADED,
         u"Calibration data  not yet loaded with sensor data.  This is needed to calculate new coefficients."},
        {IDS_RESULT_SOLVE,
         u"Matrix inversion error while calculating magnetic field perturbations.  Stopping the calibration.  Try "
         u"to sample more orientations."},
        {IDS_RESULT_MERGE,
         u"Matrix inversion error while calculating new calibration coefficients.  Stopping the calibration.\nMake "
         u"sure calibration data has been loaded from instrument to the binary terminal."},
        {IDS_RESULT_CONVERGE,
         u"Failed to converge while calculating magnetic field perturbations.  Stopping the calibration.  Try to "
         u"sample more orientations."},
        {IDS_RESULT_UNKNOWN, u"Unknown result code during the calibration: %d."},
        {IDS_COLLECTED,
         u"Calibration data collection complete.  Press OK to start collecting verification samples."},
        {IDS_STORE_FAILED, u"FAILED TO STORE!!"},
        {IDS_STOP_QUESTION,
         u"You have not successfully calibrated the compass.  This may lead to erratic results.  Are you sure you "
         u"want to stop?"},
        {IDS_NOT_CONNECTED, u"Not connected to Velmora!\nTry 'Tools/Re-Connect!' menu item to connect."},
        {IDS_NO_COMPASS, u"No compass detected on this Velmora!"},
        {IDS_ERROR_LIMIT,
         u"The calibration %.01lf° error exceeds the maximum recommended error of %.01lf°.  Are you sure you want to "
         u"overwrite?"},
        {IDS_SIMPLE, u"Simple"},
        {IDS_ADVANCED, u"Advanced"},
        {IDS_HEADING, u"Heading:"},
        {IDS_PITCH, u"Pitch:"},
        {IDS_ROLL, u"Roll:"},
    });
}

}  // namespace velmora::pages
