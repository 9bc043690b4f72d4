/*
 * Works out the discharge of a river section measured station by station, from ensembles that
 * arrive live or from a replayed recording. "Initialize Control" loads the settings and the
 * station list and creates the discharge method; "ProcessEnsemble" then drains the new messages
 * under the lock, decodes them, places replayed ones in the station list, accumulates them and
 * publishes a result. Live ensembles are also published again with a station block added, which is
 * what a later replay reads back. Station geometry, flags and sums are members guarded by lock_,
 * so the handlers take the lock, and broadcasts go out after it is released.
 */
#include "discharge/behaviours/section_discharge.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "discharge/behaviours/discharge_result.h"
#include "discharge/common/discharge_common.h"
#include "framework/configxml/config_keys.h"
#include "framework/include/app_manager.h"
#include "framework/include/errors.h"
#include "framework/configxml/xml_helpers.h"
#include "platform/com/com_error.h"
#include "platform/text/text.h"
#include "platform/xml/document_object.h"

namespace velmora::discharge {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kNotGiven = -32768.0;  // a station entry's field that no key filled
// Stored in place of the width of a station marked "Not_Accepted". It is compared exactly, so it
// must stay a value that no real width takes.
constexpr double kRejectedWidth = -1.0;

::sSTATIONINFO EmptyEntry() {
    ::sSTATIONINFO e{};
    e.m_usID = 0;
    e.m_lEdge = 0;
    e.m_lEdgeShape = -32768;
    // The width starts as not given rather than 0, because recordedStation reads a width of
    // exactly 0 as a request to derive it from the neighbouring stations.
    e.m_dStationDistance = e.m_dSectionWidth = e.m_dEdgeCoefficient = e.m_dTransducerDepth = kNotGiven;
    e.m_dSectionFlowAngle = e.m_dMeanBottomDepth = e.m_dSpare1 = e.m_dSpare2 = kNotGiven;
    return e;
}

// A value of the measurement settings below a station element, as a number.
std::optional<std::u16string> StationText(const xml::Node& stations, std::u16string_view element,
                                          std::u16string_view key) {
    char16_t* value = nullptr;
    // An absent key gives nullopt and a present but empty one gives an empty string.
    // loadConfiguration relies on the difference: a missing validation key ends the station list.
    if (!config::GetXMLNodeValue(element, key, &value, stations)) return std::nullopt;
    com::TaskMem<char16_t> owned(value);
    return std::u16string(value ? value : u"");
}

// Whether the velocity marks a bad cell once truncated to an integer.
bool IsBadCell(double v) { return std::trunc(v) == -32768.0; }

}  // namespace

CSectionDischargeEx::CSectionDischargeEx() = default;

// Creates the codec and asks the same object for its second interface. A call that succeeds but
// leaves a pointer empty is turned into E_NOINTERFACE, because processMessage uses both pointers
// without testing them.
HRESULT CSectionDischargeEx::FinalConstruct() {
    HRESULT hr = com::CreateInstance(u"Dodar.ADCP_V1.2", &codec_);
    if (SUCCEEDED(hr) && codec_) hr = codec_.As<ICodec>(&icodec_);
    if (FAILED(hr) || !codec_ || !icodec_) {
        ReportError(framework::kErrCreateObject, FAILED(hr) ? hr : E_NOINTERFACE);
        return FAILED(hr) ? hr : E_NOINTERFACE;
    }
    return S_OK;
}

HRESULT CSectionDischargeEx::SendEvent(int iIntCount, IUnknown**, int* iIntData, BYTE* pData, SData*, ULONG ulFlags) {
    StoreArrayName(iIntCount, iIntData, pData, ulFlags);
    return S_OK;
}

HRESULT CSectionDischargeEx::GetPublicationList(int* piCount, LPWSTR* ppBuff) {
    std::lock_guard guard(lock_);
    // While either name is missing the call succeeds and leaves both outputs untouched, so the
    // caller has to initialise them. This test comes before the pointer check, so null outputs are
    // an error only once both names are known.
    if (publication_[0].empty() || publication_[1].empty()) return S_OK;
    if (!piCount || !ppBuff) return E_POINTER;
    // Both names travel in one tab-separated string, first the discharge results and then the raw
    // ensembles. It comes from the task allocator and passes to the caller, who frees it.
    LPWSTR copy = com::TaskAllocString(publication_[0] + u"\t" + publication_[1]);
    if (!copy) return E_OUTOFMEMORY;
    *ppBuff = copy;
    *piCount = 2;
    return S_OK;
}

std::optional<CMethodTable> CSectionDischargeEx::Methods() const {
    static constexpr SMethod kMethods[] = {
        {u"ProcessEnsemble", MethodHandler<&CSectionDischargeEx::onProcessEnsemble>},
        {u"Initialize Control", MethodHandler<&CSectionDischargeEx::onInitializeControl>},
        {u"ReCalcDischgWithNewWidth", MethodHandler<&CSectionDischargeEx::onReCalcDischgWithNewWidth>},
        {u"Change Compass", MethodHandler<&CSectionDischargeEx::onChangeCompass>},
        // The runtime manager configures the behaviour of a step whose component has a schema:
        // this one keeps no record (it reads its settings at "Initialize Control").
        {u"Configure", NothingToDo},
    };
    return kMethods;
}

// Runs in two phases: processEnsembles changes the state under the lock and lists what is to be
// announced, then the list is carried out unlocked. The sleep belongs to the second phase too, so
// other handlers are not held up by it.
HRESULT CSectionDischargeEx::onProcessEnsemble(const SMethodCall&) {
    std::vector<Action> actions;
    HRESULT processed = S_OK;
    {
        std::lock_guard guard(lock_);
        processed = processEnsembles(actions);
    }
    // A call that failed has taken only the messages before the failure: it answers the failure.
    if (FAILED(processed)) return processed;
    // Outside the lock: a control that answers a broadcast may call straight back.
    for (const Action& a : actions) {
        if (a.wait) {
            clock::Default().Sleep(kEdgeDeferralMs);
        } else {
            broadcast(a.event);
        }
    }
    return S_OK;
}

HRESULT CSectionDischargeEx::onInitializeControl(const SMethodCall& call) {
    std::lock_guard guard(lock_);
    if (store_) cursor_.Resynchronise(*store_, subscription_);
    loadConfiguration(reinterpret_cast<IUnknown*>(call.pData1));
    return S_OK;
}

HRESULT CSectionDischargeEx::onReCalcDischgWithNewWidth(const SMethodCall& call) {
    std::lock_guard guard(lock_);
    // A missing size pointer is accepted as a size not stated; a stated size must cover the 8
    // bytes of a double. When a condition fails the call still returns S_OK and leaves the output
    // buffer as it was.
    const bool sized = (!call.lSize1 || *call.lSize1 >= 8) && (!call.lSize2 || *call.lSize2 >= 8);
    if (method_ && call.pData1 && call.pData2 && sized) {
        double width;
        std::memcpy(&width, call.pData1, sizeof width);
        // The trial width is in place just long enough to compute one discharge, then the saved
        // width is put back. The lock is held throughout, so no ensemble is accumulated with the
        // trial width.
        method_->SetSavedWidth(method_->Width());
        method_->SetWidth(width);
        const double q = method_->StationDischarge();
        method_->SetWidth(method_->SavedWidth());
        std::memcpy(call.pData2, &q, sizeof q);
    }
    return S_OK;
}

HRESULT CSectionDischargeEx::onChangeCompass(const SMethodCall& call) {
    std::lock_guard guard(lock_);
    // The pointer itself is the switch: non-null turns the compass correction on and null turns it
    // off. What it points to is not read.
    compass_ = call.pData1 != nullptr;
    return S_OK;
}

// --- Configuration -----------------------------------------------------------------------------

void CSectionDischargeEx::resetStation(bool keepSettings) {
    lastNumber_ = previousNumber_ = 0;
    rejected_ = methodEnsembles_ = ensembles_ = goodBins_ = 0;
    firstNumber_ = 0;
    firstTimeTaken_ = false;
    firstTime_ = lastTime_ = SYSTEMTIME{};
    valid_.fill(0);
    widthInUse_ = area_ = discharge_ = meanDepth_ = shoreEast_ = shoreNorth_ = depthSum_ = 0.0;
    lastSpeed_ = meanVelocity_ = kBadValue;
    shore_.clear();
    // When a station begins within a recording, recordedStation has already set the flow angle and
    // edge values for it, so the reset must leave them alone. A new configuration clears them, and
    // a key absent from the document then leaves them at zero.
    if (!keepSettings) {
        flowAngle_ = 0.0f;
        edgeCoeff_ = 0.0;
        edgeShape_ = 0;
        begEdgeDistance_ = endEdgeDistance_ = 0.0;
    }
}

// The method is initialised with width_ as it stands now, so the width has to be settled before
// this call. An unknown selector leaves method_ empty; ensembles are still counted and published
// then, but no discharge is computed, which is why users of method_ test it first.
void CSectionDischargeEx::createMethod() {
    method_ = CreateSectionMethod(selector_);
    if (!method_) {
        ShowMessageBox(u"Unknown Discharge Method!!", u"Error");
        return;
    }
    if (!method_->IsInitialized()) {
        method_->Initialize(width_, powerCoeff_, static_cast<int16_t>(cutTop_), static_cast<int16_t>(cutSideLobe_));
    }
}

void CSectionDischargeEx::loadConfiguration(IUnknown* document) {
    resetStation(false);
    insertDetected_ = sectionInserted_ = false;
    stations_.clear();
    takeBegins_.clear();
    bool takesPlaced = true;
    stationIndex_ = 0;
    recordedBytes_ = 0;

    const SettingsReader settings(xml::DocumentOf(document));
    if (const auto& doc = settings.Document()) {
        xml::Node stations;
        if (config::GetXMLNodeByPath(keys::kStationsPath, 0, doc->DocumentNode(), &stations)) {
            // Stations are read as Meas_1, Meas_2 and so on until one has no validation key. A gap
            // in the numbering therefore ends the list: with Meas_1, Meas_2 and Meas_4 present,
            // two stations are loaded.
            for (int n = 1;; ++n) {
                const std::u16string element = text::Format(u"Meas_%d", n);
                const auto validation = StationText(stations, element, keys::kValidation);
                if (!validation) break;
                ::sSTATIONINFO e = EmptyEntry();
                const auto number = [&](std::u16string_view key) -> std::optional<double> {
                    const auto t = StationText(stations, element, key);
                    if (!t) return std::nullopt;
                    return text::ToDouble(*t);
                };
                if (auto v = number(keys::kDistanceFromIP)) e.m_dStationDistance = *v;
                if (auto v = number(keys::kMeanDistance)) e.m_dSectionWidth = *v;
                if (auto v = number(keys::kStationTransducerDepth)) e.m_dTransducerDepth = *v;
                if (auto v = number(keys::kManInputDepth)) e.m_dMeanBottomDepth = *v;
                // Degrees become radians here, since accumulate passes the angle straight to cos.
                // An entry of 90 is stored as about 1.571.
                if (auto v = number(keys::kSectFlowAngleOfStation)) e.m_dSectionFlowAngle = *v * kPi / 180.0;
                // Has to follow the reading of the mean distance, because it overwrites that width
                // with the rejection mark.
                if (*validation == u"Not_Accepted") e.m_dSectionWidth = kRejectedWidth;
                const auto begin = number(keys::kBeginFilePtr);
                // A file offset: whole bytes, within what a double holds exactly.
                takesPlaced = takesPlaced && begin && *begin >= 0.0 && *begin <= 0x1p53 &&
                              (takeBegins_.empty() || *begin >= static_cast<double>(takeBegins_.back()));
                // takesPlaced stays false after the first offset that is missing, out of range or
                // smaller than its predecessor, and the whole list is then dropped further down.
                // Equal offsets are allowed: they stand for a take that left no bytes in the
                // recording.
                if (takesPlaced) takeBegins_.push_back(static_cast<uint64_t>(*begin));
                if (e.m_dSectionWidth != kRejectedWidth &&
                    StationText(stations, element, keys::kSectionInserted).value_or(u"") == u"YES") {
                    sectionInserted_ = true;
                }
                stations_.push_back(e);
            }
            if (auto inserted = settings.Number(keys::kDischarge, keys::kStnInsertDetected); inserted && *inserted > 0) {
                ::sSTATIONINFO e = EmptyEntry();
                e.m_dStationDistance = *inserted;
                // The inserted station carries only its distance and is appended at the end,
                // whatever its place across the river. The sort further down moves it between its
                // neighbours.
                stations_.push_back(e);
                insertDetected_ = true;
            }
        }

        // A key missing from the document leaves the member as it was, so values from an earlier
        // configuration or the defaults stay in force, apart from those cleared by resetStation
        // above.
        if (auto v = settings.Number(keys::kOffsets, keys::kTransducerDepth)) transducerDepth_ = static_cast<float>(*v);
        if (auto v = settings.Number(keys::kOffsets, keys::kMagneticVariation)) magneticVariation_ = static_cast<float>(*v);
        if (auto v = settings.Integer(keys::kDischarge, keys::kTopDischargeEstimate)) selector_ = (*v == 3 || *v == 2) ? *v : 0;
        if (auto v = settings.Number(keys::kDischarge, keys::kPowerCurveCoef)) powerCoeff_ = *v;
        if (auto v = settings.Yes(keys::kDischarge, keys::kEdgeMeasurement)) edge_ = *v;
        if (auto v = settings.Integer(keys::kDischarge, keys::kShorePingsAvg)) shorePings_ = *v;
        if (auto v = settings.Number(keys::kSiteConfiguration, keys::kSectFlowAngle)) flowAngle_ = static_cast<float>(*v * kPi / 180.0);
        if (auto v = settings.Number(keys::kDischarge, keys::kPrevSectionDistance)) previousDistance_ = *v;
        if (auto v = settings.Number(keys::kDischarge, keys::kNextSectionDistance)) nextDistance_ = *v;
        if (auto v = settings.Number(keys::kDischarge, keys::kSectionDistance)) distance_ = *v;
        if (auto v = settings.Integer(keys::kDischarge, keys::kCutTopBins)) cutTop_ = *v;
        if (auto v = settings.Integer(keys::kDischarge, keys::kCutBinsAboveSidelobe)) cutSideLobe_ = *v;
        if (auto v = settings.Yes(keys::kEdgeEstimates, keys::kBeginLeftBank)) begLeft_ = *v;
        if (auto v = settings.Number(keys::kDischarge, keys::kRightEdgeSlopeCoeff)) rightCoeff_ = *v;
        if (auto v = settings.Integer(keys::kDischarge, keys::kRiverRightEdgeType)) rightType_ = *v;
        if (auto v = settings.Number(keys::kDischarge, keys::kLeftEdgeSlopeCoeff)) leftCoeff_ = *v;
        if (auto v = settings.Integer(keys::kDischarge, keys::kRiverLeftEdgeType)) leftType_ = *v;
        if (auto v = settings.Number(keys::kDischarge, keys::kUseEdgeCoeff)) edgeCoeff_ = *v;
        if (auto v = settings.Integer(keys::kDischarge, keys::kUseEdgeShape)) edgeShape_ = *v;
    }
    const double left = settings.Number(keys::kSiteConfiguration, keys::kLeftEdgeDistance).value_or(0.0);
    const double right = settings.Number(keys::kSiteConfiguration, keys::kRightEdgeDistance).value_or(0.0);
    // Turns left and right into the order of travel. With the left edge at 0, the right edge at 40
    // and a start on the right bank, the beginning edge is 40 and the ending edge 0, which also
    // makes the sort below run in descending order.
    begEdgeDistance_ = begLeft_ ? left : right;
    endEdgeDistance_ = begLeft_ ? right : left;

    // Counts that would reach outside the cells or empty the shore list are refused: reported, and
    // taken as the nearest usable value.
    if (cutTop_ < 0 || cutSideLobe_ < 0 || shorePings_ < 1) {
        ReportError(framework::kErrInitializeControl, E_INVALIDARG);
        cutTop_ = std::max(cutTop_, 0);
        cutSideLobe_ = std::max(cutSideLobe_, 0);
        shorePings_ = std::max(shorePings_, 1);
    }

    // takeBegins_ and stations_ are parallel lists, entry i of one belonging to entry i of the
    // other. An appended or re-sorted station breaks that pairing, so the offsets are discarded
    // and takes are then told apart by ensemble numbers alone.
    if (!takesPlaced || insertDetected_ || sectionInserted_) takeBegins_.clear();
    if (insertDetected_ || sectionInserted_) {
        const bool ascending = begEdgeDistance_ < endEdgeDistance_;
        // The stable sort keeps stations at the same distance in the order of the document.
        std::stable_sort(stations_.begin(), stations_.end(), [ascending](const ::sSTATIONINFO& a, const ::sSTATIONINFO& b) {
            return ascending ? a.m_dStationDistance < b.m_dStationDistance : a.m_dStationDistance > b.m_dStationDistance;
        });
    }

    freshConfiguration_ = true;
    // The section reaches halfway to the neighbour on either side. With the previous station at
    // 10, this one at 14 and the next at 20, the width is 2 + 3 = 5. It must be known before
    // createMethod passes it on.
    width_ = std::fabs(previousDistance_ - distance_) / 2.0 + std::fabs(nextDistance_ - distance_) / 2.0;
    edgeDeferred_ = stationIsEdge_ = newStationPending_ = published_ = false;
    createMethod();
}

// --- Processing --------------------------------------------------------------------------------

HRESULT CSectionDischargeEx::processEnsembles(std::vector<Action>& actions) {
    if (!store_ || !cursor_.HasNew(*store_, subscription_)) return S_OK;
    try {
        const auto drain = cursor_.DrainNew(*store_, subscription_, [this](const CMessage& m) { processMessage(m); });
        ReportMissed(drain.dropped);
    } catch (const com::ComError& e) {
        // The exception's own code: a thread's last error would be whatever came before.
        ShowMessageBox(text::Format(u"CSectionDischargeEx::ProcessEnsemble() = 0x%08X", static_cast<uint32_t>(e.Result())),
                       u"TAVO_GetExceptionCode()");
        ReportError(framework::kErrProcessEnsemble, e.Result());
        // The caller judges the outcome with FAILED, so an exception that carries a success code
        // is answered as E_FAIL rather than passing for a completed call.
        return FAILED(e.Result()) ? e.Result() : E_FAIL;
    } catch (...) {
        ShowMessageBox(u"CSectionDischargeEx::ProcessEnsemble(): an exception without a result code", u"Exception");
        ReportCurrentException(framework::kErrProcessEnsemble);
        return E_FAIL;
    }

    // Events are queued only when the last decoded ensemble carried a station block, as in a
    // replay; live ensembles end here. Several results drained in one call share a single update
    // event, because published_ is just a flag.
    if (!lastHadBlock_) return S_OK;
    if (published_) {
        published_ = false;
        actions.push_back({false, BROADCAST_SECTION_UPDATED});
    }
    // An edge station takes two calls: the first queues only the wait, the next one that finds new
    // data sends the edge event. The station event waits behind both. If no other station arrives
    // meanwhile, the calls yield wait, edge event, station event. accumulate reads the same two
    // flags to choose an edge width, so their timing affects results as well.
    if (stationIsEdge_ && !edgeDeferred_) {
        edgeDeferred_ = true;
        actions.push_back({true, 0});
    } else if (stationIsEdge_) {
        edgeDeferred_ = false;
        stationIsEdge_ = false;
        actions.push_back({false, BROADCAST_SECTION_EDGE});
    } else if (newStationPending_) {
        newStationPending_ = false;
        actions.push_back({false, BROADCAST_SECTION_STATION});
    }
    return S_OK;
}

void CSectionDischargeEx::processMessage(const CMessage& message) {
    // Where the ensemble lies in a recording being replayed: after the bytes of the ones before it.
    const uint64_t at = recordedBytes_;
    const HRESULT set = icodec_->SetData(message.m_ulSize, message.m_pData);
    const bool damaged = set == CODEC_S_CHECKSUM_ERROR || set == CODEC_S_MISSING_ENSEMBLE;
    // Counted before the failure test, so that a message the codec refuses still moves the
    // position on. A damaged message is counted below instead, by its raw bytes without the status
    // header in front of them.
    if (!damaged) recordedBytes_ += message.m_ulSize;
    if (FAILED(set)) {
        ReportError(framework::kErrCodecCall, set);  // the codec refused the message
        return;
    }
    if (damaged) {
        // The damaged bytes go on to the recording as they came.
        if (message.m_pData && message.m_ulSize >= sizeof(sENSEMBLESTATUS)) {
            sENSEMBLESTATUS status;
            std::memcpy(&status, message.m_pData, sizeof status);
            // The size stated in the header is capped by what the message holds: if it claims 900
            // bytes and 600 follow, 600 are taken. The test above guarantees that the subtraction
            // does not wrap.
            const size_t raw = std::min<size_t>(status.ulRawDataSize, message.m_ulSize - sizeof status);
            recordedBytes_ += raw;
            if (raw > 0) Publish(publication_[1], message.m_pData + sizeof status, raw, 0, Unknown());
        }
        return;
    }

    EnsembleRecords r;
    const HRESULT fetched = FetchRecords(*codec_.Get(), r);
    if (FAILED(fetched)) {
        ReportError(framework::kErrCodecCall, fetched);
        return;
    }
    double btEast = r.bottomTrack.m_dBoatVelocity1;
    double btNorth = r.bottomTrack.m_dBoatVelocity2;
    if (compass_) TurnByCompass(r, magneticVariation_, btEast, btNorth);
    const SYSTEMTIME time = EnsembleTime(r.clock);

    ::sSTATIONINFO block{};
    bool full = false;
    const bool haveBlock = readStationBlock(block, full);
    lastHadBlock_ = haveBlock;
    // Both depths start from the settings and the bottom track. recordedStation receives them by
    // reference and replaces those for which the station list has a value.
    double transducerDepth = transducerDepth_;
    double bottomDepth = r.bottomTrack.m_dMeanRange;
    const RecordedStep step = haveBlock ? recordedStation(r.number, at, block, full, transducerDepth, bottomDepth)
                                        : RecordedStep{};

    // A new station begins: at ensemble 1, and in a recording where a take begins and at its first
    // station whatever number it starts with (the instrument's first ping of a station can miss the
    // recording): its section is the width the station list gives it, not the width of the
    // configuration's last station.
    if (r.number == 1 || step.take || step.first) {
        // Comes after recordedStation, which has already chosen the new station's width, flow
        // angle and edge. The reset keeps them and clears the sums, and the new method then starts
        // with the right width.
        resetStation(true);
        createMethod();
        // The ensemble that begins the take is the first of it: the next take begins at a number
        // that does not rise above it, also when this take holds no other.
        if (haveBlock) lastNumber_ = r.number;
    }

    const double cellSize = r.deployment.m_ulCellLength / 100.0;
    const double beamFactor = std::cos(r.config.m_usBeamAngle * (4.0 * std::atan(1.0) / 180.0));
    // The shortest beam range is projected onto the vertical and reduced by half of pulse length
    // plus lag. With a transducer depth of 0.25, a range of 10, a beam angle of 20 degrees, a
    // pulse of 50 and a lag of 10, the result is 0.25 + 9.397 - 0.3 = 9.347. accumulate uses cells
    // that end above this depth.
    const double riverDepth = transducerDepth_ + ShortestRange(r.bottomTrack) * beamFactor -
                              (r.deployment.m_ulXmitPulseLength / 100.0 + r.deployment.m_ulXmitLag / 100.0) / 2.0;
    // A mean range of 0 keeps the depth at 0 even when the station list supplies a bottom depth,
    // and accumulate rejects the ensemble for it.
    const double depthUsed = r.bottomTrack.m_dMeanRange == 0.0 ? 0.0 : transducerDepth + bottomDepth;

    std::array<double, kMaxCells> depths{}, east{}, north{};
    const bool fits = r.cells < kMaxCells;
    if (fits) {
        for (size_t i = 0; i < r.cells; ++i) {
            // This is the depth of the cell's centre, and accumulate adds half a cell to reach its
            // lower edge. With a transducer depth of 0.25, a first cell at 100 and cells of 0.5,
            // index 2 lies at 0.25 + 1.0 + 1.0 = 2.25.
            depths[i] = transducerDepth_ + r.deployment.m_usDistCell1 / 100.0 + static_cast<double>(i) * cellSize;
            // A bad velocity arrives scaled, as -32.768. Left so, it would truncate to -32, pass
            // IsBadCell and be averaged as a real velocity.
            east[i] = static_cast<int32_t>(r.east[i] * 1000.0) == -32768 ? kBadValue : r.east[i];
            north[i] = static_cast<int32_t>(r.north[i] * 1000.0) == -32768 ? kBadValue : r.north[i];
        }
    } else {
        // Too many cells to hold: the ensemble is not accumulated (rejected below), and said so.
        ReportError(framework::kErrProcessEnsemble, E_INVALIDARG);
    }
    if (firstNumber_ == 0 || r.number < firstNumber_) firstNumber_ = r.number;
    const bool accepted = accumulate(time, fits ? r.cells : 0, depthUsed, btEast, btNorth, riverDepth, cellSize,
                                     fits ? depths.data() : nullptr, east.data(), north.data());
    // A rejected ensemble does not reach the choice of width in accumulate, so the published width
    // falls back to that of the section.
    if (!accepted) widthInUse_ = width_;

    publishResult(r, accepted);
    // A live ensemble is recorded with the station's block.
    if (!haveBlock) recordWithStationBlock(r);
}

bool CSectionDischargeEx::readStationBlock(::sSTATIONINFO& block, bool& full) {
    bool haveBlock = false;
    uint32_t size = 0;
    uint8_t* data = nullptr;
    // The full block is tried first, then the short one. The short block fills just the front of
    // the structure, whose remainder keeps the caller's zeros, and full stays false so that
    // recordedStation does not take the flow angle from it.
    if (SUCCEEDED(codec_->GetDataPerIndex(0, &size, &data, 2)) && data && size >= sizeof(::sSTATIONINFO)) {
        std::memcpy(&block, data, sizeof block);
        haveBlock = full = true;
    }
    CoTaskMemFree(data);
    // Cleared after the free, so that the final CoTaskMemFree cannot release the first buffer
    // again when the second request is skipped or leaves the pointer alone.
    data = nullptr;
    size = 0;
    if (!haveBlock && SUCCEEDED(codec_->GetDataPerIndex(0, &size, &data, 1)) && data &&
        size >= sizeof(::sSTATIONINFOSHORT)) {
        std::memcpy(&block, data, sizeof(::sSTATIONINFOSHORT));
        haveBlock = true;
    }
    CoTaskMemFree(data);
    return haveBlock;
}

void CSectionDischargeEx::publishResult(const EnsembleRecords& r, bool accepted) {
    S_DISCHARGE_RESULT result{};
    result.m_ulEnsembleNumber = r.number;
    result.m_dDepth = meanDepth_;
    result.m_dEnsembleQ = discharge_;
    result.m_dDistanceStep = distance_;
    result.m_dDistance = distance_;
    result.m_dMeanWaterSpeed = accepted ? lastSpeed_ : kBadValue;
    result.m_dMeanRiverVel = meanVelocity_;
    result.m_dMidQ = discharge_;
    result.m_dArea = area_;
    // The record's field carries the flow angle in radians here, and m_dBoatStepEast below carries
    // the spread of the flow direction. Readers of a section result must not take either for boat
    // movement.
    result.m_dBoatSpeed = flowAngle_;
    result.m_sGoodBins = static_cast<int16_t>(goodBins_);
    result.m_sLastValidBin = lastGoodBin_;
    result.m_sCells = static_cast<int16_t>(r.cells);
    result.m_dBoatStepEast = method_ ? method_->FlowDirectionSpread() : 0.0;
    result.m_ulEnsembles = ensembles_;
    // Ensembles of the station that never reached it (lost on the line, or inside the program), as
    // the moving-boat discharge counts them: the numbers missing since its first.
    const int64_t lost = (static_cast<int64_t>(r.number) - firstNumber_ + 1) - static_cast<int64_t>(ensembles_);
    // With 5 as the lowest number seen, 12 as the current one and 6 ensembles accumulated, 8 - 6 =
    // 2 are lost. Repeated numbers can make the difference negative; the signed arithmetic lets
    // that show as 0 instead of wrapping.
    result.m_ulLostEnsembles = firstNumber_ != 0 && lost > 0 ? static_cast<uint32_t>(lost) : 0;
    result.m_ulBadEnsembles = rejected_;
    result.m_dWidth = widthInUse_;
    result.m_dTotalTime = TimeOfDayDifference(firstTime_, lastTime_);
    result.m_stBegTime = firstTime_;
    result.m_stEndTime = lastTime_;
    result.m_usMissedEnsembles = MissedEnsemblesField(cursor_.Missed());
    Publish(publication_[0], &result, sizeof result, clock::Default().TickCount(), Unknown());
    published_ = true;
}

void CSectionDischargeEx::recordWithStationBlock(const EnsembleRecords& r) {
    ::sSTATIONINFO mark{};
    mark.m_lEdge = edge_ ? 1 : 0;
    mark.m_lEdgeShape = edgeShape_;
    mark.m_dStationDistance = distance_;
    mark.m_dSectionWidth = width_;
    mark.m_dEdgeCoefficient = edgeCoeff_;
    mark.m_dTransducerDepth = transducerDepth_;
    mark.m_dSectionFlowAngle = flowAngle_;
    mark.m_dMeanBottomDepth = r.bottomTrack.m_dMeanRange;
    mark.m_dSpare1 = mark.m_dSpare2 = kBadValue;
    // The block is placed in the codec's current ensemble under the index readStationBlock tries
    // first, and the complete ensemble is then read back as raw bytes. This depends on the codec
    // still holding the message given to SetData.
    if (SUCCEEDED(codec_->SetDataPerIndex(0, sizeof mark, reinterpret_cast<uint8_t*>(&mark), 2))) {
        uint32_t size = 0;
        uint8_t* raw = nullptr;
        const HRESULT hr = icodec_->GetData(&size, &raw, eRawEnsemble);
        com::TaskMem<uint8_t> owned(raw);
        if (SUCCEEDED(hr) && raw && size > 0) Publish(publication_[1], raw, size, 0, Unknown());
    }
}

std::optional<int32_t> CSectionDischargeEx::entryAt(uint64_t at) const {
    if (takeBegins_.empty() || at < takeBegins_.front()) return std::nullopt;
    // Finds the last take that begins at or before the position. With begins at 0, 5000, 5000 and
    // 9000, position 4999 gives entry 0 and position 5000 gives entry 2, passing over the empty
    // take between them.
    const auto after = std::upper_bound(takeBegins_.begin(), takeBegins_.end(), at);
    return static_cast<int32_t>(after - takeBegins_.begin()) - 1;
}

CSectionDischargeEx::RecordedStep CSectionDischargeEx::recordedStation(uint32_t number, uint64_t at,
                                                                       const ::sSTATIONINFO& block, bool full,
                                                                       double& transducerDepth, double& bottomDepth) {
    const int32_t E = block.m_lEdge;
    double D = block.m_dStationDistance;
    double W = block.m_dSectionWidth;
    double A = full ? block.m_dSectionFlowAngle : 0.0;
    double W2 = W;

    previousNumber_ = lastNumber_;
    lastNumber_ = number;
    RecordedStep step;
    // A number of 1 starts another take, except right after configuration, when stationIndex_
    // already points at the first entry and counting up would skip it.
    step.take = (number == 1 && !freshConfiguration_) || TakeStartsAgain(number, previousNumber_);
    if (step.take) ++stationIndex_;
    // The list says where each take began in the recording. A take cut after its first recorded
    // ensemble and a retake whose first pings missed the recording number on upwards (1, then 3,
    // 4...); their place in the file still parts them, and a take that left no ensemble is passed.
    if (const auto listed = entryAt(at); listed && *listed > stationIndex_) {
        // The offset can only move the index forward, so it adds to what the numbers show and does
        // not undo it. If the numbers give entry 2 and the file position entry 4, entries 2 and 3
        // are passed.
        stationIndex_ = *listed;
        step.take = true;
    }

    bool rejected = false;
    const int32_t m = static_cast<int32_t>(stations_.size());
    const ::sSTATIONINFO* e = nullptr;
    if (m > 0) {
        // A recording with more takes than the list has entries stays on the last entry instead of
        // reading beyond it.
        stationIndex_ = std::clamp(stationIndex_, 0, m - 1);
        e = &stations_[static_cast<size_t>(stationIndex_)];
        if (e->m_dStationDistance != kNotGiven && e->m_dStationDistance != D) D = e->m_dStationDistance;
        if (e->m_dSectionWidth == 0.0) {
            const ::sSTATIONINFO& f = stations_[static_cast<size_t>(std::min(stationIndex_ + 1, m - 1))];
            W = std::fabs(previousDistance_ - e->m_dStationDistance) / 2.0 +
                std::fabs(f.m_dStationDistance - e->m_dStationDistance) / 2.0;
        }
        if (e->m_dTransducerDepth != kNotGiven) transducerDepth = e->m_dTransducerDepth;
        if (e->m_dMeanBottomDepth != kNotGiven) bottomDepth = e->m_dMeanBottomDepth;
        if (e->m_dSectionFlowAngle != kNotGiven) A = e->m_dSectionFlowAngle;
        if (e->m_dSectionWidth == kRejectedWidth) rejected = true;
    }
    // freshConfiguration_ is still set at this point, so after a rejected opening station the next
    // accepted one is treated as the first. The take flag is returned all the same, and the sums
    // are reset.
    if (rejected) return step;  // a rejected station changes nothing of the sequence

    bool found = false;
    for (int32_t j = stationIndex_ + 1; j < m; ++j) {
        const ::sSTATIONINFO& g = stations_[static_cast<size_t>(j)];
        if (g.m_dSectionWidth == kRejectedWidth) continue;
        // Rejected stations are passed over, so their share of the river goes to the neighbours.
        // For a first station with the bank at 0 and the next station at 6 the width is 3; for a
        // later one at 6, between stations at 2 and 12, it is 2 + 3 = 5.
        W2 = (stationIndex_ == 0 || freshConfiguration_)
                 ? std::fabs(begEdgeDistance_ - g.m_dStationDistance) / 2.0
                 : std::fabs(previousDistance_ - e->m_dStationDistance) / 2.0 +
                       std::fabs(g.m_dStationDistance - e->m_dStationDistance) / 2.0;
        found = true;
        break;
    }
    if (!found) {
        W2 = insertDetected_ ? std::fabs(nextDistance_ - previousDistance_) / 2.0
                             : std::fabs(endEdgeDistance_ - previousDistance_) / 2.0;
    }

    flowAngle_ = static_cast<float>(A);
    distance_ = D;
    double P = -1.0;
    // W2 is computed for each accepted ensemble but taken only when the distance changes or the
    // configuration is new. From the second ensemble of a station on, previousDistance_ is the
    // station's own distance, and a width built on it would be wrong.
    if (!freshConfiguration_ && D != previousDistance_) {
        P = previousDistance_;
        width_ = W2;
        previousDistance_ = D;
        stationIsEdge_ = E != 0;
        newStationPending_ = true;
    }
    step.first = freshConfiguration_;
    if (freshConfiguration_) {
        freshConfiguration_ = false;
        width_ = W2;
        previousDistance_ = D;
        // From here on the member holds a width, no longer the position of the bank: a bank at 0,
        // a station at 2 and W of 3 give 2.5. W2 above needs the position, so this has to come
        // after it.
        begEdgeDistance_ = ((D - begEdgeDistance_) + W) / 2.0;
    }
    edge_ = E != 0;
    // The bank is the starting one for an ordinary station and the opposite one for an edge
    // station. With a start on the left, an edge station takes the right bank's coefficient and
    // shape.
    const bool useLeft = begLeft_ ? !edge_ : edge_;
    edgeCoeff_ = useLeft ? leftCoeff_ : rightCoeff_;
    edgeShape_ = useLeft ? leftType_ : rightType_;
    // P is above 0 only on the ensemble that changes the station, so the remaining distance is
    // turned into a width once and not halved again with each ensemble. An end at 20 and a
    // previous station at 12 give 4.
    if (edge_ && P > 0) endEdgeDistance_ = std::fabs(endEdgeDistance_ - P) / 2.0;
    return step;
}

bool CSectionDischargeEx::accumulate(const SYSTEMTIME& time, uint32_t cells, double depthUsed, double boatEast, double boatNorth,
                                     double riverDepth, double cellSize, const double* depths, const double* east,
                                     const double* north) {
    goodBins_ = 0;
    if (method_) method_->ResetEnsembleRange();
    std::fill_n(valid_.begin(), std::min<size_t>(cells, valid_.size()), 0);
    if (!firstTimeTaken_) {
        firstTimeTaken_ = true;
        firstTime_ = time;
    }
    lastTime_ = time;
    // Counted before the tests below, so rejected ensembles are part of the total and of the time
    // span. The lost count in publishResult depends on this; otherwise a rejected ensemble would
    // look like a missing one.
    ++ensembles_;

    const auto reject = [this] {
        ++rejected_;
        return false;
    };
    if (depthUsed == 0.0 || boatEast == kBadValue || boatNorth == kBadValue) return reject();
    if (!depths || cells == 0 || riverDepth == 0.0 || riverDepth > depthUsed) return reject();
    if (!(depths[0] + cellSize / 2.0 < riverDepth)) return reject();
    if (!east || !north || static_cast<int64_t>(cells) - 1 < cutTop_) return reject();

    int32_t last = static_cast<int32_t>(cells) - 1;
    // Searches upwards from the deepest cell for one whose lower edge is above riverDepth. With
    // centres at 1.25, 1.75 and so on, cells of 0.5 and a river depth of 4.0, index 4 is chosen,
    // as 3.25 + 0.25 is 3.5; cutting one cell leaves index 3 as the last.
    for (int32_t i = static_cast<int32_t>(cells) - 1; i >= cutTop_; --i) {
        if (depths[i] + cellSize / 2.0 < riverDepth) {
            last = i;
            break;
        }
    }
    last -= cutSideLobe_;
    if (last < cutTop_) return reject();

    std::vector<S_BIN_SAMPLE> samples;
    samples.reserve(static_cast<size_t>(last - cutTop_ + 1));
    double sumEast = 0.0, sumNorth = 0.0;
    for (int32_t i = cutTop_; i <= last; ++i) {
        const bool good = !IsBadCell(east[i]) && !IsBadCell(north[i]);
        if (good) {
            valid_[static_cast<size_t>(i)] = 1;
            ++goodBins_;
            lastGoodBin_ = static_cast<int16_t>(i);
            sumEast += east[i];
            sumNorth += north[i];
        }
        // Bad cells are handed on too, flagged 0, so the method receives the whole range from
        // cutTop_ to last, with its gaps at their true depths.
        samples.push_back({east[i], north[i], depths[i], static_cast<uint8_t>(good ? 1 : 0), 0});
    }
    if (goodBins_ == 0) return reject();
    const double meanEast = sumEast / goodBins_, meanNorth = sumNorth / goodBins_;
    lastSpeed_ = std::sqrt(meanEast * meanEast + meanNorth * meanNorth);
    // Must run before the method is asked, because it sets the mean depth and the averaged
    // velocity that the fallback below uses.
    updateShoreAverage(meanEast, meanNorth, depthUsed);

    if (method_) {
        ++methodEnsembles_;
        if (!method_->AddEnsemble(cellSize, riverDepth, depthUsed, samples)) {
            // When the method does not take the ensemble, discharge is estimated as area times the
            // averaged speed. Mean components of 0.3 and 0.4, a depth of 2 and a width of 3 give a
            // speed of 0.5, an area of 6 and a discharge of 3.
            meanVelocity_ = std::sqrt(shoreEast_ * shoreEast_ + shoreNorth_ * shoreNorth_);
            if (!edge_) {
                widthInUse_ = width_;
            } else if (!lastHadBlock_) {
                widthInUse_ = begLeft_ ? begEdgeDistance_ : endEdgeDistance_;
            } else {
                widthInUse_ = (!stationIsEdge_ && !edgeDeferred_) ? begEdgeDistance_ : endEdgeDistance_;
            }
            area_ = meanDepth_ * widthInUse_;
            discharge_ = area_ * meanVelocity_;
        } else {
            const double q = method_->StationDischarge();
            depthSum_ += depthUsed;
            meanDepth_ = depthSum_ / methodEnsembles_;
            discharge_ = edge_ ? edgeDischarge(q) : q;
            widthInUse_ = width_;
            area_ = meanDepth_ * width_;
            meanVelocity_ = method_->MeanVelocity();
        }
        const double c = std::cos(static_cast<double>(flowAngle_));
        // Both values were assigned afresh in either branch above, so the cosine is applied once
        // per ensemble and does not build up. At an angle of 60 degrees both are halved.
        discharge_ *= c;
        meanVelocity_ *= c;
    }
    return true;
}

// Keeps the newest shorePings_ samples: with 3 allowed and depths of 2, 3, 4 and 5, the mean is
// taken over the last three and is 4. loadConfiguration holds the limit at 1 or more. Components
// are averaged before any speed is formed, so opposing directions cancel out.
void CSectionDischargeEx::updateShoreAverage(double east, double north, double depth) {
    while (!shore_.empty() && shore_.size() >= static_cast<size_t>(shorePings_)) shore_.pop_front();
    shore_.push_back({east, north, depth});
    double e = 0.0, n = 0.0, d = 0.0;
    for (const auto& s : shore_) {
        e += s.east;
        n += s.north;
        d += s.depth;
    }
    const double count = static_cast<double>(shore_.size());
    shoreEast_ = e / count;
    shoreNorth_ = n / count;
    meanDepth_ = d / count;
}

double CSectionDischargeEx::edgeDischarge(double q) const {
    double factor;
    switch (edgeShape_) {
        case 0: factor = 1.0; break;
        case 1: factor = 0.35; break;
        case 2: factor = 0.91; break;
        default: factor = edgeCoeff_; break;
    }
    // Half of the discharge counts in full and the other half is weighted by the shape factor. For
    // shape 1 and a discharge of 10 this is 1.75 + 5 = 6.75; a factor of 1 leaves the discharge
    // unchanged.
    return q * factor / 2.0 + q / 2.0;
}

void CSectionDischargeEx::broadcast(ULONG event) {
    com::ComPtr<IAppManager> app;
    {
        // The lock covers only the reading of the member. QueryInterface gives this call its own
        // reference, so the manager stays alive after the lock is released and the broadcast runs
        // without it. A failure on the way drops the event silently.
        std::lock_guard guard(lock_);
        if (!m_piAppManager || FAILED(m_piAppManager->QueryInterface(IID_IAppManager, app.PutVoid())) || !app) return;
    }
    IUnknown* manager = nullptr;  // lent by the application manager, no reference of ours
    if (FAILED(app->GetManager(eUIManager, &manager)) || !manager) return;
    com::ComPtr<IBehavior> ui;
    if (FAILED(manager->QueryInterface(IID_IBehavior, ui.PutVoid())) || !ui) return;
    LONG size1 = 0, size2 = 0;
    // A writable array, because the method name is passed to Execute through a non-const pointer,
    // which a string literal does not convert to.
    char16_t method[] = u"Broadcast";
    ui->Execute(method, nullptr, &size1, nullptr, &size2, nullptr, 0, event);
}

}  // namespace velmora::discharge
