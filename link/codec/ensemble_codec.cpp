/*
 * Decodes the ensemble held in a buffer into separate records for the caller and writes changed
 * velocities or station blocks back. SetData loads a message; TakeViews then maps each known data
 * type to its block and redoes this when the buffer's generation changes. GetData gathers the
 * leaders, cell count and velocity block in a RecordSource and passes it with a RecordBuilder to
 * the function for the wanted kind. The builder owns the allocations until that function reports
 * Ok; from then on they are the caller's, who gives them back through FreeRecord with the same
 * kind and a matching allocator.
 */
#include "link/codec/ensemble_codec.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <string_view>

#include "platform/text/text.h"

namespace velmora {

namespace {

using Bytes = std::span<const uint8_t>;

// Smallest blocks whose fixed fields every decoder may read.
constexpr size_t kFixedLeaderMin = 42;     // up to the transmit lag
// The pressure lies beyond this minimum, so it has its own length check in HasPressure.
constexpr size_t kVariableLeaderMin = 28;  // up to the temperature
constexpr size_t kBottomTrackMin = 40;     // up to the evaluation amplitudes
// Longer blocks count as long form. Its last byte read is at offset 80, so a size above 80 is
// exactly what makes that read fit.
constexpr size_t kBottomTrackShortMax = 80;
// The two id bytes and the 16-bit value behind them.
constexpr size_t kAuxMin = 4;
// The two copy lengths are also the reported record sizes, however long the block in the ensemble
// is.
constexpr size_t kFixedLeaderCopy = 53;
constexpr size_t kVariableLeaderCopy = 65;
// Compared with ==, which holds: 32768 is a power of two, so a raw -32768 times 0.001 is the same
// double as this literal. Another scale factor or order of operations could break the match.
constexpr double kBadVelocity = -32.768;
constexpr int16_t kBadRaw = -32768;
constexpr double kPi = 3.14159265358979323846;

// Values of the two leaders that several records share.
struct Leaders {
    // Both are views into the loaded ensemble. The accessors check no lengths themselves; their
    // offsets lie below the two leader minimums, so callers test hasFixed and hasVariable first.
    Bytes fixed;
    Bytes variable;

    unsigned Cells() const { return ReadU8(fixed, 9); }
    uint16_t CellLength() const { return ReadU16(fixed, 12); }
    uint16_t Blank() const { return ReadU16(fixed, 14); }
    uint16_t DistCell1() const { return ReadU16(fixed, 32); }
    uint8_t CoordinateByte() const { return ReadU8(fixed, 25); }
    uint8_t SensorSource() const { return ReadU8(fixed, 30); }
    uint8_t SensorsAvailable() const { return ReadU8(fixed, 31); }
    // The number is split: the low 16 bits at offset 2, the high byte at 11, behind the clock. A
    // low word of 1 and a high byte of 1 give 65537.
    uint32_t Number() const { return ReadU16(variable, 2) | (static_cast<uint32_t>(ReadU8(variable, 11)) << 16); }
    SEnsembleTime Clock() const {
        // The clock bytes are copied straight over the struct, so the field order of SEnsembleTime
        // has to stay that of the variable leader.
        SEnsembleTime t{};
        std::memcpy(&t, variable.data() + 4, sizeof t);
        return t;
    }
    uint16_t Salinity() const { return ReadU16(variable, 24); }
    bool HasPressure() const { return variable.size() >= 52; }
    // Metres from decapascals, with a density term that depends on salinity. Pressure 1200 and
    // salinity 30 give 1200 * 0.9993 * 0.001 = 1.19916 m.
    double PressureDepth() const {
        return ReadI32(variable, 48) * (1.02 - 0.00069 * Salinity()) * 0.001;
    }
    // Depth as the sensor records give it: only with a depth sensor fitted and in use.
    double SensorDepth() const {
        // Bit 0x20 has to be set in both sensor bytes, otherwise the depth is 0. Without a
        // pressure field the depth comes from the decimetre value: 12 gives 1.2 m.
        if (!(SensorSource() & 0x20) || !(SensorsAvailable() & 0x20)) return 0.0;
        return HasPressure() ? PressureDepth() : ReadI16(variable, 16) * 0.1;
    }
    // Near edge of the first cell in cm: distance 100 and length 50 give 75. The half is an
    // integer division, so a length of 51 also takes off 25. A negative result keeps its low 16
    // bits.
    uint16_t FirstCellTop() const { return static_cast<uint16_t>(DistCell1() - CellLength() / 2); }
    uint16_t LastCellDist() const {
        // Signed arithmetic lets zero cells come out as one length before the first: 4 cells of 50
        // from 100 give 250, none gives 50.
        return static_cast<uint16_t>((static_cast<int32_t>(Cells()) - 1) * CellLength() + DistCell1());
    }
};

// Code 7 gives 0, which GetExpectedSigma later turns into a result of 0 through its check for
// finite values.
double FrequencyHz(unsigned code) {
    static constexpr double table[8] = {76800, 153600, 307200, 614400, 1228800, 2457600, 38400, 0};
    return table[code & 7];
}
// Nominal values for display, not the exact ones of FrequencyHz: code 2 is 300 here and 307200 Hz
// there.
uint16_t FrequencyKHz(unsigned code) {
    static constexpr uint16_t table[8] = {75, 150, 300, 600, 1200, 2400, 0, 0};
    return table[code & 7];
}
uint16_t BeamAngle(unsigned code) {
    static constexpr uint16_t table[4] = {15, 20, 30, 40};
    return table[code & 3];
}

// Conversions that stay defined for any double.
template <typename T>
T Truncate(double value) {
    // Casting a double that does not fit an integer is undefined, so non-finite values become 0
    // and the rest is clamped to 32 bits first. The second cast may still drop high bits: for
    // uint16_t 119.9 gives 119, but 70000 gives 4464.
    if (!std::isfinite(value)) return 0;
    value = std::clamp(value, -2147483648.0, 2147483647.0);
    return static_cast<T>(static_cast<int32_t>(value));
}

// One record and its arrays, released together unless handed out.
class RecordBuilder {
public:
    // The allocator is kept by reference and has to outlive the builder.
    explicit RecordBuilder(const RecordAllocator& allocator) : allocator_(allocator) {}
    // Runs on each way out, including an exception from a later allocation, so a half-built record
    // gives back all its blocks.
    ~RecordBuilder() {
        if (!released_)
            for (void* block : blocks_) allocator_.release(block);
    }
    // A zeroed record (or array) of `count` elements; null for none.
    template <typename T>
    T* Allocate(size_t count) {
        // Record structs come through here so that fields a function does not set, and null array
        // pointers, read as zero.
        T* block = Array<T>(count);
        if (block) std::memset(static_cast<void*>(block), 0, count * sizeof(T));
        return block;
    }
    // An array that the caller fills whole; null for none.
    template <typename T>
    T* Array(size_t count) {
        // No allocation for zero cells: the record then carries null arrays, which FreeRecord
        // skips.
        if (count == 0) return nullptr;
        void* block = allocator_.allocate(count * sizeof(T));
        // The exception leaves the record function, unwinds the builder and is caught in GetData,
        // which reports Fail. Record functions therefore need no null checks.
        if (!block) throw std::bad_alloc();
        // The index is not checked against the 12 places. The largest record, sENSVELV2, takes
        // nine: itself and eight arrays. A kind with more than 11 arrays needs a larger table.
        blocks_[used_++] = block;
        return static_cast<T*>(block);
    }
    // Hands the blocks over to the caller. To be called only once the record is complete, since
    // the destructor then frees nothing.
    void Release() { released_ = true; }

private:
    const RecordAllocator& allocator_;
    void* blocks_[12] = {};
    size_t used_ = 0;
    bool released_ = false;
};

// Horizontal magnitude of a cell; a bad first or second velocity gives the first velocity itself.
double Magnitude(double v1, double v2) {
    // 0.3 and 0.4 give 0.5. With a bad second velocity the first comes back with its sign, so the
    // result can be negative.
    return (v1 != kBadVelocity && v2 != kBadVelocity) ? std::sqrt(v1 * v1 + v2 * v2) : v1;
}

void CopyText(char16_t (&target)[25], std::u16string_view text) { text::CopyTo(target, text); }

// The eight bytes of a serial number as "%02X %02X ... %02X".
void HexBytesText(char16_t (&target)[25], Bytes bytes) {
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    size_t at = 0;
    // Each byte after the first takes three characters. Eight bytes end at 23, which leaves room
    // for the terminator; the bound stops a longer input at the same place.
    for (size_t i = 0; i < bytes.size() && at + 3 <= std::size(target); ++i) {
        if (i) target[at++] = u' ';
        target[at++] = kDigits[bytes[i] >> 4];
        target[at++] = kDigits[bytes[i] & 15];
    }
    target[at] = u'\0';
}

// A firmware version as "%d.%02d".
void VersionText(char16_t (&target)[25], uint8_t major, uint8_t minor) {
    size_t at = 0;
    // Digits are gathered from the lowest up, padded with zeros to the width and written out in
    // reverse. Three places hold any uint8_t. Version 51 and revision 38 give "51.38", revision 5
    // gives ".05".
    auto put = [&](unsigned value, unsigned width) {
        char16_t digits[3];
        unsigned n = 0;
        do {
            digits[n++] = static_cast<char16_t>(u'0' + value % 10);
            value /= 10;
        } while (value);
        while (n < width) digits[n++] = u'0';
        while (n) target[at++] = digits[--n];
    };
    put(major, 1);
    target[at++] = u'.';
    put(minor, 2);
    target[at] = u'\0';
}

// The velocity of a cell and beam (m/s) from a velocity block long enough for the cell.
inline double CellVelocity(const uint8_t* cell, unsigned beam) {
    // Little-endian bytes, with the sign restored by the cast to 16 bits: 0x06 0xFF is 0xFF06, so
    // -250 and -0.25 m/s. Bad cells come out as kBadVelocity.
    return static_cast<int16_t>(cell[2 * beam] | (cell[2 * beam + 1] << 8)) * 0.001;
}

// The four velocities of every cell straight from the block into the arrays (zeros without a
// block); the block has been checked to hold them all.
void VelocitiesInto(Bytes velocity, unsigned cells, double* const (&beams)[4]) {
    // With zero cells the array pointers are null, which is fine here because nothing is written.
    if (velocity.empty()) {
        for (double* a : beams) std::fill_n(a, cells, 0.0);
        return;
    }
    // Behind the two id bytes the block holds cell after cell, four 16-bit values each, while the
    // records want one array per beam. That is why the cell pointer moves on by 8.
    const uint8_t* cell = velocity.data() + 2;
    for (unsigned i = 0; i < cells; ++i, cell += 8) {
        for (unsigned b = 0; b < 4; ++b) beams[b][i] = CellVelocity(cell, b);
    }
}

// The direction a cell's first two velocities point to, degrees in [0, 360). The last pair of raw
// values is remembered: runs of cells with the same values (the bad cells below the bottom) need
// the arc tangent once.
class DirectionOf {
public:
    double operator()(double v1, double v2) {
        // valid_ keeps the initial zeros from passing for a remembered pair.
        if (v1 == last1_ && v2 == last2_ && valid_) return direction_;
        // The first velocity is the first argument, so the angle runs from the second axis towards
        // the first: (1, 0) gives 90 and (-1, 0) gives 270. Bad values are not singled out; a pair
        // of them gives 225.
        double direction = std::atan2(v1, v2) * 180.0 / kPi;
        if (direction < 0) direction += 360.0;
        // A tiny negative angle plus 360 can round to exactly 360, which the half-open range
        // excludes.
        if (direction >= 360.0) direction -= 360.0;
        last1_ = v1;
        last2_ = v2;
        valid_ = true;
        direction_ = direction;
        return direction;
    }

private:
    double last1_ = 0, last2_ = 0, direction_ = 0;
    bool valid_ = false;
};

}  // namespace

// Both halves belong together: what this allocator hands out goes back through free.
RecordAllocator HeapAllocator() { return {[](size_t n) { return std::malloc(n); }, [](void* p) { std::free(p); }}; }

// Seconds since 1970-01-01, with no time zone applied. 2024-03-15 12:00:00 is day 19797 and gives
// 1710504000.
double EnsembleClockSeconds(const SEnsembleTime& t) {
    // Two-digit years turn over at 90: 89 is 2089 and 90 is 1990.
    const int64_t year = t.Year < 90 ? 2000 + t.Year : 1900 + t.Year;
    // Julian day number of the Gregorian date, defined for any field values
    const int64_t a = (14 - static_cast<int64_t>(t.Month)) / 12;
    // January and February count as months 10 and 11 of the year before, so a leap day falls at
    // the end of the counted year and (153 * m + 2) / 5 gives the days before each month.
    const int64_t y = year + 4800 - a;
    const int64_t m = t.Month + 12 * a - 3;
    const int64_t jdn = t.Day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
    // 2440588 is the Julian day number of 1970-01-01.
    const int64_t seconds = (jdn - 2440588) * 86400 + t.Hour * 3600 + t.Minute * 60 + t.Second;
    return static_cast<double>(seconds) + t.Sec100 * 0.01;
}

// The inverse of EnsembleClockSeconds, to the nearest hundredth. The year keeps two digits, so
// dates from 1990 to 2089 survive the way there and back.
SEnsembleTime EnsembleClockAt(double seconds) {
    // floor rather than a cast keeps the fraction non-negative before 1970: -0.25 becomes -1
    // second and 75 hundredths.
    auto whole = static_cast<int64_t>(std::floor(seconds));
    auto hundredths = static_cast<int64_t>(std::llround((seconds - static_cast<double>(whole)) * 100.0));
    // A fraction such as 0.996 rounds to 100 hundredths, which has to carry into the seconds
    // before the date is worked out.
    if (hundredths == 100) {
        ++whole;
        hundredths = 0;
    }
    // Division that rounds down for negative values too: -1 second is day -1 with 86399 seconds,
    // not day 0 with a negative time.
    const int64_t days = (whole >= 0 ? whole : whole - 86399) / 86400;
    const int64_t daySeconds = whole - days * 86400;
    // The Gregorian date of a day count from 1970-01-01 (days from 0000-03-01 in eras of 400 years).
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t dayOfEra = z - era * 146097;
    // Taking out the leap days first keeps the last day of a leap year from counting as the next
    // year. Day 8780 gives year 24 and day 14 of a year that starts in March, hence 2024-03-15.
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    const int64_t day = dayOfYear - (153 * monthFromMarch + 2) / 5 + 1;
    // Months 10 and 11 counted from March are January and February, which belong to the next
    // calendar year; the line below adds it.
    const int64_t month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
    const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    SEnsembleTime t{};
    // The second remainder keeps the value in 0 to 99 even for negative years.
    t.Year = static_cast<uint8_t>(((year % 100) + 100) % 100);
    t.Month = static_cast<uint8_t>(month);
    t.Day = static_cast<uint8_t>(day);
    t.Hour = static_cast<uint8_t>(daySeconds / 3600);
    t.Minute = static_cast<uint8_t>(daySeconds / 60 % 60);
    t.Second = static_cast<uint8_t>(daySeconds % 60);
    t.Sec100 = static_cast<uint8_t>(hundredths);
    return t;
}

// The kind has to be the one the record was built with, since it alone tells which array pointers
// the struct holds. A null record is allowed.
void FreeRecord(uint32_t kind, void* record, const RecordAllocator& allocator) {
    if (!record) return;
    switch (kind) {
        case eEnsVelocities: {
            auto* r = static_cast<sENSVELOCITIES*>(record);
            // The arrays go before the record because their pointers are stored in it.
            for (double* p : {r->m_pdMagnitude, r->m_pdVelocity1, r->m_pdVelocity2, r->m_pdVelocity3, r->m_pdVelocity4})
                if (p) allocator.release(p);
            break;
        }
        case eSignalStrengths:
        case eCorrelations: {
            auto* r = static_cast<sBEAMDATA*>(record);
            for (int16_t* p : {r->m_psBeam1, r->m_psBeam2, r->m_psBeam3, r->m_psBeam4})
                if (p) allocator.release(p);
            break;
        }
        case eEnsVelV2DownLook:
        case eEnsVelV2UpLook: {
            auto* r = static_cast<sENSVELV2*>(record);
            for (const SCountedValues* a : {&r->m_Magnitude, &r->m_Velocity1, &r->m_Velocity2, &r->m_Velocity3,
                                             &r->m_Velocity4, &r->m_Range, &r->m_Direction, &r->m_CellDepth})
                if (a->m_pdValues) allocator.release(a->m_pdValues);
            break;
        }
        // The other kinds are a single block without arrays.
        default:
            break;
    }
    allocator.release(record);
}

const CEnsembleCodec::Views& CEnsembleCodec::TakeViews() {
    // The returned reference is to the cached member, so a later call after a change of the buffer
    // refreshes what the caller holds.
    if (views_.generation == buffer_.Generation()) return views_;
    // Cleared first, so a data type that the new ensemble lacks does not keep the block of the
    // previous one.
    views_ = {};
    views_.generation = buffer_.Generation();
    // one walk over the offset table; the first data type of each id counts
    const auto bytes = buffer_.Bytes();
    for (uint32_t i = 0, count = buffer_.DataTypeCount(); i < count; ++i) {
        const CEnsembleBuffer::Block block = buffer_.DataTypeAt(i);
        CEnsembleBuffer::Block* view = nullptr;
        // The inner read takes entry i of the offset table behind the header, the outer one the id
        // at that offset.
        switch (ReadU16(bytes, ReadU16(bytes, kFrameHeaderSize + 2 * i))) {
            case eFixedLeaderID: view = &views_.fixed; break;
            case eVariableLeaderID: view = &views_.variable; break;
            case eVelocityID: view = &views_.velocity; break;
            case eCorrelationID: view = &views_.correlation; break;
            case eEchoIntensityID: view = &views_.echo; break;
            case eBottomTrackID: view = &views_.bottomTrack; break;
            case eAuxDataID: view = &views_.aux; break;
            case eStationInfoShortID: view = &views_.stationShort; break;
            case eStationInfoID: view = &views_.station; break;
            default: break;
        }
        // the first of an id counts (a loaded ensemble's blocks are never empty)
        if (view && !*view) *view = block;
    }
    return views_;
}

bool CEnsembleCodec::Decodable() const {
    // The order matters: the first byte may be read once the size is known not to be zero.
    return buffer_.IsLoaded() && buffer_.Size() > 0 && buffer_.Bytes()[0] == ENSEMBLE_SYNC;
}

CodecResult CEnsembleCodec::SetData(std::span<const uint8_t> message) {
    if (message.empty()) return CodecResult::Unexpected;
    // A status message carries a code instead of an ensemble. It is passed on as the result and
    // the loaded ensemble stays. The code fills bytes 4 to 7, hence the minimum of 8.
    if (message[0] == ENSEMBLE_STATUS_ID) {
        if (message.size() < 8) return CodecResult::Unexpected;
        switch (ReadU32(message, 4)) {
            case eChecksumError: return CodecResult::ChecksumStatus;
            case eMissingEnsemble: return CodecResult::MissingStatus;
            case eEnsNumTooSmall: return CodecResult::TooSmallStatus;
            default: return CodecResult::Unexpected;
        }
    }
    if (message[0] != ENSEMBLE_SYNC) return CodecResult::Unexpected;
    // an ensemble whose header and offset table do not hold together is not taken (the loaded
    // ensemble stays); a wrong checksum alone is repaired
    if (!buffer_.LoadCopy(message)) return CodecResult::Unexpected;
    TakeViews();
    return CodecResult::Ok;
}

namespace {

// What the records of the loaded ensemble draw on: its two leaders, its cell count and its velocity
// block.
struct RecordSource {
    // The spans point into the buffer, so a RecordSource is good for one call and not beyond a
    // change of the ensemble.
    Leaders leaders;
    // Set when the leader reaches its minimum length, not merely when it is present; this is what
    // makes the accessors of Leaders usable.
    bool hasFixed = false;
    bool hasVariable = false;
    unsigned cells = 0;
    Bytes velocity;

    bool HasBoth() const { return hasFixed && hasVariable; }
};

// Each builds one kind of record in `builder`; on success *record holds it and *size its reported
// size, and Fail leaves both untouched.

CodecResult RawEnsembleRecord(RecordBuilder& builder, Bytes bytes, void** record, uint32_t* size) {
    // Not null here: GetData has already refused an ensemble of size zero.
    auto* out = builder.Allocate<uint8_t>(bytes.size());
    std::memcpy(out, bytes.data(), bytes.size());
    *record = out;
    *size = static_cast<uint32_t>(bytes.size());
    return CodecResult::Ok;
}

CodecResult DeploymentInfoRecord(RecordBuilder& builder, const RecordSource& in, void** record, uint32_t* size) {
    if (!in.HasBoth()) return CodecResult::Fail;
    const Leaders& leaders = in.leaders;
    auto* r = builder.Allocate<sDEPLOYMENTINFO>(1);
    const Bytes& fl = leaders.fixed;
    r->m_ulNumCells = in.cells;
    r->m_ulCellLength = leaders.CellLength();
    r->m_ulBlank = leaders.Blank();
    r->m_usSalinity = leaders.Salinity();
    // the bias is stored in hundredths of a degree already: taken as it is
    r->m_sHeadingBias = ReadI16(fl, 28);
    // The pressure, where present and positive, replaces the decimetre value. Unlike SensorDepth
    // this does not look at the sensor bits.
    double depth = ReadI16(leaders.variable, 16) * 0.1;
    if (leaders.HasPressure() && leaders.PressureDepth() > 0) depth = leaders.PressureDepth();
    // Whole centimetres, cut and not rounded: 1.19916 m gives 119.
    r->m_usTransducerDepth = Truncate<uint16_t>(depth * 100);
    const uint8_t coordinate = leaders.CoordinateByte();
    static constexpr std::u16string_view names[] = {u"BEAM", u"INSTRUMENT", u"SHIP", u"EARTH"};
    // Byte 0x1F is 31 and 31 / 8 = 3, EARTH. From 32 on the index would pass the table, so the
    // name stays the empty text of the zeroed record.
    if (coordinate < 32) CopyText(r->m_szCoordSystem, names[coordinate / 8]);
    r->m_usDistCell1 = leaders.DistCell1();
    r->m_ulLastCellDist = leaders.LastCellDist();
    r->m_ulXmitPulseLength = ReadU16(fl, 34);
    r->m_ulXmitLag = ReadU16(fl, 40);
    r->m_usHeading = ReadU16(leaders.variable, 18);
    r->m_ucProfilingMode = ReadU8(fl, 16);
    r->m_usPingsPerEnsemble = ReadU16(fl, 10);
    *record = r;
    *size = sizeof *r;
    return CodecResult::Ok;
}

CodecResult ConfigInfoRecord(RecordBuilder& builder, const RecordSource& in, void** record, uint32_t* size) {
    if (!in.hasFixed) return CodecResult::Fail;
    const Leaders& leaders = in.leaders;
    auto* r = builder.Allocate<sCONFIGINFO>(1);
    const Bytes& fl = leaders.fixed;
    r->m_usFrequency = FrequencyKHz(ReadU8(fl, 4) & 7);
    r->m_usBeamAngle = BeamAngle(ReadU8(fl, 5) & 3);
    r->m_ucNumBeams = ReadU8(fl, 8);
    // 0x80 or 0, not 1 or 0: readers have to test for non-zero.
    r->m_ucUpLooking = ReadU8(fl, 4) & 0x80;
    r->m_ucDepthSensor = (leaders.SensorsAvailable() & 0x20) ? 1 : 0;
    r->m_ucSensorBit4 = (leaders.SensorsAvailable() & 0x10) ? 1 : 0;
    // The serial number fills bytes 42 to 49, beyond the minimum length, and is given only when a
    // variable leader is there as well.
    if (fl.size() >= 50 && in.hasVariable)
        HexBytesText(r->m_szSerialNumber, fl.subspan(42, 8));
    else
        CopyText(r->m_szSerialNumber, u"Not Avail.");
    VersionText(r->m_szFirmware, fl[2], fl[3]);
    *record = r;
    *size = sizeof *r;
    return CodecResult::Ok;
}

// A leader copied as it stands, `copy` bytes long.
CodecResult LeaderCopyRecord(RecordBuilder& builder, Bytes block, size_t minimum, size_t copy, void** record,
                             uint32_t* size) {
    // A fixed leader of 59 bytes gives its first 53; one of 42 bytes leaves the last 11 of the
    // record zero.
    if (block.size() < minimum) return CodecResult::Fail;
    // a shorter block than the record is copied as far as it goes; the rest stays zero
    auto* out = builder.Allocate<uint8_t>(copy);
    std::memcpy(out, block.data(), std::min(copy, block.size()));
    *record = out;
    *size = static_cast<uint32_t>(copy);
    return CodecResult::Ok;
}

CodecResult VelocitiesRecord(RecordBuilder& builder, const RecordSource& in, void** record, uint32_t* size) {
    const Leaders& leaders = in.leaders;
    const unsigned cells = in.cells;
    // Velocity records accept coordinate bytes up to 39, so 32 to 39 pass here although
    // DeploymentInfoRecord has no name for them.
    if (!in.HasBoth() || leaders.CoordinateByte() > 39) return CodecResult::Fail;
    auto* r = builder.Allocate<sENSVELOCITIES>(1);
    r->m_ulEnsembleNumber = leaders.Number();
    r->m_sTime = leaders.Clock();
    r->m_usCellLength = leaders.CellLength();
    r->m_usNumCells = static_cast<uint16_t>(cells);
    r->m_usFirstCellTop = leaders.FirstCellTop();
    r->m_usLastCellDist = leaders.LastCellDist();
    r->m_dTime = EnsembleClockSeconds(r->m_sTime);
    // Array does not zero its memory, so every element has to be filled below. The arrays are
    // separate blocks, yet the reported size counts them: 4 cells add 5 * 4 * 8 = 160 bytes to the
    // struct.
    r->m_pdMagnitude = builder.Array<double>(cells);
    double* const arrays[4] = {builder.Array<double>(cells), builder.Array<double>(cells),
                               builder.Array<double>(cells), builder.Array<double>(cells)};
    r->m_pdVelocity1 = arrays[0];
    r->m_pdVelocity2 = arrays[1];
    r->m_pdVelocity3 = arrays[2];
    r->m_pdVelocity4 = arrays[3];
    // GetData has checked the block against the cell count. Without a block the velocities and
    // magnitudes are all 0.
    VelocitiesInto(in.velocity, cells, arrays);
    for (unsigned i = 0; i < cells; ++i) r->m_pdMagnitude[i] = Magnitude(arrays[0][i], arrays[1][i]);
    *record = r;
    *size = static_cast<uint32_t>(sizeof *r + 5 * cells * sizeof(double));
    return CodecResult::Ok;
}

CodecResult InstrumentInfoRecord(RecordBuilder& builder, const RecordSource& in, Bytes aux, void** record,
                                 uint32_t* size) {
    if (!in.HasBoth()) return CodecResult::Fail;
    // A missing aux block is fine and gives 0; one that is present but too short fails the whole
    // record.
    if (!aux.empty() && aux.size() < kAuxMin) return CodecResult::Fail;
    const Leaders& leaders = in.leaders;
    auto* r = builder.Allocate<sINSTRUMENTINFO>(1);
    const Bytes& vl = leaders.variable;
    r->m_ulEnsembleNumber = leaders.Number();
    r->m_sTime = leaders.Clock();
    // The angles and the temperature are stored in hundredths: a heading of 28637 becomes 286.37.
    r->m_dTemperature = ReadI16(vl, 26) * 0.01;
    r->m_dHeading = ReadU16(vl, 18) * 0.01;
    r->m_dTransducerDepth = leaders.SensorDepth();
    r->m_dPitch = ReadI16(vl, 20) * 0.01;
    r->m_dRoll = ReadI16(vl, 22) * 0.01;
    r->m_dSalinity = leaders.Salinity();
    r->m_dAuxValue = aux.empty() ? 0.0 : ReadU16(aux, 2) * 0.0001;
    r->m_ucSensorSource = leaders.SensorSource();
    r->m_ucSensorsAvailable = leaders.SensorsAvailable();
    // Tells a measured aux value of 0 from a missing block.
    r->m_ulFlags = aux.empty() ? 0 : 1;
    *record = r;
    *size = sizeof *r;
    return CodecResult::Ok;
}

// Signal strengths or correlations: one byte per cell and beam from `block`.
CodecResult BeamDataRecord(RecordBuilder& builder, const RecordSource& in, Bytes block, void** record,
                           uint32_t* size) {
    const Leaders& leaders = in.leaders;
    const unsigned cells = in.cells;
    if (!in.HasBoth()) return CodecResult::Fail;
    // Two id bytes and four bytes per cell: 4 cells need 18. The copy below relies on this check.
    if (!block.empty() && block.size() < 2 + 4 * size_t{cells}) return CodecResult::Fail;
    auto* r = builder.Allocate<sBEAMDATA>(1);
    r->m_ulEnsembleNumber = leaders.Number();
    r->m_sTime = leaders.Clock();
    r->m_usNumCells = static_cast<uint16_t>(cells);
    r->m_usCellLength = leaders.CellLength();
    r->m_usFirstCellTop = leaders.FirstCellTop();
    int16_t* const beams[4] = {builder.Array<int16_t>(cells), builder.Array<int16_t>(cells),
                               builder.Array<int16_t>(cells), builder.Array<int16_t>(cells)};
    r->m_psBeam1 = beams[0];
    r->m_psBeam2 = beams[1];
    r->m_psBeam3 = beams[2];
    r->m_psBeam4 = beams[3];
    if (block.empty()) {
        // Unlike the velocities, missing data is marked as bad here; -32768 cannot be mistaken for
        // a stored byte of 0 to 255.
        for (int16_t* a : beams) std::fill_n(a, cells, kBadRaw);
    } else {
        const uint8_t* cell = block.data() + 2;
        for (unsigned i = 0; i < cells; ++i, cell += 4)
            for (unsigned b = 0; b < 4; ++b) beams[b][i] = cell[b];
    }
    *record = r;
    *size = static_cast<uint32_t>(sizeof *r + 4 * cells * sizeof(int16_t));
    return CodecResult::Ok;
}

CodecResult BottomTrackRecord(RecordBuilder& builder, Bytes bt, void** record, uint32_t* size) {
    if (bt.size() < kBottomTrackMin) return CodecResult::Fail;
    const bool longForm = bt.size() > kBottomTrackShortMax;
    auto* r = builder.Allocate<sBOTTOMTRACK>(1);
    double sum = 0;
    int ranges = 0;
    for (unsigned b = 0; b < 4; ++b) {
        uint32_t raw = ReadU16(bt, 16 + 2 * b);
        // The long form holds a third byte per beam, which extends the range to 24 bits: 4464 with
        // a high byte of 1 is 70000 cm, so 700 m.
        if (longForm) raw += static_cast<uint32_t>(bt[77 + b]) << 16;
        r->m_dBeamRange[b] = raw * 0.01;
        // A zero range counts as no reading and stays out of the mean.
        if (raw != 0) {
            sum += r->m_dBeamRange[b];
            ++ranges;
        }
    }
    // At least three beams are needed. Ranges of 1000, 1100, 1200 and 0 cm give 11 m; with two
    // readings the mean is 0.
    r->m_dMeanRange = ranges >= 3 ? sum / ranges : 0.0;
    // The boat's velocity has the opposite sign of the stored one: raw 120 gives -0.12. A bad
    // value becomes -32768.0 unscaled, which is not kBadVelocity.
    auto boat = [&](size_t off) {
        const int16_t raw = ReadI16(bt, off);
        return raw == kBadRaw ? -32768.0 : -0.001 * raw;
    };
    r->m_dBoatVelocity1 = boat(24);
    r->m_dBoatVelocity2 = boat(26);
    for (unsigned b = 0; b < 4; ++b) {
        // The same stored words as for the boat, but with their sign kept: raw 120 gives 0.12.
        const int16_t raw = ReadI16(bt, 24 + 2 * b);
        r->m_dBeamVelocity[b] = raw == kBadRaw ? -32768.0 : 0.001 * raw;
    }
    std::memcpy(r->m_ucCorrelation, bt.data() + 32, 4);
    // The short form leaves the signal strengths at zero.
    if (longForm) std::memcpy(r->m_ucSignalStrength, bt.data() + 72, 4);
    std::memcpy(r->m_ucEvalAmplitude, bt.data() + 36, 4);
    r->m_ucMode = bt[9];
    r->m_usPings = ReadU16(bt, 2);
    *record = r;
    *size = sizeof *r;
    return CodecResult::Ok;
}

// The velocities with their ranges, directions and cell depths, for a downward or upward looking
// instrument.
CodecResult VelocitiesV2Record(RecordBuilder& builder, const RecordSource& in, bool down, void** record,
                               uint32_t* size) {
    const Leaders& leaders = in.leaders;
    const unsigned cells = in.cells;
    if (!in.HasBoth() || leaders.CoordinateByte() > 39) return CodecResult::Fail;
    auto* r = builder.Allocate<sENSVELV2>(1);
    const double cellLength = leaders.CellLength();
    const double dist = leaders.DistCell1();
    r->m_ulEnsembleNumber = leaders.Number();
    r->m_sTime = leaders.Clock();
    r->m_usCellLength = leaders.CellLength();
    r->m_usNumCells = static_cast<uint16_t>(cells);
    // Computed in doubles and cut at the end, so an odd length can differ from FirstCellTop:
    // distance 100 and length 51 give 74 here and 75 there. The bottom of the last cell adds half
    // a length: 3 * 50 + 25 + 100 = 275.
    r->m_usFirstCellTop = Truncate<uint16_t>(dist - cellLength * 0.5);
    r->m_usLastCellBottom =
        Truncate<uint16_t>((static_cast<double>(cells) - 1) * cellLength + cellLength * 0.5 + dist);
    r->m_dTime = EnsembleClockSeconds(r->m_sTime);
    r->m_dTransducerDepth = leaders.SensorDepth();
    SCountedValues* arrays[] = {&r->m_Magnitude, &r->m_Velocity1, &r->m_Velocity2, &r->m_Velocity3,
                                &r->m_Velocity4, &r->m_Range, &r->m_Direction, &r->m_CellDepth};
    // The counts are set even for zero cells, where the value pointers stay null.
    for (SCountedValues* a : arrays) {
        a->m_ulCount = cells;
        a->m_pdValues = builder.Array<double>(cells);
    }
    double* const beams[4] = {r->m_Velocity1.m_pdValues, r->m_Velocity2.m_pdValues, r->m_Velocity3.m_pdValues,
                              r->m_Velocity4.m_pdValues};
    VelocitiesInto(in.velocity, cells, beams);
    // The transducer depth is in metres, ranges and cell depths are in centimetres.
    const double depthCm = r->m_dTransducerDepth * 100;
    DirectionOf direction;
    for (unsigned i = 0; i < cells; ++i) {
        const double v1 = beams[0][i], v2 = beams[1][i];
        r->m_Magnitude.m_pdValues[i] = Magnitude(v1, v2);
        // Distance to the middle of the cell: 100, 150, 200 and 250 for four cells of 50.
        const double range = i * cellLength + dist;
        r->m_Range.m_pdValues[i] = range;
        r->m_Direction.m_pdValues[i] = direction(v1, v2);
        // Looking down, cells lie below the transducer; looking up, above it. At 120 cm a range of
        // 100 gives 220 or 20.
        r->m_CellDepth.m_pdValues[i] = down ? range + depthCm : depthCm - range;
    }
    *record = r;
    *size = sizeof *r;
    return CodecResult::Ok;
}

}  // namespace

CodecResult CEnsembleCodec::GetData(uint32_t kind, const RecordAllocator& allocator, void** record, uint32_t* size) {
    *record = nullptr;
    *size = 0;
    if (!Decodable()) return CodecResult::Fail;
    const Views& v = TakeViews();
    RecordSource in;
    in.leaders = {buffer_.View(v.fixed), buffer_.View(v.variable)};
    // These two flags are the length checks that the record functions rely on when they read the
    // leaders.
    in.hasFixed = in.leaders.fixed.size() >= kFixedLeaderMin;
    in.hasVariable = in.leaders.variable.size() >= kVariableLeaderMin;
    // Without a usable fixed leader the cell count is 0, and so the length check of the velocity
    // block asks for its two id bytes alone.
    in.cells = in.hasFixed ? in.leaders.Cells() : 0;
    in.velocity = buffer_.View(v.velocity);
    // Two id bytes and eight bytes per cell: 4 cells need 34. Other kinds of record are still
    // given.
    if (!in.velocity.empty() && in.velocity.size() < 2 + 8 * size_t{in.cells}) {
        // a velocity block too short for the cell count is refused by every velocity record
        if (kind == eEnsVelocities || kind == eEnsVelV2DownLook || kind == eEnsVelV2UpLook) return CodecResult::Fail;
    }

    try {
        // Declared inside the try, so its destructor has released the blocks before the handler
        // runs.
        RecordBuilder builder(allocator);
        CodecResult result = CodecResult::Fail;
        switch (kind) {
            case eRawEnsemble: result = RawEnsembleRecord(builder, buffer_.Bytes(), record, size); break;
            case eDeploymentInfo: result = DeploymentInfoRecord(builder, in, record, size); break;
            case eConfigInfo: result = ConfigInfoRecord(builder, in, record, size); break;
            case eFixedLeader:
                result = LeaderCopyRecord(builder, in.leaders.fixed, kFixedLeaderMin, kFixedLeaderCopy, record, size);
                break;
            case eVariableLeader:
                result = LeaderCopyRecord(builder, in.leaders.variable, kVariableLeaderMin, kVariableLeaderCopy,
                                          record, size);
                break;
            case eEnsVelocities: result = VelocitiesRecord(builder, in, record, size); break;
            case eInstrumentInfo: result = InstrumentInfoRecord(builder, in, buffer_.View(v.aux), record, size); break;
            case eSignalStrengths: result = BeamDataRecord(builder, in, buffer_.View(v.echo), record, size); break;
            case eCorrelations: result = BeamDataRecord(builder, in, buffer_.View(v.correlation), record, size); break;
            case eBottomTrack: result = BottomTrackRecord(builder, buffer_.View(v.bottomTrack), record, size); break;
            case eEnsVelV2DownLook:
            case eEnsVelV2UpLook:
                result = VelocitiesV2Record(builder, in, kind == eEnsVelV2DownLook, record, size);
                break;
            // An unknown kind keeps the initial Fail.
            default: break;
        }
        // Has to come after the record function has reported Ok; without it the builder would free
        // the record that the caller is about to receive.
        if (result == CodecResult::Ok) builder.Release();
        return result;
    } catch (const std::bad_alloc&) {
        *record = nullptr;
        *size = 0;
        return CodecResult::Fail;
    }
}

CodecResult CEnsembleCodec::GetDataPerIndex(uint32_t index, uint32_t flags, const RecordAllocator& allocator,
                                            void** block, uint32_t* size) {
    // Other flags do nothing and answer Ok; *block and *size keep what the caller put there. The
    // failures below leave them untouched too.
    if (flags > 2) return CodecResult::Ok;
    const bool decodable = Decodable();
    const Views& v = TakeViews();
    if (flags == 0) {
        if (!decodable) return CodecResult::Fail;
        const Bytes velocity = buffer_.View(v.velocity);
        const Bytes fixed = buffer_.View(v.fixed);
        const size_t cells = fixed.size() >= kFixedLeaderMin ? fixed[9] : 0;
        double values[4] = {0, 0, 0, 0};
        // Without a velocity block the answer is four zeros, whatever the index.
        if (!velocity.empty()) {
            // The index has to lie within the cell count and its eight bytes within the block:
            // index 3 needs 34 bytes. The first test also keeps the sum in the second one small.
            if (index >= cells || 2 + 8 * (size_t{index} + 1) > velocity.size()) return CodecResult::InvalidArgument;
            for (unsigned b = 0; b < 4; ++b) values[b] = ReadI16(velocity, 2 + 8 * size_t{index} + 2 * b) * 0.001;
        }
        // A single block that belongs to the caller and goes back through the same allocator.
        auto* out = static_cast<double*>(allocator.allocate(sizeof values));
        if (!out) return CodecResult::Fail;
        std::memcpy(out, values, sizeof values);
        *block = out;
        *size = sizeof values;
        return CodecResult::Ok;
    }
    const size_t want = flags == 1 ? sizeof(sSTATIONINFOSHORT) : sizeof(sSTATIONINFO);
    // An ensemble that cannot be decoded gives an empty span, which the size check below turns
    // into Fail. A longer block is cut to the struct.
    const Bytes station = decodable ? buffer_.View(flags == 1 ? v.stationShort : v.station) : Bytes{};
    if (station.size() < want) return CodecResult::Fail;
    auto* out = static_cast<uint8_t*>(allocator.allocate(want));
    if (!out) return CodecResult::Fail;
    std::memcpy(out, station.data(), want);
    *block = out;
    *size = static_cast<uint32_t>(want);
    return CodecResult::Ok;
}

CodecResult CEnsembleCodec::SetDataPerIndex(uint32_t index, std::span<const uint8_t> data, uint32_t flags) {
    if (flags > 2) return CodecResult::Ok;
    if (!Decodable()) return CodecResult::Fail;
    if (flags == 0) {
        // Four doubles in m/s, one per beam.
        if (data.size() < 4 * sizeof(double)) return CodecResult::InvalidArgument;
        const Views& v = TakeViews();
        if (!v.velocity) return CodecResult::Ok;  // nothing to write into
        const Bytes fixed = buffer_.View(v.fixed);
        const size_t cells = fixed.size() >= kFixedLeaderMin ? fixed[9] : 0;
        // The same bounds as in GetDataPerIndex; here they keep the write inside the velocity
        // block.
        if (index >= cells || 2 + 8 * (size_t{index} + 1) > v.velocity.size) return CodecResult::InvalidArgument;
        auto bytes = buffer_.MutableBytes();
        for (unsigned b = 0; b < 4; ++b) {
            double value;
            // Copied out because the bytes of the span need not be aligned for a double.
            std::memcpy(&value, data.data() + b * sizeof(double), sizeof value);
            double scaled = value * 1000;
            // Rounds half away from zero together with the cut of the cast: -0.25 becomes -250.5
            // and then -250.
            scaled += scaled < 0 ? -0.5 : 0.5;
            // NaN is stored as bad, and clamping comes before the cast, which would be undefined
            // out of range. 40 m/s is stored as 32767, and -32.768 returns to the bad value.
            const int16_t raw = std::isnan(scaled) ? kBadRaw : static_cast<int16_t>(std::clamp(scaled, -32768.0, 32767.0));
            WriteU16(bytes, v.velocity.offset + 2 + 8 * size_t{index} + 2 * b, static_cast<uint16_t>(raw));
        }
        // stamp and checksum stay as they were until the ensemble is next loaded
        return CodecResult::Ok;
    }
    const size_t want = flags == 1 ? sizeof(sSTATIONINFOSHORT) : sizeof(sSTATIONINFO);
    if (data.size() < want) return CodecResult::InvalidArgument;
    // Sized for the long form and used for both, so the short struct must not grow beyond it.
    uint8_t block[sizeof(sSTATIONINFO)];
    std::memcpy(block, data.data(), want);
    // The id is set in the copy, so the first two bytes of the caller's data do not matter and
    // stay unchanged.
    WriteU16(std::span<uint8_t>(block, want), 0, flags == 1 ? eStationInfoShortID : eStationInfoID);
    if (!buffer_.InsertDataType({block, want})) return CodecResult::Fail;
    TakeViews();
    return CodecResult::Ok;
}

// Expected standard deviation of the velocity for a number of pings. 0 means that it cannot be
// worked out, as with missing leaders, a zero lag or zero pings.
double CEnsembleCodec::GetExpectedSigma(uint32_t pings) {
    if (!Decodable()) return 0.0;
    const Views& v = TakeViews();
    const Bytes fixed = buffer_.View(v.fixed);
    const Bytes variable = buffer_.View(v.variable);
    if (fixed.size() < kFixedLeaderMin || variable.size() < kVariableLeaderMin) return 0.0;
    const double lag = ReadU16(fixed, 40) * 0.01;
    if (lag == 0) return 0.0;
    // The bandwidth fills bytes 50 and 51; a shorter fixed leader counts as 1.
    const unsigned bw = fixed.size() >= 52 ? ReadU16(fixed, 50) : 1;
    const double theta = BeamAngle(fixed[5] & 3) * 0.01745329251994329;
    const double d = ReadU16(fixed, 12) * 0.01;
    const double f = FrequencyHz(fixed[4] & 7);
    const double c = ReadI16(variable, 14);
    const double n = pings;
    const double s = 750 * std::cos(theta) * c;
    const double va = (s / 1500 * c) / (4 * f * lag);
    // Reduces to d * c / (1500 * lag) + 1, the lags that fit in a cell plus one: a 0.5 m cell, 0.6
    // m lag and 1500 m/s give 1.83.
    const double k0 = d / (s / (4 * f * va)) + 1;
    // Catches a frequency of 0 and a sound speed of 0. It has to stand before the cast below,
    // since clamp does not remove NaN.
    if (!std::isfinite(k0) || !std::isfinite(va)) return 0.0;
    // The lower bound of 2 keeps u at 0.5 or above, the upper one keeps the cast defined. 1.83
    // becomes 2 and u = 0.5; from 10 on u stays at 0.9.
    const auto ki = static_cast<uint32_t>(std::clamp(k0, 2.0, 4294967295.0));
    const double u = std::clamp(1 - 1.0 / ki, 0.5, 0.9);
    double k;
    if (bw != 0)
        k = f == 76800 ? 21 : f == 122880 ? 339 : f == 614400 ? 169 : 85;
    else
        k = f == 76800 ? 5 : f == 122880 ? 90 : f == 614400 ? 38 : 19;
    const double q = std::sqrt((1 - u * u) / (2 * k * d * u * u));
    // Falls with the square root of the pings: four times as many halve it.
    const double sigma = q * va * 41.380285203892804 / (std::sin(theta) * std::sqrt(2.0)) / std::sqrt(n);
    // A cell length or ping count of 0 divides by zero above and ends here as 0.
    return std::isfinite(sigma) ? sigma : 0.0;
}

}  // namespace velmora
