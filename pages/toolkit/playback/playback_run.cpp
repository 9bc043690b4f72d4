// The processing run: when the owner reports the end of a replay, the stored results are read once,
// in order, into the history rows, the station table, the graphs' axes and the ruler's range.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>

#include "pages/toolkit/playback/playback_model.h"

#include "framework/configxml/config_keys.h"
#include "pages/toolkit/controls/scroll_bar_wnd.h"
#include "pages/toolkit/playback/playback_resources.h"
#include "pages/toolkit/playback/playback_rules.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/ui/message_box.h"

namespace velmora::pages {

namespace {

SCROLLINFO ScrollInfoFor(uint32_t results) {
    const RulerRange range = RulerRangeFor(results);
    return {sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, range.max, range.page, 0, 0};
}

// The ensemble numbers of the stored results, for the ensemble line's bounds: what the ruler shows
// and nothing it cannot reach. They rise through a transect; a section-by-section measurement
// numbers each vertical's pings from 1 again, and its line names the smallest and the largest.
class EnsembleRange {
public:
    void Take(uint32_t number) {
        low_ = std::min(low_.value_or(number), number);
        high_ = std::max(high_.value_or(number), number);
    }
    // Into the line's bounds; nothing read leaves them as they are.
    void Give(uint32_t& low, uint32_t& high) const {
        if (!low_) return;
        low = *low_;
        high = *high_;
    }

private:
    std::optional<uint32_t> low_, high_;
};

}  // namespace

// Where a station pass stands.
struct CPlaybackModel::StationWalk {
    ConfigXml config;
    std::optional<xml::Node> stations;
    std::vector<StationEntry> list;  // the measurement's station list
    std::vector<bool> found;         // per entry: a station of the results matched it
    int entry = 1;    // the next station-list entry (or station of the insert-station copy)
    int number = 0;   // the last history number given
    bool firstAcceptedToCome = true;
    bool endEdgePending = false;
    // The last result of the last station kept (accepted or made up): the closing edge lies beside
    // it when the file ends with a rejected take.
    std::optional<S_DISCHARGE_RESULT> lastKept;
    SCROLLINFO ruler{};
    // The rows, sent once the results have given every station of the list.
    std::vector<std::pair<S_HISTORY_RECORD, uint32_t>> rows;
};

bool CPlaybackModel::InitPlaybackControls() {
    // A replay of which the discharge missed ensembles (they went from its list before it took
    // them) computed figures without them: they are no transect and no stations of the file. The
    // operator is told so, and the History page gets no row.
    if (const uint32_t missed = m_pOwner ? MissedEnsembles() : 0; missed > 0)
        m_view.Message(text::Format(u"%s was not replayed whole: %u of its ensembles were lost before the discharge "
                                    u"took them, and its figures would leave them out. No %s was computed: please "
                                    u"load the file again.",
                                    m_strRawFile, missed, m_bStationMode ? u"station" : u"transect"),
                       String(IDS_PB_LOADING_ERROR), ui::MB_ICONEXCLAMATION);
    // A file of which the discharge took no ensemble (no bottom track block, or a bottom track that
    // is invalid throughout) gives no transect: the operator is told so before the file counts as
    // loaded, as the section-by-section build tells of a file without a valid section.
    else if (!m_bStationMode && m_pOwner && !TransectComputed())
        m_view.Message(text::Format(u"%s holds no ensemble the discharge can use (a moving-boat transect needs "
                                    u"bottom track): no transect was computed.",
                                    m_strRawFile),
                       String(IDS_PB_LOADING_ERROR), ui::MB_ICONEXCLAMATION);
    if (!m_bStationMode) ShowCompletion();
    if (m_pOwner) {
        if (m_bStationMode) StationPass();
        else TransectPass();
    }
    if (m_bStationMode) ShowCompletion();
    m_bControlsEnabled = true;
    if (m_pOwner) Send(kSetTabStatus, TabStatus::kAllTabs);
    m_view.Update(true);
    return m_pOwner != nullptr;
}

bool CPlaybackModel::TransectComputed() const {
    const uint32_t n = ResultCount();
    if (n == 0) return false;
    const auto last = FetchResult(n - 1);
    if (!last) return true;  // unread: the pass decides by what it reads
    const uint64_t ensembles = last->m_ulEnsembles;
    return ensembles == 0 || uint64_t{last->m_ulBadEnsembles} + last->m_ulLostEnsembles < ensembles;
}

uint32_t CPlaybackModel::MissedEnsembles() const {
    const uint32_t n = ResultCount();
    const auto last = n > 0 ? FetchResult(n - 1) : std::nullopt;
    return last ? last->m_usMissedEnsembles : 0;
}

void CPlaybackModel::ShowCompletion() {
    m_fileText = {m_strRawFile, kBlue, kWhite};
    m_bFileShown = true;
    m_view.Update(true);
    m_view.Message(String(m_bEndEdgeFlag ? IDS_PB_COMPLETED_NO_END : IDS_PB_COMPLETED) + EnsemblesNotShown(),
                   String(IDS_PB_LOAD_INFORMATION), ui::MB_OK);
}

std::u16string CPlaybackModel::EnsemblesNotShown() const {
    const uint32_t n = ResultCount();
    const auto first = n > 0 ? FetchResult(0) : std::nullopt;
    const auto last = n > 0 ? FetchResult(n - 1) : std::nullopt;
    if (!first || !last || !m_fileFirstEnsemble || *m_fileFirstEnsemble >= first->m_ulEnsembleNumber) return {};
    return text::Format(u"\nThe page shows ensembles %u to %u; the file begins at ensemble %u.",
                        first->m_ulEnsembleNumber, last->m_ulEnsembleNumber, *m_fileFirstEnsemble);
}

void CPlaybackModel::TransectPass() {
    const uint32_t n = ResultCount();
    if (n == 0) return;
    // No history row for a file of which no ensemble counted (its zeros would pass for a
    // transect), nor for figures that leave out ensembles the discharge missed.
    const bool computed = TransectComputed() && MissedEnsembles() == 0;
    const SCROLLINFO ruler = ScrollInfoFor(n);
    m_scroll = {ruler.nMin, ruler.nMax, ruler.nPage, 0};
    double maxSpeed = 0.0, maxDepth = 0.0;
    EnsembleRange range;
    for (uint32_t i = 0; i < n; ++i) {
        const auto r = FetchResult(i);
        if (!r) continue;
        range.Take(r->m_ulEnsembleNumber);
        if (r->m_dMeanWaterSpeed > maxSpeed) maxSpeed = r->m_dMeanWaterSpeed;
        if (r->m_dDepth > maxDepth) maxDepth = r->m_dDepth;
        if (i == 0) {
            m_pVelocityAxes->m_dMin[0] = m_pVelocityAxes->m_dMin[2] = 0.0;
            m_pDischargeAxes->m_dMin[0] = 0.0;
        }
        if (i == n - 1) {
            m_pVelocityAxes->m_dMax[0] = m_pDischargeAxes->m_dMax[0] = 1.2 * r->m_dDistance;
            if (computed) SendRow(TransectRow(*r, maxSpeed, maxDepth), 0);
        }
    }
    range.Give(m_nStartEnsemble, m_nEndEnsemble);
    m_pVelocityAxes->m_dMax[2] = 1.2 * maxSpeed;
    m_pVelocityAxes->m_dMax[1] = m_pDischargeAxes->m_dMax[1] = 1.2 * maxDepth;
    const float depth = static_cast<float>(maxDepth);
    Broadcast(kMaxStreamDepthChanged, sizeof depth, PageData(&depth));
    EndingSteps(ruler);
}

void CPlaybackModel::EndingSteps(const SCROLLINFO& ruler) {
    // The ruler stands at the first stored result.
    const auto first = FetchResult(0);
    const uint32_t shown = first ? first->m_ulEnsembleNumber : m_nStartEnsemble;
    m_ensembleText = {text::Format(String(IDS_PB_ENSEMBLE_LINE), shown, m_nStartEnsemble, m_nEndEnsemble)};
    m_nRuler = 0;
    m_scroll.SetPos(0);
    Broadcast(kSetScrollInfo, sizeof ruler, PageData(&ruler));
    Broadcast(kSetStartEnsembleNmb, sizeof m_nStartEnsemble, PageData(&m_nStartEnsemble));
    Broadcast(kSetEndEnsembleNmb, sizeof m_nEndEnsemble, PageData(&m_nEndEnsemble));
    Broadcast(kChangeRuler, 4, 0);
    ShowEnsembleValues(0);
    m_view.Update(true);
}

void CPlaybackModel::StationPass() {
    StationWalk walk;
    walk.config = OwnerConfig();
    if (walk.config.Valid()) walk.stations = StationsNode(walk.config);
    const uint32_t n = ResultCount();
    if (walk.stations) {
        walk.list = ReadStationList(walk.config);
        walk.found.assign(walk.list.size(), false);
    }
    if (!walk.stations || n == 0) {
        m_view.Message(String(IDS_PB_NO_SECTIONS), String(IDS_PB_LOADING_ERROR), ui::MB_ICONEXCLAMATION);
    } else {
        walk.ruler = ScrollInfoFor(n);
        m_scroll = {walk.ruler.nMin, walk.ruler.nMax, walk.ruler.nPage, 0};
        m_bLastStation = false;
        // A replay starts from nothing of an earlier one.
        m_pStationRecs.clear();
        m_pdSamples.clear();
        m_dLastStationDepth = m_dLastStationVelocity = m_dLastStationCV = 0.0;
        Send(kClearHistory);
        std::optional<S_DISCHARGE_RESULT> prev;
        EnsembleRange range;
        for (uint32_t i = 0; i < n; ++i) {
            const auto d = FetchResult(i);
            if (!d) continue;
            range.Take(d->m_ulEnsembleNumber);
            // A new distance, or the discharge's count of a take's ensembles starting again (it
            // parts the takes, by their numbers and by where the list says they lie in the file),
            // begins a new station: the one before ends with its last result.
            if (prev && (d->m_dDistance != prev->m_dDistance || d->m_ulEnsembles <= prev->m_ulEnsembles))
                EndStation(walk, *prev, *d, false);
            else
                m_pdSamples.push_back(+d->m_dMeanWaterSpeed);
            if (i == n - 1) {
                m_bLastStation = true;
                EndStation(walk, *d, *d, true);
            }
            prev = d;
        }
        range.Give(m_nStartEnsemble, m_nEndEnsemble);
        // Results that make no station of the list (none of them is an accepted or made-up one):
        // the replay found nothing, and the operator is told so before the file counts as loaded.
        // Results that give some stations of the list but not all: the operator is told which are
        // missing, and the History page gets no rows, whose total would pass for the measurement's.
        const std::u16string missing = MissingStations(walk);
        if (MissedEnsembles() > 0) {
            // Told when the run began: the stations' figures leave out ensembles of the file.
        } else if (!missing.empty()) {
            m_view.Message(text::Format(String(IDS_PB_STATIONS_NOT_FOUND), missing), String(IDS_PB_LOADING_ERROR),
                           ui::MB_ICONEXCLAMATION);
        } else if (walk.number == 0) {
            m_view.Message(String(IDS_PB_NO_SECTIONS), String(IDS_PB_LOADING_ERROR), ui::MB_ICONEXCLAMATION);
        } else {
            for (const auto& [row, flag] : walk.rows) SendRow(row, flag);
        }
        EndingSteps(walk.ruler);
    }
    if (m_bUseInsertFile) {
        if (const auto copy = fs::MapDevicePath(std::u16string_view(InsertFilePathOf(m_strRawFile)))) {
            std::error_code ignored;
            std::filesystem::remove(copy.path, ignored);
        }
    }
}

// The accepted and made-up stations of the list that the results did not give, as the operator
// knew them: "3 (5.00 m), 4 (7.00 m)" with their numbers in the measurement (the starting edge
// is 1) and their distances from the initial point; empty when every one was found.
std::u16string CPlaybackModel::MissingStations(const StationWalk& walk) const {
    std::u16string missing;
    int number = 1;
    for (size_t i = 0; i < walk.list.size(); ++i) {
        const StationEntry& entry = walk.list[i];
        if (entry.validation != kAccepted && entry.validation != kMadeUp) continue;
        ++number;
        if (walk.found[i]) continue;
        if (!missing.empty()) missing += u", ";
        missing += text::Format(u"%d", number);
        if (entry.distance)
            missing += text::Format(u" (%.02lf %s)", *entry.distance * Factor(eUNIT_LENGTH), Abbreviation(eUNIT_LENGTH));
    }
    return missing;
}

// A station ends: r is its last result, d the result after it (r itself for the last station).
void CPlaybackModel::EndStation(StationWalk& walk, const S_DISCHARGE_RESULT& r, const S_DISCHARGE_RESULT& d, bool last) {
    const double cv = CoefficientOfVariation();
    m_pdSamples.assign(1, +d.m_dMeanWaterSpeed);

    enum class Kind { kMeasured, kMadeUp, kSkipped } kind = Kind::kSkipped;
    int32_t entry = 0;
    if (m_bUseInsertFile) {
        // The copy holds accepted and made-up stations in their replay order.
        const auto at = static_cast<size_t>(walk.entry - 1);
        const bool madeUp = at < m_insertOrder.size() && m_insertOrder[at].m_bMadeUp;
        kind = madeUp ? Kind::kMadeUp : Kind::kMeasured;
        entry = at < m_insertOrder.size() ? m_insertOrder[at].m_nStation : 0;
    } else {
        entry = walk.entry;
        const auto validation = walk.config.NodeValue(*walk.stations, StationEntryName(entry), keys::kValidation);
        if (validation == kAccepted) kind = Kind::kMeasured;
        else if (validation == kMadeUp) kind = Kind::kMadeUp;
    }
    ++walk.entry;
    if (kind == Kind::kSkipped) {
        // A rejected take at the end: the closing edge still closes the stations that were kept.
        if (last && walk.lastKept && m_bLastEdgeDone) walk.rows.push_back(ProcessEndEdge(*walk.lastKept, ++walk.number));
        return;
    }
    walk.lastKept = r;
    // The results of a station of the list stand where the list says it was measured: results
    // elsewhere are another station's (or several run together) and do not find this one.
    if (entry >= 1 && static_cast<size_t>(entry) <= walk.list.size()) {
        const StationEntry& listed = walk.list[static_cast<size_t>(entry - 1)];
        walk.found[static_cast<size_t>(entry - 1)] =
            !listed.distance || *listed.distance == static_cast<float>(r.m_dDistance);
    }

    // The closing edge follows the last station only where it was measured: a measurement that
    // ended without it shows the rows it had, no edge made up from other values.
    if (!last) m_fSpacingDistance = static_cast<float>(std::abs(d.m_dDistance - r.m_dDistance));
    else walk.endEdgePending = m_bLastEdgeDone;

    S_STATION station;
    const auto bounds = [&] {
        const auto b = GetSectionBounds(r.m_dDistance);
        station.LeftBoundary = b[0];
        station.RightBoundary = b[1];
    };
    station.StationDistance = r.m_dDistance;
    station.GoodBins = static_cast<uint16_t>(r.m_sGoodBins);
    if (kind == Kind::kMeasured) {
        if (walk.firstAcceptedToCome) {
            walk.firstAcceptedToCome = false;
            walk.rows.push_back(ProcessBeginEdge(r, cv, ++walk.number));
        }
        bounds();
        station.StationQ = r.m_dMidQ;
        station.StationDepth = r.m_dDepth;
        station.StationVelocity = r.m_dMeanRiverVel;
        m_pStationRecs.push_back(station);
        m_dLastStationDepth = r.m_dDepth;
        m_dLastStationVelocity = r.m_dMeanRiverVel;
        m_dLastStationCV = cv;
        walk.rows.emplace_back(MeasuredStationRow(r, station, ++walk.number, cv), 0);
    } else {
        const auto value = [&](const char16_t* key) {
            const auto t = walk.config.NodeValue(*walk.stations, StationEntryName(entry), key);
            return t ? static_cast<double>(static_cast<float>(text::ToDouble(*t))) : 0.0;
        };
        const double depth = value(u"MadeUpDepth");
        const double velocity = value(u"VelCorFactor") * m_dLastStationVelocity;
        const double area = r.m_dWidth * depth;
        bounds();
        station.StationQ = velocity * area * std::cos(r.m_dBoatSpeed);
        station.StationDepth = depth;
        station.StationVelocity = velocity;
        m_pStationRecs.push_back(station);
        S_HISTORY_RECORD row = StationRow(r, station, ++walk.number);
        row.TotalArea = area;
        row.VelocityCV = kNoValue;  // an estimate has no coefficient of variation, as live
        walk.rows.emplace_back(row, 0);
    }
    if (walk.endEdgePending) {
        walk.endEdgePending = false;
        walk.rows.push_back(ProcessEndEdge(r, ++walk.number));
    }
}

}  // namespace velmora::pages
