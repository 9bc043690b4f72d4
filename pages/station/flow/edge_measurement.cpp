/*
 * Takes the operator through one edge of water and records what was entered. EdgeMeasurement
 * checks the configuration and the free space, settles the station number, builds the dialog's
 * record and runs the dialog. A confirmed edge may first rescale the previous station's discharge;
 * its values then go into the state and through one KeyWriter into the configuration.
 * WriteSiteEdge has to run before WriteDischargeEdge, which copies keys the first has just
 * written. Lengths in the state and the keys are metres, while the dialog returns display units.
 */
#include "pages/station/flow/edge_measurement.h"

#include <cmath>
#include <memory>

#include "framework/configxml/config_keys.h"
#include "pages/station/dialogs/edge_dlg.h"
#include "pages/station/flow/recalc_previous.h"
#include "pages/station/measurement/station_list.h"
#include "pages/station/measurement/station_maths.h"
#include "pages/station/records/station_commands.h"
#include "platform/text/text.h"
#include "platform/ui/message_box.h"

namespace velmora::pages::station {
namespace {

// Writes keys, remembering whether every one was written.
class KeyWriter {
public:
    explicit KeyWriter(ConfigXml& config) : config_(config) {}
    void Text(std::u16string_view section, std::u16string_view key, std::u16string_view value) {
        // One failed write leaves the flag false for good, but later keys are still tried, so a
        // single report at the end is enough.
        written_ &= config_.SetText(section, key, value);
    }
    void Three(std::u16string_view section, std::u16string_view key, double value) {
        Text(section, key, text::Format(u"%.03lf", value));
    }
    void Yes(std::u16string_view section, std::u16string_view key, bool yes) { Text(section, key, yes ? u"YES" : u"NO"); }
    // Copies one key's text into another, when it exists.
    void Copy(std::u16string_view section, std::u16string_view from, std::u16string_view to) {
        // A missing source key leaves the target as it was and does not count as a failed write.
        if (const auto value = config_.Text(section, from)) Text(section, to, *value);
    }
    bool Written() const { return written_; }

private:
    ConfigXml& config_;
    bool written_ = true;
};

float Entry(const std::vector<float>& table, int32_t i) {
    return i >= 0 && static_cast<size_t>(i) < table.size() ? table[static_cast<size_t>(i)] : 0.0f;
}

// Grows the table to hold entry i and fills the gap with zeros: writing entry 4 of a two-entry
// table makes it five long, with entries 2 and 3 at 0. A negative index is ignored.
void SetEntry(std::vector<float>& table, int32_t i, float value) {
    if (i < 0) return;
    if (static_cast<size_t>(i) >= table.size()) table.resize(static_cast<size_t>(i) + 1, 0.0f);
    table[static_cast<size_t>(i)] = value;
}

// The values the edge dialog gives back.
struct EdgeInput {
    int32_t isLeftEdge = 0;
    float distance = 0.0f, depth = 0.0f, velCorFactor = 0.0f;
    int32_t leftType = 0, rightType = 0;
    float leftCoeff = 0.0f, rightCoeff = 0.0f;
    uint8_t recalc = 0;
};

// The edge dialog's record: the station's number and the edge's proposed distance, the bank and
// the site's edge types (an open measurement proposes the starting edge's entry of the table).
EdgeDlgData EdgeDialogInput(MeasurementState& state, const ConfigXml& config, int32_t n, int closing, bool open,
                            float spacing) {
    auto& table = state.m_distanceTable;
    EdgeDlgData in;
    if (open && !closing) {
        ReadSiteConfiguration(state, config);
        // Station 1 is proposed at 0. Later, entry n is extrapolated from entry n - 1: with n = 3,
        // spacing 2 and entry 2 at 10, entry 3 becomes 12 when distances increase and 8 when they
        // do not.
        if (n < 2) SetEntry(table, n - 1, 0.0f);
        else SetEntry(table, n, state.m_distancesIncreasing ? Entry(table, n - 1) + spacing : Entry(table, n - 1) - spacing);
        in.StationNumber = n;
        in.LastStation = -1;
    } else if (open) {
        // The closing edge is shown as one past the current station and as the last: with n = 12
        // the dialog gets 13 for both numbers.
        in.StationNumber = n + 1;
        in.LastStation = n + 1;
        in.EdgeType = 0;
    } else {
        in.StationNumber = n;
        in.LastStation = state.m_lastStationNumber;
    }
    if (n == 1) {
        if (const auto point = config.Number(keys::kSiteConfiguration, keys::kInitialPoint)) state.m_initialPoint = static_cast<float>(*point);
        state.m_ice = 0;
        in.EdgeDistance = Entry(table, 0);
    }
    if (closing) in.EdgeDistance = ClosingEdgeProposal(state, n);
    in.IsLeftEdge = closing ? !state.m_beginLeft : state.m_beginLeft;
    in.LengthUnit = RecordText(state.m_units.Units[eUNIT_LENGTH].Abbreviation);
    in.LengthFactor = state.m_units.Units[eUNIT_LENGTH].Factor;
    in.LeftEdgeType = state.m_wizard.LeftEdgeType;
    in.RightEdgeType = state.m_wizard.RightEdgeType;
    in.LeftEdgeCoeff = state.m_wizard.LeftEdgeCoeff;
    in.RightEdgeCoeff = state.m_wizard.RightEdgeCoeff;
    return in;
}

// The site's record and keys for an edge of an open measurement: the bank's edge type as the
// operator chose it (the starting bank at the starting edge, the other bank at the closing edge),
// and the edge's distance, depth, velocity correction and flow angle under its bank's names.
void WriteSiteEdge(MeasurementState& state, KeyWriter& keys, const EdgeInput& out, int32_t n, bool left, bool last) {
    S_WIZARD_DATA& site = state.m_wizard;
    // Stores one bank's choice in the edge's values, the site record and the Discharge keys
    // together, so that they agree when WriteDischargeEdge reads the record and the keys back.
    const auto storeType = [&](bool leftBank, EdgeValues& values) {
        values.type = leftBank ? out.leftType : out.rightType;
        values.coefficient = leftBank ? out.leftCoeff : out.rightCoeff;
        (leftBank ? site.LeftEdgeType : site.RightEdgeType) = values.type;
        (leftBank ? site.LeftEdgeCoeff : site.RightEdgeCoeff) = static_cast<float>(values.coefficient);
        keys.Text(keys::kDischarge, leftBank ? keys::kLeftEdgeSlopeCoeff : keys::kRightEdgeSlopeCoeff,
                  text::Format(u"%.02lf", values.coefficient));
        keys.Text(keys::kDischarge, leftBank ? keys::kRiverLeftEdgeType : keys::kRiverRightEdgeType,
                  text::Format(u"%d", values.type));
    };
    // The flag left means the starting bank at both ends, hence the negation for the closing edge:
    // beginning on the left, station 1 stores the left type and the last station the right one.
    if (n == 1) storeType(left, state.m_firstEdge);
    if (last) storeType(!left, state.m_lastEdge);
    if (n == 1) {
        site.IPOnLeftBank = left ? 1 : 0;
        keys.Yes(keys::kSiteConfiguration, keys::kIPOnLeftBank, left);
        keys.Three(keys::kSiteConfiguration, keys::kInitialPoint, state.m_initialPoint);
        (left ? site.LeftEdgeDistance : site.RightEdgeDistance) = state.m_currentDistance;
        const std::u16string bank = left ? u"Left" : u"Right";
        keys.Three(keys::kSiteConfiguration, bank + u"EdgeDistance", state.m_currentDistance);
        // EdgeMeasurement must have filled the depth and velocity correction of m_firstEdge before
        // this call. The dialog returns no flow angle, so that key gets what the state already
        // holds.
        keys.Three(keys::kSiteConfiguration, bank + u"EdgeDepth", state.m_firstEdge.depth);
        keys.Three(keys::kSiteConfiguration, bank + u"EdgeVelCor", state.m_firstEdge.velCorFactor);
        keys.Three(keys::kSiteConfiguration, bank + u"EdgeFlowAngle", state.m_firstEdge.flowAngle);
    }
    if (last) {
        // The closing edge lies on the other bank.
        (left ? site.RightDistance : site.LeftDistance) = state.m_prevDistance;
        (left ? site.RightEdgeDistance : site.LeftEdgeDistance) = state.m_currentDistance;
        const std::u16string bank = left ? u"Right" : u"Left";
        // The two distance keys differ: beginning on the left, RightDistance gets the previous
        // distance and RightEdgeDistance the edge just entered.
        keys.Three(keys::kSiteConfiguration, bank + u"Distance", state.m_prevDistance);
        keys.Three(keys::kSiteConfiguration, bank + u"EdgeDistance", state.m_currentDistance);
        keys.Three(keys::kSiteConfiguration, bank + u"EdgeDepth", state.m_lastEdge.depth);
        keys.Three(keys::kSiteConfiguration, bank + u"EdgeVelCor", state.m_lastEdge.velCorFactor);
        keys.Three(keys::kSiteConfiguration, bank + u"EdgeFlowAngle", state.m_lastEdge.flowAngle);
        keys.Text(keys::kSiteConfiguration, keys::kLastEdgeDone, u"YES");
    }
}

// The edge's type and coefficient for the section discharge behaviour: those of its bank; and
// which edge the vertical measures.
void WriteDischargeEdge(MeasurementState& state, KeyWriter& keys, int32_t n, bool left, bool last) {
    const S_WIZARD_DATA& site = state.m_wizard;
    // Copies the bank's own keys to the ones used for this edge and fills the edge's values from
    // the site record. In an open measurement WriteSiteEdge has just updated both sources.
    const auto useEdge = [&](bool leftBank, EdgeValues& values) {
        keys.Copy(keys::kDischarge, leftBank ? keys::kLeftEdgeSlopeCoeff : keys::kRightEdgeSlopeCoeff, keys::kUseEdgeCoeff);
        keys.Copy(keys::kDischarge, leftBank ? keys::kRiverLeftEdgeType : keys::kRiverRightEdgeType, keys::kUseEdgeShape);
        values.type = leftBank ? site.LeftEdgeType : site.RightEdgeType;
        values.coefficient = AsRecorded(leftBank ? site.LeftEdgeCoeff : site.RightEdgeCoeff, 2);
    };
    // Station 1 is tested first, so if it were also the last, just the first edge would be marked.
    // It clears the station table and velocity samples, which would otherwise carry over into the
    // new measurement.
    if (n == 1) {
        state.m_stationTable.clear();
        state.m_velocitySamples.clear();
        keys.Text(keys::kDischarge, keys::kFirstEdgeMeasurement, u"YES");
        useEdge(left, state.m_firstEdge);
    } else if (last) {
        keys.Text(keys::kDischarge, keys::kLastEdgeMeasurement, u"YES");
        useEdge(!left, state.m_lastEdge);
    } else {
        keys.Text(keys::kDischarge, keys::kEdgeMeasurement, u"NO");
    }
}

}  // namespace

EdgeOutcome EdgeMeasurement(MeasurementState& state, IPageCommand* owner, const void* sender, Handle32 window,
                            int closing, const FreeSpaceQuery& freeSpace) {
    IUnknown* document = nullptr;
    if (!owner || FAILED(owner->GetSetupXMLDoc(&document)) || !document) return EdgeOutcome{.answer = 1};
    ConfigXml config = ConfigXml::FromObject(document);
    // Both checks come before the station number moves, so a refusal here does not use up a
    // station.
    if (!CheckConfigurationLoaded(config, window)) return EdgeOutcome{};
    if (!CheckFreeSpace(state.m_dataFolder, config, window, freeSpace)) return EdgeOutcome{};

    // The number is still that of the previous station here; 0 means none has been taken, so the
    // total starts from zero.
    if (state.m_stationNumber == 0) state.m_accumulatedQ = 0.0f;
    if (!closing) ++state.m_stationNumber;
    const int32_t n = state.m_stationNumber;
    if (const auto type = config.Integer(keys::kSiteConfiguration, keys::kMeasurementType)) {
        state.m_measurementType = static_cast<uint32_t>(*type);
    }
    const float spacing = static_cast<float>(config.Number(keys::kSiteConfiguration, keys::kSpacingDistance).value_or(0.0));
    const bool open = state.m_measurementType == 0;
    auto& table = state.m_distanceTable;

    const EdgeDlgData in = EdgeDialogInput(state, config, n, closing, open, spacing);

    EdgeInput out;
    // Fitted over the page's window: the active window is none while no window has the focus.
    int result = ui::RunModal(
        window ? window : ui::kActiveWindow,
        [&](QWidget* parent) {
            auto dialog = std::make_unique<CEdgeDlg>(parent);
            static_cast<EdgeDlgData&>(*dialog) = in;
            return dialog;
        },
        [&](CEdgeDlg& dialog, int) {
            out = {dialog.IsLeftEdge, dialog.EdgeDistance, dialog.EdgeDepth, dialog.VelCorFactor, dialog.LeftEdgeType,
                   dialog.RightEdgeType, dialog.LeftEdgeCoeff, dialog.RightEdgeCoeff, dialog.RecalcPrevious};
        });

    const double factor = in.LengthFactor;
    if (result == 1) {
        state.m_recalc = out.recalc;
        // The new width is half the distance between entry n - 2 and the entered edge, in metres:
        // 10 and 13 give 1.5. If the operator declines, the previous station keeps its figures and
        // result 2 takes the same way out as a cancelled dialog.
        if (state.m_recalc && n >= 3) {
            const double width = std::fabs(Entry(table, n - 2) - out.distance / factor) / 2.0;
            if (!RecalcPreviousStation(state, *owner, sender, window, width, n)) result = 2;
        }
        state.m_recalc = 0;
    }
    if (result != 1) {
        EdgeOutcome refused{};
        if (n == 1) {
            refused.buttonCaption = u"Start";
            // Back to 0, so that the next attempt is station 1 again and clears the accumulated
            // discharge.
            state.m_stationNumber = 0;
        } else {
            refused.buttonCaption = u"Next Stn";
        }
        return refused;
    }

    owner->Execute(kResetTransect, 0, 0, 0, 0, sender);
    // A closing edge must not set the bank: both writers below derive the opposite bank from the
    // starting one.
    if (!closing) state.m_beginLeft = out.isLeftEdge ? 1 : 0;
    const bool left = state.m_beginLeft != 0;
    state.m_currentDistance = static_cast<float>(out.distance / factor);
    SetEntry(table, n - 1, state.m_currentDistance);

    // The starting edge begins a measurement: the document keeps nothing of the one before.
    const bool begun = n != 1 || BeginMeasurementDocument(config);
    KeyWriter keys(config);
    // The edge's values as the measurement file keeps them, so that its replay computes the same strip.
    EdgeValues& edge = n == 1 ? state.m_firstEdge : state.m_lastEdge;
    edge.distance = static_cast<float>(AsRecorded(state.m_currentDistance));
    edge.depth = AsRecorded(out.depth / factor);
    edge.velCorFactor = AsRecorded(out.velCorFactor);
    keys.Three(keys::kDischarge, keys::kEdgeDistance, state.m_currentDistance);
    // The same distance is the previous boundary for what follows a starting edge and the next
    // boundary for what comes before a closing edge.
    keys.Three(keys::kDischarge, n == 1 ? keys::kPrevSectionDistance : keys::kNextSectionDistance, state.m_currentDistance);

    S_WIZARD_DATA& site = state.m_wizard;
    const bool last = n == state.m_lastStationNumber;
    if (open) {
        WriteSiteEdge(state, keys, out, n, left, last);
        // Sent after WriteSiteEdge so that the record goes out with this edge's bank, type and
        // distances in it.
        owner->Broadcast(kWizardData, 4, PageData(&site), sender);
    }

    WriteDischargeEdge(state, keys, n, left, last);
    // A failed write is told once and does not undo the edge: the state already holds it, so the
    // answer is still 1.
    if (!keys.Written() || !begun) ReportNotWritten(u"The edge of water's settings", window);
    // The measurement writes its own file with the edge's settings (the station flow).
    return {1, std::nullopt, true};
}

}  // namespace velmora::pages::station
