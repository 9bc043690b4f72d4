// The playback page's frame: its commands, display modes, ruler, values display and captions.
#include "pages/toolkit/playback/playback_model.h"

#include <algorithm>
#include <cstring>

#include "discharge/section/section_maths.h"
#include "pages/toolkit/controls/scroll_bar_wnd.h"
#include "pages/toolkit/playback/playback_resources.h"
#include "pages/toolkit/playback/playback_rules.h"
#include "platform/com/comptr.h"
#include "platform/text/text.h"

namespace velmora::pages {

// The inner max keeps the upper limit from falling below the lower one, which std::clamp does not
// allow. With min 0 and Last() at -1 the limits become 0 and 0, and the position is 0.
void ScrollState::SetPos(int32_t value) { pos = std::clamp(value, min, std::max(min, Last())); }

CPlaybackModel::CPlaybackModel(bool stationMode, const PageResources& resources, IPlaybackView& view,
                               const void* self)
    : m_bStationMode(stationMode),
      m_pUnits(std::make_unique<S_UNITS>()),
      m_pVelocityAxes(std::make_unique<S_GRAPH_AXES>()),
      m_pDischargeAxes(std::make_unique<S_GRAPH_AXES>()),
      m_pShipTrackAxes(std::make_unique<S_GRAPH_AXES>()),
      m_resources(resources),
      m_view(view),
      m_pSelf(self) {
    // The unit table starts with factors of 0 and empty abbreviations, so lengths and discharges
    // shown before any units arrive read as zero with no unit behind them.
    std::memset(m_pUnits.get(), 0, sizeof(S_UNITS));
    // The handlers reach the page through the captured this pointer, so the model must stay at its
    // address for as long as m_commands can dispatch to it.
    RegisterCommands(m_commands, PageThread::kCaller, [this]() -> CPlaybackModel& { return *this; });
}

// --- Page commands -------------------------------------------------------------------------------

void CPlaybackModel::RegisterCommands(PageCommandTable& table, PageThread thread,
                                      std::function<CPlaybackModel&()> model) {
    // Each handler asks model() for the page when its command runs, not when it is registered, so
    // the function given here has to stay callable for the life of the table.
    OnBytes(
        table, kChangeUnits, [model](std::span<const uint8_t> units) { model().OnChangeUnits(units); }, thread);
    OnValue<uint32_t>(
        table, kInitPlaybackControls, [model](uint32_t lastEdge) { model().OnInitPlaybackControls(lastEdge); }, thread,
        ValueIn::kSize1);
    OnSignal(
        table, kClearScreen, [model] { model().OnClearScreen(); }, thread);
    OnValue(
        table, kSetAveraging, [model](intptr_t length) { model().OnSetAveraging(length); }, thread);
    OnValue(
        table, kChangeRuler, [model](intptr_t position) { model().OnChangeRuler(position); }, thread);
}

HRESULT CPlaybackModel::Execute(const PageCall& call) { return m_commands.Dispatch(call); }

void CPlaybackModel::OnChangeUnits(std::span<const uint8_t> bytes) {
    // Bytes that do not make up a units record are ignored, and the units in use stay as they are.
    const auto units = RecordOf<S_UNITS>(bytes);
    if (!units) return;
    *m_pUnits = *units;
    // Only a flag is raised here: the next OnPaint rebuilds the texts with the new factors and
    // abbreviations.
    m_bRefreshCaptions = true;
    m_view.Update(false);
}

void CPlaybackModel::OnInitPlaybackControls(uint32_t lastEdge) {
    // One pass per replay: a second report of the same end, or an end of data no replay of this
    // page started, reads nothing again.
    if (!m_bReplayPending) return;
    // Taken down before the results are read, so a second report that arrives during that pass
    // ends at the test above. OpenPlaybackPort sets it again just before it opens the port for the
    // next replay.
    m_bReplayPending = false;
    // The configuration's word on the last edge decides, not what an earlier report left. A
    // section-by-section measurement's edges are never pinged: one with stations whose closing
    // edge was not measured (aborted, given up, interrupted) is said to miss its end, whatever the
    // report.
    m_bEndEdgeFlag = !m_bLastEdgeDone && (m_bStationMode ? m_nStationCount > 0 : lastEdge != 0);
    InitPlaybackControls();
}

void CPlaybackModel::OnClearScreen() { ClearScreen(); }

void CPlaybackModel::OnSetAveraging(intptr_t length) {
    // The clamp works in 64 bits before the value is narrowed, so a huge length can not wrap to a
    // negative one. Lengths of 0 or -5 become 1, which leaves at least one slot in the averaging
    // window.
    m_nAveraging = static_cast<int>(std::clamp<int64_t>(static_cast<int64_t>(length), 1, INT32_MAX));
    // Speeds gathered for the former length are dropped. A slot at kNoValue is left out of the
    // mean in ShowEnsembleValues.
    m_pdAverage.assign(static_cast<size_t>(m_nAveraging), kNoValue);
}

void CPlaybackModel::OnChangeRuler(intptr_t position) {
    m_nRuler = static_cast<int>(position);
    m_scroll.SetPos(m_nRuler);
    // The values are fetched in OnPaint, so several moves between two paints cost one read. Unlike
    // OnHScroll this does not broadcast kChangeRuler, as it is itself the answer to that command.
    m_bRulerChanged = true;
    m_view.Update(false);
}

// --- Set-up, menus, taps -------------------------------------------------------------------------

void CPlaybackModel::InitGraphSettings() {
    // The arguments after the axis index are its low and high ends, its tick count and its
    // decimals. Each record is reset before its axes are set, so nothing of an earlier scale stays
    // behind.
    const auto set = [](S_GRAPH_AXES& axes, int axis, double low, double high, int ticks, int decimals) {
        axes.m_dMin[axis] = low;
        axes.m_dMax[axis] = high;
        axes.m_lTicks[axis] = ticks;
        axes.m_lDecimals[axis] = decimals;
    };
    *m_pVelocityAxes = {};
    set(*m_pVelocityAxes, 0, 0.0, 15.0, 5, 0);
    set(*m_pVelocityAxes, 1, 0.0, 2.5, 4, 1);
    set(*m_pVelocityAxes, 2, 0.0, 0.5, 4, 1);
    *m_pDischargeAxes = {};
    set(*m_pDischargeAxes, 0, 0.0, 15.0, 5, 0);
    set(*m_pDischargeAxes, 1, 0.0, 5.0, 5, 1);
    set(*m_pDischargeAxes, 2, 0.0, 0.5, 4, 1);
    *m_pShipTrackAxes = {};
    set(*m_pShipTrackAxes, 0, 0.0, 0.1, 5, 2);
    set(*m_pShipTrackAxes, 1, 0.0, 0.1, 5, 2);
}

void CPlaybackModel::OnInitDialog() {
    // The axes are set before the first update, so the view has valid ranges from the start. The
    // mode, the file text and the captions follow for the same reason.
    InitGraphSettings();
    m_nDisplayMode = eModeDigits;
    m_fileText = {String(IDS_PB_NO_FILE)};
    SetValueTexts(false);
    RenderEdgeAndGroupCaptions();
    m_view.Update(true);
}

void CPlaybackModel::OnDigits() {
    m_nDisplayMode = eModeDigits;
    m_view.Update(true);
}

void CPlaybackModel::OnVelMagnitude() {
    m_nDisplayMode = eModeVelocity;
    m_view.Update(true);
}

void CPlaybackModel::OnDischarge() {
    m_nDisplayMode = eModeDischarge;
    m_view.Update(true);
}

void CPlaybackModel::OnShipTrack() {
    // A section-by-section measurement has no ship track view: the command is dropped and the
    // present mode stays. OnPaint tests the same flag before it widens the track.
    if (m_bStationMode) return;
    m_nDisplayMode = eModeShipTrack;
    m_view.Update(true);
}

void CPlaybackModel::OnFullScreen() {
    m_bFullScreen = !m_bFullScreen;
    m_view.Update(true);
}

std::u16string CPlaybackModel::GraphMenuItemText() const {
    // The menu names what the command will do, not the present state: in full screen it offers the
    // small one.
    return String(m_bFullScreen ? IDS_PB_SMALL_SCREEN : IDS_PB_FULL_SCREEN);
}

// The first value says whether a graph shows at all, which is so in each mode but the digits.
GraphPlacement CPlaybackModel::Placement() const { return {m_nDisplayMode != eModeDigits, m_bFullScreen}; }

void CPlaybackModel::OnHScroll(int code, int thumb) {
    // Each code moves a copy of the position, and the limits are applied once at the end. From 10
    // with a page of 5, a page down asks for 15; if the last result is 12, the ruler goes to 12.
    int value = m_scroll.pos;
    switch (code) {
        case SB_LINEUP: value -= 1; break;
        case SB_LINEDOWN: value += 1; break;
        case SB_PAGEUP: value -= static_cast<int>(m_scroll.page); break;
        case SB_PAGEDOWN: value += static_cast<int>(m_scroll.page); break;
        case SB_THUMBTRACK: value = thumb; break;
        // Any other scroll code leaves the ruler alone and sends nothing.
        default: return;
    }
    // The ruler stops at the last result; the scroll bar alone could go one further.
    value = std::min(value, m_scroll.LastResult());
    m_scroll.SetPos(value);
    // This gets the value itself, not the clamped m_scroll.pos. A step up from 0 gives -1, which
    // ShowEnsembleValues refuses and the test below keeps from being broadcast.
    ShowEnsembleValues(value);
    if (value >= 0 && m_pOwner) Broadcast(kChangeRuler, 4, static_cast<PageValue>(value));
    m_view.Update(false);
}

void CPlaybackModel::OnPaint() {
    // The ruler comes before the captions. ShowEnsembleValues may write the texts in their plain
    // formats, and RenderCaptions then writes them again in the formats that go by the unit
    // factors; the other way round the plain ones would stay.
    if (m_bRulerChanged) {
        // The flag is lowered before the work, so a ruler change made meanwhile is kept for the
        // next paint.
        m_bRulerChanged = false;
        ShowEnsembleValues(m_nRuler);
    }
    if (m_nDisplayMode == eModeShipTrack && !m_bStationMode) WidenShipTrack();
    if (m_bRefreshCaptions) {
        m_bRefreshCaptions = false;
        RenderCaptions();
    }
}

// --- Values display ------------------------------------------------------------------------------

double CPlaybackModel::Factor(uint32_t unit) const { return m_pUnits->Units[unit].Factor; }

std::u16string CPlaybackModel::Abbreviation(uint32_t unit) const {
    return std::u16string(RecordText(m_pUnits->Units[unit].Abbreviation));
}

std::u16string CPlaybackModel::WithUnit(uint32_t textId, uint32_t unit) const {
    return String(textId) + u" [" + Abbreviation(unit) + u"]";
}

void CPlaybackModel::SetValueTexts(bool factorFormats) {
    // With factorFormats, velocity and depth drop to two decimals when their factor is not 1;
    // without it they have three. Distance has two, or three when factorFormats is set and the
    // length factor is 1. At a factor of 3.28084 a depth of 2 reads 6.56 with the flag and 6.562
    // without.
    const double vf = Factor(eUNIT_VELOCITY), qf = Factor(eUNIT_DISCHARGE), lf = Factor(eUNIT_LENGTH);
    const std::u16string_view velocityFormat = factorFormats && vf != 1.0 ? u"%.02lf " : u"%.03lf ";
    const std::u16string_view depthFormat = factorFormats && lf != 1.0 ? u"%.02lf " : u"%.03lf ";
    const std::u16string_view distanceFormat = !factorFormats || lf != 1.0 ? u"%.02lf " : u"%.03lf ";
    // A value of the first ensemble that rounds to zero (a discharge of -0.0002) reads 0.000.
    using text::WithoutNegativeZero;
    // The marker is compared before the factor is applied, since a scaled kNoValue would no longer
    // match and would be printed as a speed.
    m_velocityText = {m_dVelocity == kNoValue ? String(IDS_PB_BAD)
                                              : WithoutNegativeZero(text::Format(velocityFormat, vf * m_dVelocity))};
    m_dischargeText = {WithoutNegativeZero(text::Format(u"%4.3lf ", qf * m_dDischarge))};
    m_depthText = {WithoutNegativeZero(text::Format(depthFormat, lf * m_dDepth))};
    m_distanceText = {WithoutNegativeZero(text::Format(distanceFormat, lf * m_dDistance))};
}

void CPlaybackModel::RenderCaptions() {
    SetValueTexts(true);
    RenderEdgeAndGroupCaptions();
}

void CPlaybackModel::RenderEdgeAndGroupCaptions() {
    const double lf = Factor(eUNIT_LENGTH);
    const std::u16string length = Abbreviation(eUNIT_LENGTH);
    // The stored edge distances are not converted, only the text is, so a change of units needs
    // new captions and not a new load.
    m_leftEdgeText = {text::Format(String(IDS_PB_LEFT_EDGE), lf * static_cast<double>(m_fLeftEdgeDistance)) + length};
    m_rightEdgeText = {text::Format(String(IDS_PB_RIGHT_EDGE), lf * static_cast<double>(m_fRightEdgeDistance)) + length};
    m_groupCaptions[0] = WithUnit(IDS_PB_AVG_VEL, eUNIT_VELOCITY);
    m_groupCaptions[1] = WithUnit(IDS_PB_GROUP_DISCHARGE, eUNIT_DISCHARGE);
    m_groupCaptions[2] = WithUnit(IDS_PB_GROUP_DEPTH, eUNIT_LENGTH);
    m_groupCaptions[3] = WithUnit(IDS_PB_GROUP_DISTANCE, eUNIT_LENGTH);
    m_groupCaptions[4] = String(IDS_PB_EDGE);
}

void CPlaybackModel::ShowEnsembleLine(uint32_t ensemble) {
    m_ensembleText = {text::Format(String(IDS_PB_ENSEMBLE_LINE), ensemble, m_nStartEnsemble, m_nEndEnsemble)};
}

void CPlaybackModel::ShowEnsembleValues(int index) {
    // The cast lets one test refuse both ends: -1 turns into 4294967295, which is past any real
    // count. An empty averaging window ends here too, as there would be no slot to write to.
    if (!m_pOwner || m_pdAverage.empty() || static_cast<uint32_t>(index) >= ResultCount()) return;
    int count = m_nAveraging;
    // The window ends at the chosen result: for index 9 and a length of 4 it covers results 6 to
    // 9.
    int first = index - count + 1;
    if (first < 0) {
        // Near the start there are fewer results than slots. For index 2 and a length of 5, first
        // is -2, so results 0 to 2 fill three slots and the other two must hold kNoValue, or
        // speeds of an earlier window would enter the mean.
        std::fill(m_pdAverage.begin(), m_pdAverage.end(), kNoValue);
        count = index + 1;
        first = 0;
    }
    for (int i = 0; i < count; ++i)
        if (auto r = FetchResult(static_cast<uint32_t>(first + i))) m_pdAverage[static_cast<size_t>(i)] = r->m_dMeanWaterSpeed;

    uint32_t ensemble = 0;
    if (auto r = FetchResult(static_cast<uint32_t>(index))) {
        ensemble = r->m_ulEnsembleNumber;
        // A station shows its own mean velocity and middle discharge without averaging; a transect
        // shows the averaged speed and the total discharge.
        if (m_bStationMode) {
            m_dVelocity = r->m_dMeanRiverVel;
            m_dDischarge = r->m_dMidQ;
        } else {
            m_dVelocity = kNoValue;
            // A bad ensemble is shown as bad even when its neighbours have speeds: the mean is
            // formed only if the chosen result itself has one.
            if (r->m_dMeanWaterSpeed != kNoValue) {
                double sum = 0.0;
                int valid = 0;
                for (const double speed : m_pdAverage)
                    if (speed != kNoValue) sum += speed, ++valid;
                // The sum is divided by the speeds that counted, not by the window length: 1.0,
                // kNoValue and 2.0 give 1.5.
                if (valid > 0) m_dVelocity = sum / valid;
            }
            m_dDischarge = r->m_dTotalQ;
        }
        m_dDepth = r->m_dDepth;
        m_dDistance = r->m_dDistance;
    }
    ShowEnsembleLine(ensemble);
    if (m_nDisplayMode == eModeDigits) SetValueTexts(false);
    m_view.Update(false);
}

void CPlaybackModel::ClearScreen() {
    m_dVelocity = m_dDischarge = m_dDepth = m_dDistance = 0.0;
    m_ensembleText = {u"", kBlack, kButtonFace};
    m_fileText = {u"", kBlack, kButtonFace};
    // Run after ReadConfiguration, this would wipe the edge distances and the bank just read, so
    // OnLoad broadcasts kClearScreen ahead of it.
    m_fLeftEdgeDistance = m_fRightEdgeDistance = 0.0f;
    m_bBeginLeftBank = true;
    m_scroll.SetPos(0);
    m_bRefreshCaptions = true;
    // With no station left, GetSectionBounds starts again from the bank.
    m_pStationRecs.clear();
    m_pdSamples.clear();
    m_view.Update(false);
}

void CPlaybackModel::SetupGraph() {
    const auto captioned = [this](uint32_t id, uint32_t unit) { return String(id) + u" [" + Abbreviation(unit) + u"]"; };
    // The captions carry the unit abbreviations as text, so they have to be set up again after a
    // change of units as well as of mode. The legend is replaced whole, because the number of its
    // entries differs between the modes.
    switch (m_nDisplayMode) {
        case eModeVelocity:
            m_strCaptions[0] = String(IDS_PB_VELOCITY_TITLE);
            m_strCaptions[1] = captioned(IDS_PB_DISTANCE_TRAVELED, eUNIT_LENGTH);
            m_strCaptions[2] = captioned(IDS_PB_DEPTH, eUNIT_LENGTH);
            m_strCaptions[3] = captioned(IDS_PB_VELOCITY, eUNIT_VELOCITY);
            m_ppszLegend = {String(IDS_PB_BOTTOM_DEPTH), String(IDS_PB_VELOCITY)};
            break;
        case eModeDischarge:
            m_strCaptions[0] = String(IDS_PB_DISCHARGE_TITLE);
            m_strCaptions[1] = captioned(IDS_PB_DISTANCE_TRAVELED, eUNIT_LENGTH);
            m_strCaptions[2] = captioned(IDS_PB_DEPTH, eUNIT_LENGTH);
            m_strCaptions[3] = captioned(IDS_PB_DISCHARGE, eUNIT_DISCHARGE);
            m_ppszLegend = {String(IDS_PB_BOTTOM_DEPTH), String(IDS_PB_DISCHARGE)};
            break;
        case eModeShipTrack:
            m_strCaptions[0] = String(IDS_PB_SHIP_TRACK_TITLE);
            m_strCaptions[1] = captioned(IDS_PB_DISTANCE_EAST, eUNIT_LENGTH);
            m_strCaptions[2] = captioned(IDS_PB_DISTANCE_NORTH, eUNIT_LENGTH);
            m_ppszLegend = {String(IDS_PB_SHIP_TRACK)};
            break;
        default:
            m_ppszLegend.clear();
            break;
    }
}

// Gives the left and right bounds of the section around d. Sections join without a gap, since each
// takes the bound its predecessor ended on, and the last one reaches to the far bank. With banks
// at 0 and 20, a spacing of 2 and a left start, d = 0 gives 0 to 1 and d = 2 then gives 1 to 3.
std::array<double, 2> CPlaybackModel::GetSectionBounds(double d) const {
    const double left = m_fLeftEdgeDistance, right = m_fRightEdgeDistance;
    const double half = m_fSpacingDistance / 2.0;
    const S_STATION* prev = m_pStationRecs.empty() ? nullptr : &m_pStationRecs.back();
    if (m_bBeginLeftBank) {
        // Here forward means that distances grow from the starting bank to the far one, which
        // decides the side on which the half spacing is added.
        const bool forward = left <= right;
        if (!prev) return {left, forward ? d + half : d};
        if (m_bLastStation) return {prev->RightBoundary, right};
        return {prev->RightBoundary, forward ? d + half : d - half};
    }
    const bool forward = left >= right;
    // From the right bank the roles are mirrored: the new bound is the left one, and the right one
    // comes from the predecessor's left. With banks at 0 and 20 and a spacing of 2, d = 20 gives
    // 19 to 20 and d = 18 then gives 17 to 19.
    const double near = forward ? d + half : d - half;
    if (!prev) return {near, right};
    if (m_bLastStation) return {left, prev->LeftBoundary};
    return {near, prev->LeftBoundary};
}

double CPlaybackModel::CoefficientOfVariation() const {
    // When the samples yield no coefficient, the result is the kNoValue marker, not a zero that
    // would read as perfect agreement.
    return discharge::SampleCoefficientOfVariation(m_pdSamples).value_or(kNoValue);
}

// --- The owner -----------------------------------------------------------------------------------

uint32_t CPlaybackModel::ResultCount() const {
    uint32_t count = 0;
    // Without an owner, or when it fails to answer, the count is 0, so ShowEnsembleValues refuses
    // every index.
    if (!m_pOwner || FAILED(m_pOwner->GetMessageCount(&count))) return 0;
    return count;
}

std::optional<S_DISCHARGE_RESULT> CPlaybackModel::FetchResult(uint32_t index) const {
    if (!m_pOwner) return std::nullopt;
    uint32_t size = 0;
    BYTE* data = nullptr;
    const HRESULT hr = m_pOwner->GetMessage(0, index, &size, &data);
    // The buffer is taken over before any test, so it is released on each way out, the refusals
    // included.
    const com::TaskMem<BYTE> owned(data);
    // A result shorter than the record's fixed part is not one.
    if (FAILED(hr) || !data || size < sizeof(S_DISCHARGE_RESULT)) return std::nullopt;
    S_DISCHARGE_RESULT result;
    // The fixed part is copied out because the buffer is released on return; bytes beyond it are
    // left behind.
    std::memcpy(&result, data, sizeof result);
    return result;
}

ConfigXml CPlaybackModel::OwnerConfig() const {
    IUnknown* document = nullptr;
    // Any failure gives an empty ConfigXml, so callers test Valid() before they rely on it, as
    // OnLoad and BuildInsertFile do.
    if (!m_pOwner || FAILED(m_pOwner->GetSetupXMLDoc(&document)) || !document) return ConfigXml();
    return ConfigXml::FromObject(document);
}

}  // namespace velmora::pages
