#include "discharge/behaviours/flow_support.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>

#include "discharge/common/discharge_common.h"
#include "framework/include/app_manager.h"
#include "framework/include/errors.h"
#include "link/codec/head_fields.h"
#include "framework/configxml/xml_helpers.h"
#include "platform/com/com_error.h"
#include "platform/com/module.h"
#include "platform/text/text.h"

namespace velmora::discharge {

// --- Subscription cursor -----------------------------------------------------------------------

bool SubscriptionCursor::IsQueue(CMemoryManager& store, const std::u16string& name) const {
    ULONG maximum = 0;
    char16_t type[CMemoryManager::kArrayTypeBuffer] = {};
    return store.GetMaxSizeAndType(name.c_str(), maximum, type) && type[0] == u'Q';
}

bool SubscriptionCursor::HasNew(CMemoryManager& store, const std::u16string& name) const {
    if (name.empty()) return false;
    if (IsQueue(store, name)) return store.GetSize(name.c_str()) > 0;
    const ULONG newest = store.GetLastMsgIdentifier(name.c_str());
    return newest != consumed_ && store.GetSize(name.c_str()) > 0;
}

void SubscriptionCursor::Resynchronise(CMemoryManager& store, const std::u16string& name) {
    if (name.empty()) return;
    // A list emptied or made again since this reader last read it starts from its oldest message,
    // also when new messages have taken its count past the old position meanwhile.
    SReaderRead state;
    if (store.ReadAsReader(name.c_str(), 0, state) && state.lost) consumed_ = 0;
    if (store.GetLastMsgIdentifier(name.c_str()) < consumed_) consumed_ = 0;
    // The list keeps what this reader has not taken yet from now on.
    store.SetReadPosition(name.c_str(), consumed_);
    missed_ = 0;
}

void SubscriptionCursor::Missing(Drain& drain, ULONG count) {
    drain.dropped += count;
    missed_ += count;
}

SubscriptionCursor::Drain SubscriptionCursor::DrainNew(CMemoryManager& store, const std::u16string& name,
                                                       const std::function<void(const CMessage&)>& process) {
    Drain drain;
    if (name.empty()) return drain;
    const LPCWSTR array = name.c_str();

    if (IsQueue(store, name)) {
        // What the queue holds now; later arrivals wait for the next drain.
        for (ULONG left = store.GetSize(array); left > 0; --left) {
            store::MessagePtr message(store.GetMessageW(array, 0, true));
            if (!message) break;
            ++drain.taken;
            process(*message);
        }
        return drain;
    }

    // What is new is read with where the list stands, in one step of the store, so that a gap is
    // what the list says it is: messages dropped from the front of a full list, or a list emptied
    // or made again under this reader, never a list that merely grew between two looks. Every new
    // message comes in the one step: the writer adds its next ones meanwhile without the two
    // taking turns at the lock for each message.
    std::optional<ULONG> limit;  // the newest message when the drain began
    std::vector<store::MessagePtr> run;
    for (;;) {
        SReaderRead read;
        if (!store.ReadAsReader(array, consumed_ + 1, limit.value_or(ULONG(-1)), read, run)) break;
        if (read.lost) {
            Missing(drain, read.discarded);
            consumed_ = 0;
            limit.reset();
            continue;
        }
        if (read.newest < consumed_) {
            // Emptied while no reader was known to it: the new identifiers start from the oldest.
            consumed_ = 0;
            limit.reset();
            continue;
        }
        if (!limit) limit = read.newest;
        if (consumed_ >= *limit) break;
        const bool gap = consumed_ + 1 < read.oldest;  // the run, if any, begins at the oldest held
        if (gap) {
            Missing(drain, read.oldest - (consumed_ + 1));
            consumed_ = read.oldest - 1;
        }
        if (run.empty()) {
            if (gap) continue;
            break;
        }
        for (const store::MessagePtr& message : run) {
            ++consumed_;
            ++drain.taken;
            process(*message);
        }
        if (consumed_ >= *limit) break;
    }
    return drain;
}

// --- Ensemble records --------------------------------------------------------------------------

namespace {

// A record of the codec, freed with this: its bytes, or the failing result when it is not served.
struct CodecRecord {
    com::TaskMem<uint8_t> owned;
    uint32_t size = 0;
    HRESULT hr = E_FAIL;

    CodecRecord(IADCP_V1& codec, uint32_t type) {
        uint8_t* data = nullptr;
        hr = codec.GetData(&size, &data, type);
        owned = com::TaskMem<uint8_t>(data);
        if (SUCCEEDED(hr) && !data) hr = E_FAIL;
    }
    std::span<const uint8_t> Bytes() const { return {owned.Get(), owned ? size : 0}; }
};

// Copies a task-allocated record of the codec into `out` and frees it.
template <typename Record>
HRESULT fetchRecord(IADCP_V1& codec, uint32_t type, Record& out) {
    const CodecRecord record(codec, type);
    if (FAILED(record.hr)) return record.hr;
    if (record.size < sizeof(Record)) return E_FAIL;
    std::memcpy(&out, record.owned.Get(), sizeof(Record));
    return S_OK;
}

}  // namespace

SYSTEMTIME EnsembleTime(const SEnsembleTime& clock) {
    SYSTEMTIME t{};
    t.wYear = clock.Year;
    t.wMonth = clock.Month;
    t.wDayOfWeek = 0;
    t.wDay = clock.Day;
    t.wHour = clock.Hour;
    t.wMinute = clock.Minute;
    t.wSecond = clock.Second;
    t.wMilliseconds = static_cast<uint16_t>(clock.Sec100 * 10);
    return t;
}

double ShortestRange(const sBOTTOMTRACK& bt) {
    double range = bt.m_dMeanRange;
    double beams[4];
    std::memcpy(beams, &bt.m_dBeamRange, sizeof beams);  // packed: no references into the record
    for (double beam : beams) {
        if (beam != 0.0 && beam < range) range = beam;
    }
    return range;
}

namespace {

// The transformation the ensemble records, or nothing when it records none that can be used (a
// row of x, y or error without weight).
std::optional<BeamMatrix> RecordedBeamMatrix(IADCP_V1& codec) {
    const CodecRecord raw(codec, eRawEnsemble);
    if (FAILED(raw.hr)) return std::nullopt;
    const std::optional<RecordedBeamTransform> m = RecordedBeamTransformIn(raw.Bytes());
    if (!m) return std::nullopt;
    for (const size_t r : {size_t{0}, size_t{1}, size_t{3}})
        if ((*m)[r] == std::array<double, 4>{}) return std::nullopt;
    return *m;
}

// The velocity record's arrays, one per cell: velocities 1 to 4 as recorded.
using RecordedVelocities = std::array<const double*, 4>;

// The boat's velocity from the bottom track (the bottom moves past the instrument against the
// boat): across the head in its first two, along its axis in `up`.
struct BoatVelocity {
    double east = kBadValue, north = kBadValue, up = kBadValue;
};

// Beam velocities into instrument coordinates and levelled, so that the water's velocity of every
// cell (from `beams`) and the boat's (from the bottom track's four beams) are what an instrument
// recording in instrument coordinates gives once levelled. A head that is not a four-beam one
// gives nothing usable: every velocity becomes bad.
BoatVelocity TurnBeamsToInstrument(const BeamMatrix& head, bool fourBeams, const RecordedVelocities& beams,
                                   const LevellingRows& level, EnsembleRecords& out) {
    const bool tilted = Tilted(level);
    out.east.resize(out.cells);
    out.north.resize(out.cells);
    for (size_t i = 0; i < out.cells; ++i) {
        const InstrumentVelocity v =
            fourBeams ? BeamToInstrument({beams[0][i], beams[1][i], beams[2][i], beams[3][i]}, head, kBadVelocity)
                      : InstrumentVelocity{kBadVelocity, kBadVelocity, kBadVelocity, kBadVelocity};
        const bool known = v.x != kBadVelocity && v.y != kBadVelocity;
        double x = known ? v.x : kBadVelocity, y = known ? v.y : kBadVelocity;
        LevelVelocity(level, tilted, x, y, known ? v.z : kBadVelocity, kBadVelocity);
        out.east[i] = x;
        out.north[i] = y;
    }
    std::array<double, 4> bottom;
    std::memcpy(bottom.data(), &out.bottomTrack.m_dBeamVelocity, sizeof bottom);  // packed record
    const InstrumentVelocity v =
        fourBeams ? BeamToInstrument(bottom, head, kBadValue) : InstrumentVelocity{kBadValue, kBadValue, kBadValue, kBadValue};
    const bool known = v.x != kBadValue && v.y != kBadValue;
    return {known ? -v.x : kBadValue, known ? -v.y : kBadValue, known && v.z != kBadValue ? -v.z : kBadValue};
}

// The bottom track's boat velocity of an instrument recording in instrument coordinates, with its
// part along the head's axis (the bottom's, which the boat's is against).
BoatVelocity BoatAcrossTheHead(const sBOTTOMTRACK& bottomTrack) {
    double bottom[4];
    std::memcpy(bottom, &bottomTrack.m_dBeamVelocity, sizeof bottom);  // packed record
    return {bottomTrack.m_dBoatVelocity1, bottomTrack.m_dBoatVelocity2, bottom[2] == kBadValue ? kBadValue : -bottom[2]};
}

}  // namespace

HRESULT FetchRecords(IADCP_V1& codec, EnsembleRecords& out) {
    out = EnsembleRecords{};
    const CodecRecord velocities(codec, eEnsVelocities);
    if (FAILED(velocities.hr)) return velocities.hr;
    if (velocities.size < sizeof(sENSVELOCITIES)) return E_FAIL;
    sENSVELOCITIES v;
    std::memcpy(&v, velocities.owned.Get(), sizeof v);
    // The five arrays are allocations of their own, freed here whatever happens.
    const com::TaskMem<double> magnitude(v.m_pdMagnitude), v1(v.m_pdVelocity1), v2(v.m_pdVelocity2),
        v3(v.m_pdVelocity3), v4(v.m_pdVelocity4);
    out.number = v.m_ulEnsembleNumber;
    out.clock = v.m_sTime;
    out.cellLengthCm = v.m_usCellLength;
    out.cells = v.m_usNumCells;
    out.firstCellTopCm = v.m_usFirstCellTop;
    if (out.cells > 0 && (!v1 || !v2 || !v3 || !v4)) return E_FAIL;
    const RecordedVelocities recorded{v1.Get(), v2.Get(), v3.Get(), v4.Get()};

    HRESULT hr = fetchRecord(codec, eDeploymentInfo, out.deployment);
    if (SUCCEEDED(hr)) hr = fetchRecord(codec, eBottomTrack, out.bottomTrack);
    if (SUCCEEDED(hr)) hr = fetchRecord(codec, eConfigInfo, out.config);
    HeadLayout head;
    if (SUCCEEDED(hr)) {
        const CodecRecord fixed(codec, eFixedLeader);  // served whenever the velocities are
        hr = fixed.hr;
        head = HeadLayoutOf(fixed.Bytes());
    }
    if (FAILED(hr)) return hr;
    out.frame = head.frame;

    // Velocities across the head are levelled by its tilt; ship and earth ones were levelled by the
    // instrument.
    if (out.frame == VelocityFrame::kShip || out.frame == VelocityFrame::kEarth) {
        out.east.assign(recorded[0], recorded[0] + out.cells);
        out.north.assign(recorded[1], recorded[1] + out.cells);
        return hr;
    }
    sINSTRUMENTINFO instrument;
    hr = fetchRecord(codec, eInstrumentInfo, instrument);
    if (FAILED(hr)) return hr;
    const LevellingRows level = Levelling({instrument.m_dPitch, instrument.m_dRoll, out.config.m_ucUpLooking != 0});
    BoatVelocity boat;
    if (out.frame == VelocityFrame::kBeam) {
        // The head's own transformation where the ensemble records it, else an ideal head's.
        const std::optional<BeamMatrix> own = RecordedBeamMatrix(codec);
        const BeamMatrix transform = own ? *own : NominalBeamMatrix({static_cast<double>(out.config.m_usBeamAngle), head.convex});
        boat = TurnBeamsToInstrument(transform, out.config.m_ucNumBeams == 4, recorded, level, out);
    } else {
        out.east.assign(recorded[0], recorded[0] + out.cells);
        out.north.assign(recorded[1], recorded[1] + out.cells);
        LevelVelocities(out.cells, level, out.east.data(), out.north.data(), recorded[2], kBadVelocity);
        boat = BoatAcrossTheHead(out.bottomTrack);
    }
    LevelVelocities(1, level, &boat.east, &boat.north, &boat.up, kBadValue);
    out.bottomTrack.m_dBoatVelocity1 = boat.east;
    out.bottomTrack.m_dBoatVelocity2 = boat.north;
    return hr;
}

void TurnByCompass(EnsembleRecords& r, float magneticVariation, double& boatEast, double& boatNorth) {
    double angle = 0.0;
    if (r.frame == VelocityFrame::kEarth) {
        const int16_t bias = r.deployment.m_sHeadingBias;  // hundredths of a degree
        if (std::lround(static_cast<double>(magneticVariation) * 100.0) == bias) return;
        angle = static_cast<double>(magneticVariation) - bias * 0.01;
    } else {
        angle = static_cast<double>(magneticVariation) - r.deployment.m_usHeading * 0.01;
    }
    RotateVelocities(r.cells, angle, r.east.data(), r.north.data());
    RotateVelocities(1, angle, &boatEast, &boatNorth);
}

// --- The shared behaviour part -----------------------------------------------------------------

HRESULT CFlowBehavior::Initialize(IUnknown* piAppManager, LPWSTR pszName, LPWSTR pszType, LONG llParamSz,
                                  LONG* plParams) {
    std::lock_guard guard(lock_);
    CBehaviorBase::Initialize(piAppManager, pszName, pszType, llParamSz, plParams);
    com::ComPtr<IAppManager> app;
    if (m_piAppManager && SUCCEEDED(m_piAppManager->QueryInterface(IID_IAppManager, app.PutVoid())) && app) {
        ULONG* memory = nullptr;
        if (SUCCEEDED(app->GetMemoryManager(&memory)) && memory) store_ = reinterpret_cast<CMemoryManager*>(memory);
    }
    return S_OK;
}

HRESULT CFlowBehavior::GetModule(ULONG* phModule) {
    if (!phModule) return E_POINTER;
    *phModule = com::ThisModuleHandle();
    return S_OK;
}

HRESULT CFlowBehavior::GetSubscriptionList(int* piCount, LPWSTR* ppBuff) {
    std::lock_guard guard(lock_);
    if (subscription_.empty()) return S_OK;
    if (!piCount || !ppBuff) return E_POINTER;
    LPWSTR copy = com::TaskAllocString(subscription_);
    if (!copy) return E_OUTOFMEMORY;
    *ppBuff = copy;
    *piCount = 1;
    return S_OK;
}

bool CFlowBehavior::StoreArrayName(int number, const int* iIntData, const BYTE* pData, ULONG ulFlags) {
    if (ulFlags != 21 && ulFlags != 22) return false;
    if (!pData || !iIntData || *iIntData < 0) return false;
    if (ulFlags == 22 && (number < 0 || number > 1)) return false;
    // The copy takes the given length, but never reads past the text's own terminator.
    const auto* text = reinterpret_cast<const char16_t*>(pData);
    const std::u16string name(text, text::LengthWithin(text, static_cast<size_t>(*iIntData)));
    std::lock_guard guard(lock_);
    if (ulFlags == 21) {
        subscription_ = name;
        cursor_ = SubscriptionCursor{};
    } else {
        publication_[number] = name;
    }
    return true;
}

void CFlowBehavior::ReportMissed(uint32_t dropped) {
    if (dropped == 0) return;
    ReportError(framework::kErrReadMessage, E_FAIL,
                text::Format(u"%u ensembles of \"%s\" went before they were taken (dropped from the full list, "
                             u"or emptied with it); the measurement's figures leave them out",
                             dropped, subscription_));
}

bool CFlowBehavior::Publish(const std::u16string& array, const void* bytes, size_t size, ULONG time,
                            IUnknown* sender) {
    if (!store_ || array.empty()) return false;
    CPublication& publication = array == publication_[1] ? publications_[1] : publications_[0];
    return publication.Add(store_, m_piAppManager, array,
                           store::MakeMessage(static_cast<const BYTE*>(bytes), static_cast<ULONG>(size), time, sender));
}

void CFlowBehavior::ShowMessageBox(std::u16string_view text, std::u16string_view caption) {
    std::fprintf(stderr, "%s: %s\n", text::ToUtf8(caption).c_str(), text::ToUtf8(text).c_str());
}

}  // namespace velmora::discharge
