/*
 * Turns recorded ensemble messages into published discharge results. Execute takes the lock and
 * dispatches by method name; ProcessEnsemble drains the subscription, and each message is decoded
 * by the codec, fed to the engine by feedEngine and read back as running totals by publishResult.
 * Those totals are cumulative, so the class keeps the previous ones, the last ensemble's number
 * and time, and the engine's count of time breaks to work out what one ensemble changed. Loading a
 * configuration starts a new transect and clears that state together with the engine's.
 */
#include "discharge/behaviours/discharge2.h"

#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include "discharge/behaviours/discharge_result.h"
#include "framework/configxml/config_keys.h"
#include "framework/include/errors.h"
#include "platform/com/com_error.h"
#include "platform/text/text.h"
#include "platform/xml/document_object.h"

namespace velmora::discharge {

namespace {

constexpr double kPi = 3.14159265358979323846;  // 4 x atan(1)

// hh:mm:ss.cc of an ensemble's time.
std::u16string ClockText(const SYSTEMTIME& t) {
    // The division truncates, so 999 ms prints as .99 and never needs a third digit.
    return text::Format(u"%02d:%02d:%02d.%02d", int{t.wHour}, int{t.wMinute}, int{t.wSecond}, t.wMilliseconds / 10);
}

// The out-parameter type of a one-argument engine getter.
template <typename T>
struct Arg;
// Matches a pointer to a member function and exposes its parameter type. For a getter that takes
// double* this is double*, from which publishResult strips the pointer to declare its local. The
// primary template has no body, so a getter of another shape does not compile.
template <typename R, typename C, typename A>
struct Arg<R (C::*)(A)> {
    using type = A;
};

}  // namespace

// Both objects must exist before this succeeds, because the methods below use engine_ and codec_
// without a null check. A creation that answers success but leaves a null pointer is therefore
// turned into E_NOINTERFACE.
HRESULT CDischarge2::FinalConstruct() {
    HRESULT hr = com::CreateInstance(CLSID_DischargeProto, &engine_);
    if (SUCCEEDED(hr) && engine_) hr = com::CreateInstance(u"Dodar.ADCP_V1.2", &codec_);
    if (FAILED(hr) || !engine_ || !codec_) {
        ReportError(framework::kErrCreateObject, FAILED(hr) ? hr : E_NOINTERFACE);
        return FAILED(hr) ? hr : E_NOINTERFACE;
    }
    track_.Reset();
    return S_OK;
}

HRESULT CDischarge2::SendEvent(int iIntCount, IUnknown**, int* iIntData, BYTE* pData, SData*, ULONG ulFlags) {
    // One publication: code 22 names it whatever the count says.
    StoreArrayName(0, iIntData, pData, ulFlags);
    return S_OK;
}

// While no name is stored this answers S_OK and leaves both outputs untouched, so the caller
// should set its count to 0 beforehand. The copy is made before either output is written, so
// running out of memory changes neither.
HRESULT CDischarge2::GetPublicationList(int* piCount, LPWSTR* ppBuff) {
    std::lock_guard guard(lock_);
    if (publication_[0].empty()) return S_OK;
    if (!piCount || !ppBuff) return E_POINTER;
    LPWSTR copy = com::TaskAllocString(publication_[0]);
    if (!copy) return E_OUTOFMEMORY;
    *ppBuff = copy;
    *piCount = 1;
    return S_OK;
}

// Allocates the record with CoTaskMemAlloc and passes ownership to the caller, who releases it
// with CoTaskMemFree. The outputs are written only after the engine has answered and the
// allocation has succeeded. ppSchema may be null when no schema is wanted.
HRESULT CDischarge2::GetConfiguration(LONG* lSize, BYTE** pData, LPWSTR* ppSchema) {
    if (!lSize || !pData) return E_POINTER;
    std::lock_guard guard(lock_);
    DischargeProcessingParamsType params{};
    const HRESULT hr = engine_->GetDischargeProcessingParams(&params);
    if (FAILED(hr)) return hr;
    auto* copy = static_cast<BYTE*>(CoTaskMemAlloc(sizeof params));
    if (!copy) return E_OUTOFMEMORY;
    std::memcpy(copy, &params, sizeof params);
    *pData = copy;
    *lSize = sizeof params;
    if (ppSchema) GetMember(ppSchema, eSCHEMA);
    return S_OK;
}

std::optional<CMethodTable> CDischarge2::Methods() const {
    static constexpr SMethod kMethods[] = {
        {u"ProcessEnsemble", MethodHandler<&CDischarge2::onProcessEnsemble>},
        {u"Initialize Control", MethodHandler<&CDischarge2::onInitializeControl>},
        {u"Configure", MethodHandler<&CDischarge2::onConfigure>},
        {u"GetDischargeProcessingParams", MethodHandler<&CDischarge2::onGetDischargeProcessingParams>},
        {u"ResetDischarge", MethodHandler<&CDischarge2::onResetDischarge>},
        {u"SetEndDistance", MethodHandler<&CDischarge2::onSetEndDistance>},
        {u"Change Compass", MethodHandler<&CDischarge2::onChangeCompass>},
    };
    return kMethods;
}

HRESULT CDischarge2::Execute(LPWSTR pMethod, IUnknown* piCaller, LONG* lSize1, BYTE* pData1, LONG* lSize2, BYTE* pData2,
                             ULONG hMainWindow, ULONG ulFlags) {
    // A method that throws is reported and answers a failure, as every behaviour's does.
    return framework::GuardedMethod(framework::kErrExecute, [&] {
        // Held for the whole method, so the handlers and the helpers they call use the transect
        // state without locking it themselves.
        std::lock_guard guard(lock_);
        return CallMethod(pMethod, {piCaller, lSize1, pData1, lSize2, pData2, hMainWindow, ulFlags});
    });
}

HRESULT CDischarge2::onProcessEnsemble(const SMethodCall&) { return processEnsembles(); }

HRESULT CDischarge2::onInitializeControl(const SMethodCall& call) {
    // For this method pData1 carries the document's interface pointer, not bytes to copy.
    // Parameters the engine refuses are reported inside loadConfiguration, and the method still
    // answers S_OK.
    loadConfiguration(reinterpret_cast<IUnknown*>(call.pData1));
    return S_OK;
}

HRESULT CDischarge2::onConfigure(const SMethodCall& call) {
    // The record arrives as raw bytes; a buffer of another size is no record.
    if (!call.pData1 || (call.lSize1 && *call.lSize1 != static_cast<LONG>(sizeof(DischargeProcessingParamsType))))
        return E_INVALIDARG;
    DischargeProcessingParamsType params;
    std::memcpy(&params, call.pData1, sizeof params);
    return engine_->SetDischargeProcessingParams(params);
}

// Unlike GetConfiguration, this fills the caller's own buffer, which must have room for the whole
// record; lSize1 is only written, and only on success.
HRESULT CDischarge2::onGetDischargeProcessingParams(const SMethodCall& call) {
    if (!call.pData1 || !call.lSize1) return E_POINTER;
    DischargeProcessingParamsType params{};
    const HRESULT hr = engine_->GetDischargeProcessingParams(&params);
    if (SUCCEEDED(hr)) {
        std::memcpy(call.pData1, &params, sizeof params);
        *call.lSize1 = sizeof params;
    }
    return hr;
}

HRESULT CDischarge2::onResetDischarge(const SMethodCall&) {
    engine_->Reset();
    restartCounts();
    return S_OK;
}

HRESULT CDischarge2::onSetEndDistance(const SMethodCall& call) {
    if (!call.pData1) return E_POINTER;
    double distance;
    // Copied bytewise because a BYTE buffer promises no alignment for a double.
    std::memcpy(&distance, call.pData1, sizeof distance);
    return engine_->SetEndDistance(distance);
}

HRESULT CDischarge2::onChangeCompass(const SMethodCall& call) {
    // Only the pointer counts: any non-null pData1 turns the compass correction on and null turns
    // it off. The bytes are not read, and the change applies from the next message processed.
    compass_ = call.pData1 != nullptr;
    return S_OK;
}

HRESULT CDischarge2::processEnsembles() {
    // With no store or nothing new, nothing is decoded or published and the caller gets
    // kExecuteEndChain instead of S_OK.
    if (!store_ || !cursor_.HasNew(*store_, subscription_)) return kExecuteEndChain;
    try {
        // A message that processMessage rejects by returning does not stop the drain; only an
        // exception does, and then the dropped count is not reported by this call.
        const auto drain = cursor_.DrainNew(*store_, subscription_, [this](const CMessage& m) { processMessage(m); });
        ReportMissed(drain.dropped);
    } catch (const com::ComError& e) {
        // The messages after the one that failed wait for the next call; the caller hears of it.
        ReportError(framework::kErrProcessEnsemble, e.Result());
        // The exception may carry a success code, but the caller must still see a failure, so such
        // a code becomes E_FAIL.
        return FAILED(e.Result()) ? e.Result() : E_FAIL;
    } catch (...) {
        ReportCurrentException(framework::kErrProcessEnsemble);
        return E_FAIL;
    }
    return S_OK;
}

void CDischarge2::processMessage(const CMessage& message) {
    const HRESULT set = codec_->SetData(message.m_ulSize, message.m_pData);
    if (FAILED(set)) {
        ReportError(framework::kErrCodecCall, set);  // the codec refused the message
        return;
    }
    // These codes pass the FAILED test above, so they need their own check. The message is skipped
    // without a report, and neither the engine nor the ensemble count sees it.
    if (set == CODEC_S_CHECKSUM_ERROR || set == CODEC_S_MISSING_ENSEMBLE) return;

    EnsembleRecords r;
    const HRESULT fetched = FetchRecords(*codec_.Get(), r);
    if (FAILED(fetched)) {
        ReportError(framework::kErrCodecCall, fetched);
        return;
    }
    double btEast = r.bottomTrack.m_dBoatVelocity1;
    double btNorth = r.bottomTrack.m_dBoatVelocity2;
    // Must come before feedEngine and publishResult, so that the engine, the boat speed and the
    // track all work from the same turned velocities.
    if (compass_) TurnByCompass(r, magneticVariation_, btEast, btNorth);

    const FedEnsemble fed = feedEngine(r, btEast, btNorth);
    publishResult(message, r, fed, btEast, btNorth);
}

CDischarge2::FedEnsemble CDischarge2::feedEngine(const EnsembleRecords& r, double btEast, double btNorth) {
    const size_t cells = r.cells;
    const SYSTEMTIME t = EnsembleTime(r.clock);
    const double td = transducerDepth_;
    const double meanRange = r.bottomTrack.m_dMeanRange;
    const double beamAngle = r.config.m_usBeamAngle * kPi / 180.0;
    // For example, with td 0.5, shortest range 10, a 20 degree beam, pulse length 50 and lag 10,
    // this is 0.5 + 9.397 - (0.5 + 0.1) / 2 = 9.597.
    const double sideLobe = td + ShortestRange(r.bottomTrack) * std::cos(beamAngle) -
                            (r.deployment.m_ulXmitPulseLength / 100.0 + r.deployment.m_ulXmitLag / 100.0) / 2.0;
    // A mean range of 0 gives depth 0 rather than the bare transducer depth, which would look like
    // a real, very shallow river.
    const double riverDepth = meanRange != 0.0 ? td + meanRange : 0.0;
    const double binLength = r.deployment.m_ulCellLength / 100.0;
    // The arrays hold every cell, but the count passed to the engine is capped at 32767, the most
    // an int16_t can carry.
    std::vector<double> depths(cells), east(cells), north(cells);
    for (size_t i = 0; i < cells; ++i) {
        depths[i] = td + r.deployment.m_usDistCell1 / 100.0 + static_cast<double>(i) * binLength;
        // The bad marker is replaced before the boat's velocity is added; marker plus velocity
        // would no longer be recognisable and would count as a measurement.
        east[i] = r.east[i] == kBadVelocity ? kBadValue : r.east[i] + btEast;
        north[i] = r.north[i] == kBadVelocity ? kBadValue : r.north[i] + btNorth;
    }
    // The engine holds 256 bins: it counts a larger ensemble as bad and answers E_INVALIDARG,
    // which is reported here; the record is still published.
    const HRESULT processed = engine_->ProcessEnsemble(t, r.number, static_cast<int16_t>(std::min<size_t>(cells, 32767)),
                                                       riverDepth, btEast, btNorth, sideLobe, binLength,
                                                       depths.data(), east.data(), north.data());
    if (FAILED(processed)) ReportError(framework::kErrProcessEnsemble, processed);
    // Stays set until restartCounts: one step back, say from 900 to 105, spoils the number span
    // for the rest of the transect. A repeated number does not set it. The test needs lastNumber_
    // as the previous ensemble left it.
    if (ensemblesTaken_ > 0 && r.number < lastNumber_) numbersWentBack_ = true;
    uint32_t breaks = 0;
    engine_->GetTimeBreaks(&breaks);
    // The engine's count is cumulative, so only a rise marks this ensemble: going from 2 to 3 is a
    // break, staying at 3 is not.
    const bool timeBreak = breaks > timeBreaks_;
    timeBreaks_ = breaks;
    if (timeBreak && !std::exchange(timeBreakTold_, true)) {
        // Once a transect: a recording played in a loop breaks its time at every pass.
        ReportError(framework::kErrProcessEnsemble, 0,
                    text::Format(u"ensemble %u at %s follows ensemble %u at %s: a time step that goes back or jumps "
                                 u"far beyond the ping interval (the instrument's clock was reset, or a recording "
                                 u"plays again) is left out of the transect's time, distance and discharge",
                                 r.number, ClockText(t), lastNumber_, ClockText(lastTime_)));
    }
    // Updated only after the report above, which names the previous ensemble and its time.
    ++ensemblesTaken_;
    lastNumber_ = r.number;
    lastTime_ = t;
    return {t, riverDepth, timeBreak};
}

void CDischarge2::publishResult(const CMessage& message, const EnsembleRecords& r, const FedEnsemble& fed,
                                double btEast, double btNorth) {
    const SYSTEMTIME& t = fed.time;
    const double riverDepth = fed.riverDepth;
    const bool timeBreak = fed.timeBreak;
    // The record is packed: every value goes through a local, never a pointer into it.
    IDischargeProto* e = engine_.Get();
    // The local starts at zero and the getter's result code is not looked at, so a getter that
    // writes nothing yields 0 in the record.
    const auto get = [e](auto getter) {
        std::remove_pointer_t<typename Arg<decltype(getter)>::type> value{};
        (e->*getter)(&value);
        return value;
    };
    S_DISCHARGE_RESULT result{};
    result.m_ulEnsembleNumber = r.number;
    result.m_dDepth = riverDepth;
    result.m_dTotalQ = get(&IDischargeProto::GetTotalDischarge);
    result.m_dDistance = get(&IDischargeProto::GetDistanceTraveled);
    // The engine gives running totals, so one ensemble's share is the difference: 120.5 followed
    // by 123.0 gives 2.5. The previous values may be overwritten only after both subtractions.
    result.m_dEnsembleQ = result.m_dTotalQ - previousTotalQ_;
    result.m_dDistanceStep = result.m_dDistance - previousDistance_;
    previousTotalQ_ = result.m_dTotalQ;
    previousDistance_ = result.m_dDistance;
    result.m_dTopQ = get(&IDischargeProto::GetTotalTopQ);
    result.m_dBottomQ = get(&IDischargeProto::GetTotalBotQ);
    const bool begLeft = get(&IDischargeProto::GetBegLeft) != 0;
    const double begQ = get(&IDischargeProto::GetBegQ), endQ = get(&IDischargeProto::GetEndQ);
    // The engine knows the shores as beginning and end; if the transect did not begin at the left
    // one, the two discharges swap sides.
    result.m_dLeftQ = begLeft ? begQ : endQ;
    result.m_dRightQ = begLeft ? endQ : begQ;
    result.m_dMeanWaterSpeed = get(&IDischargeProto::GetMeanWaterSpeed);
    result.m_dMeanRiverVel = get(&IDischargeProto::GetMeanRiverVel);
    result.m_dMidQ = get(&IDischargeProto::GetTotalMidQ);
    result.m_dArea = get(&IDischargeProto::GetTotalArea);
    result.m_dBoatSpeed = btEast == kBadValue ? 0.0 : std::sqrt(btEast * btEast + btNorth * btNorth);
    result.m_sGoodBins = get(&IDischargeProto::GetGoodBins);
    result.m_sCellSize = static_cast<int16_t>(r.cellLengthCm);
    result.m_sBin1Top = static_cast<int16_t>(r.firstCellTopCm);
    result.m_sLastValidBin = get(&IDischargeProto::GetLastValidBin);
    result.m_sCells = static_cast<int16_t>(r.cells);
    // The span of ensemble numbers since the transect began; numbers that went back anywhere in the
    // transect (the instrument restarted, its counter rolled over, a recording played again) make the
    // span meaningless, and the ensembles taken count.
    const uint32_t begEnsemble = get(&IDischargeProto::GetBegEnsemble), endEnsemble = get(&IDischargeProto::GetEndEnsemble);
    // Both ends count, so numbers 10 to 25 give 16. The comparison also keeps the unsigned
    // subtraction from wrapping.
    result.m_ulEnsembles =
        !numbersWentBack_ && endEnsemble >= begEnsemble ? endEnsemble - begEnsemble + 1 : ensemblesTaken_;
    result.m_ulLostEnsembles = get(&IDischargeProto::GetLostEnsembles);
    result.m_ulBadEnsembles = get(&IDischargeProto::GetBadEnsembles);
    result.m_usMissedEnsembles = MissedEnsemblesField(cursor_.Missed());
    // Full counters: the 16-bit ones wrap after 32767 bins.
    uint32_t totalBins = 0, totalGoodBins = 0;
    engine_->GetTotalBinCounts(&totalBins, &totalGoodBins);
    result.m_sPercentGood = PercentGood(totalBins, totalGoodBins);
    result.m_dWidth = get(&IDischargeProto::GetTotalWidth);
    result.m_dTotalTime = get(&IDischargeProto::GetTotalTimeTraveled);
    result.m_stBegTime = get(&IDischargeProto::GetBegTime);
    result.m_stEndTime = get(&IDischargeProto::GetEndTime);
    // An ensemble that broke the time restarts the track without its velocities, so no step is
    // taken across the jump. The steps and position are read only after this.
    if (timeBreak) track_.Restart(t);
    else track_.Update(t, btEast, btNorth);
    result.m_dBoatStepEast = track_.m_dStepEast;
    result.m_dBoatStepNorth = track_.m_dStepNorth;
    result.m_dBoatEast = track_.m_dEast;
    result.m_dBoatNorth = track_.m_dNorth;

    int16_t count = 0;
    double* values = nullptr;
    engine_->GetQ(&count, &values);
    // Takes ownership at once, so the engine's array is freed on every way out, including an
    // exception from the vector or from Publish.
    com::TaskMem<double> owned(values);
    if (!values) count = 0;
    result.m_sQCount = count;

    // The message is the fixed record followed directly by m_sQCount doubles; three values add 24
    // bytes. A null array was counted as 0 above, so the header always agrees with what follows.
    std::vector<uint8_t> bytes(ResultMessageSize(count));
    std::memcpy(bytes.data(), &result, sizeof result);
    if (count > 0) std::memcpy(bytes.data() + sizeof result, values, static_cast<size_t>(count) * sizeof(double));
    // The result carries the time and sender of the message it was computed from.
    Publish(publication_[0], bytes.data(), bytes.size(), message.m_ulTime, message.m_pSender);
}

void CDischarge2::restartCounts() {
    ensemblesTaken_ = 0;
    lastNumber_ = 0;
    lastTime_ = {};
    numbersWentBack_ = false;
    // Goes back to 0 with the engine's reset: a stale 3 would hide new breaks until the engine had
    // counted past it.
    timeBreaks_ = 0;
}

HRESULT CDischarge2::loadConfiguration(IUnknown* document) {
    // A new transect: what the subscription holds now was taken already or belongs to the last
    // one; only an emptied array starts over from its oldest message.
    if (store_) cursor_.Resynchronise(*store_, subscription_);
    engine_->Reset();
    restartCounts();
    timeBreakTold_ = false;
    // Zeroed along with the engine's totals; a leftover 120 would make the first ensemble of the
    // new transect publish a discharge 120 too low.
    previousTotalQ_ = 0.0;
    previousDistance_ = 0.0;

    const SettingsReader settings(xml::DocumentOf(document));
    // A setting missing from the document keeps the value already in force. The number passes
    // through float, so 0.1 is held as about 0.1000000015.
    if (auto v = settings.Number(keys::kOffsets, keys::kTransducerDepth)) transducerDepth_ = static_cast<float>(*v);
    if (auto v = settings.Number(keys::kOffsets, keys::kMagneticVariation)) magneticVariation_ = static_cast<float>(*v);

    const DischargeProcessingParamsType p = ProcessingParamsOf(settings);
    // The engine takes a negative bin count as 0, a shore window below 1 as 1 and keeps a
    // selector outside 0..2 at its old value; it answers E_INVALIDARG, reported here.
    const HRESULT hr = engine_->SetDischargeProcessingParams(p);
    if (FAILED(hr)) ReportError(framework::kErrInitializeControl, hr);
    track_.Reset();
    return hr;
}

}  // namespace velmora::discharge
