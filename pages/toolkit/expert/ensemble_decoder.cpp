/*
 * Turns one raw ensemble into plain values by way of a COM codec. Load hands the bytes to the
 * codec and notes whether it took them; the reading methods then ask through Get for one record
 * kind each and copy what they need into structs of their own. Each record is owned by a Record
 * object that frees it on leaving the method, so no pointer into codec memory gets out. Until a
 * Load succeeds the readers return nothing.
 */
#include "pages/toolkit/expert/ensemble_decoder.h"

#include <cstring>

#include "link/codec/ensemble_codec.h"

namespace velmora::pages {

namespace {

// Records come from the codec and are released here, so both sides have to use the COM task
// allocator.
const RecordAllocator kTaskAllocator{[](size_t n) { return CoTaskMemAlloc(n); }, [](void* p) { CoTaskMemFree(p); }};

template <typename T>
std::vector<T> Values(const T* values, size_t count) {
    // A missing array still yields count entries, so its length matches the cell count: null with
    // a count of 3 gives three times -32768.
    return values ? std::vector<T>(values, values + count) : std::vector<T>(count, T(-32768));
}

}  // namespace

struct EnsembleDecoder::Record {
    uint32_t kind = 0;
    uint32_t size = 0;
    uint8_t* data = nullptr;

    Record(uint32_t k, uint32_t s, uint8_t* d) : kind(k), size(s), data(d) {}
    // The source gives up its pointer, so that when Get returns a record through its optional the
    // buffer is not freed twice.
    Record(Record&& other) noexcept
        : kind(other.kind), size(other.size), data(std::exchange(other.data, nullptr)) {}
    Record& operator=(Record&&) = delete;
    // The record and every array it points to.
    ~Record() { FreeRecord(kind, data, kTaskAllocator); }
    template <typename T>
    const T* As() const {
        // A record shorter than the struct is treated as absent, since reading its last fields
        // would run past the buffer. The pointer is good only while the Record lives.
        return data && size >= sizeof(T) ? reinterpret_cast<const T*>(data) : nullptr;
    }
};

EnsembleDecoder::EnsembleDecoder() { com::CreateInstance(u"Dodar.ADCP_V1.2", &m_codec); }

EnsembleDecoder::~EnsembleDecoder() = default;

bool EnsembleDecoder::Load(std::span<const uint8_t> raw) {
    // Cleared first, so a refused ensemble cannot leave the readers answering from the previous
    // one.
    m_loaded = false;
    if (!m_codec || raw.empty()) return false;
    // SetData gets a pointer to writable bytes, while the caller's span is const.
    std::vector<uint8_t> copy(raw.begin(), raw.end());
    const HRESULT hr = m_codec->SetData(static_cast<uint32_t>(copy.size()), copy.data());
    // The codec answers status records with success codes of their own: no ensemble either.
    m_loaded = hr == S_OK;
    return m_loaded;
}

std::optional<EnsembleDecoder::Record> EnsembleDecoder::Get(uint32_t kind) {
    if (!m_loaded) return std::nullopt;
    uint32_t size = 0;
    uint8_t* data = nullptr;
    const HRESULT hr = m_codec->GetData(&size, &data, kind);
    // Takes ownership before the result is checked, so a buffer handed out along with a failure
    // code is freed too.
    Record record(kind, size, data);
    if (FAILED(hr) || !data) return std::nullopt;
    return record;
}

std::optional<EnsembleReading> EnsembleDecoder::Reading() {
    const auto record = Get(eInstrumentInfo);
    const auto* r = record ? record->As<sINSTRUMENTINFO>() : nullptr;
    if (!r) return std::nullopt;
    EnsembleReading out;
    out.time = r->m_sTime;
    out.temperature = r->m_dTemperature;
    return out;
}

std::optional<BottomTrackReading> EnsembleDecoder::BottomTrack() {
    const auto record = Get(eBottomTrack);
    const auto* r = record ? record->As<sBOTTOMTRACK>() : nullptr;
    if (!r) return std::nullopt;
    BottomTrackReading out;
    sBOTTOMTRACK bt;
    std::memcpy(&bt, r, sizeof bt);
    for (size_t b = 0; b < 4; ++b) {
        out.velocity[b] = bt.m_dBeamVelocity[b];
        out.correlation[b] = bt.m_ucCorrelation[b];
        out.amplitude[b] = bt.m_ucEvalAmplitude[b];
        out.range[b] = bt.m_dBeamRange[b];
    }
    return out;
}

std::optional<BeamProfile> EnsembleDecoder::Beams(uint32_t kind) {
    const auto record = Get(kind);
    const auto* r = record ? record->As<sBEAMDATA>() : nullptr;
    if (!r) return std::nullopt;
    BeamProfile out;
    out.cellLength = r->m_usCellLength;
    out.firstCellTop = r->m_usFirstCellTop;
    const int16_t* beams[4] = {r->m_psBeam1, r->m_psBeam2, r->m_psBeam3, r->m_psBeam4};
    // The four beams share the record's one cell count, so they come out equally long even when an
    // array is missing.
    for (size_t b = 0; b < 4; ++b) out.beams[b] = Values(beams[b], r->m_usNumCells);
    return out;
}

std::optional<VelocityProfile> EnsembleDecoder::Velocities() {
    const auto record = Get(eEnsVelV2DownLook);
    const auto* r = record ? record->As<sENSVELV2>() : nullptr;
    if (!r) return std::nullopt;
    VelocityProfile out;
    out.cellLength = r->m_usCellLength;
    const SCountedValues* arrays[4] = {&r->m_Velocity1, &r->m_Velocity2, &r->m_Velocity3, &r->m_Velocity4};
    // Unlike the beam records, each array here brings its own count, so the lengths may differ
    // between components and from cellDepth.
    for (size_t b = 0; b < 4; ++b) out.velocity[b] = Values(arrays[b]->m_pdValues, arrays[b]->m_ulCount);
    out.cellDepth = Values(r->m_CellDepth.m_pdValues, r->m_CellDepth.m_ulCount);
    return out;
}

}  // namespace velmora::pages
