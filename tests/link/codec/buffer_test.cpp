// The ensemble buffer: block insertion, loading with a wrong checksum, and the integrity stamp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "link/codec/ensemble_buffer.h"
#include "link/codec/ensemble_builder.h"

namespace velmora::test {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes BuiltFrame(bool intact) {
    EnsembleSpec spec;
    spec.intact = intact;
    return BuildEnsemble(spec);
}

// A block of `size` bytes that opens with its data-type id.
Bytes Block(uint16_t id, size_t size, uint8_t fill) {
    Bytes block(size, fill);
    WriteU16(block, 0, id);
    return block;
}

void LoadInto(CEnsembleBuffer& buffer, const Bytes& frame) {
    std::memcpy(buffer.Allocate(static_cast<uint16_t>(frame.size())), frame.data(), frame.size());
    ASSERT_TRUE(buffer.Load(static_cast<uint16_t>(frame.size())));
}

// The checksum's byte sum, in its three forms (the copy that sums as it goes among them), over every
// length around their 32- and 64-byte steps, with bytes that make each partial sum wrap past 65536
// many times over.
TEST(EnsembleBuffer, ByteSumIsTheSumModulo65536AtEveryLength) {
    Bytes ones(20000, 0xFF), mixed(20000);
    for (size_t i = 0; i < mixed.size(); ++i) mixed[i] = static_cast<uint8_t>((i * 2654435761u) >> 11);
    for (const Bytes* bytes : {&ones, &mixed}) {
        for (size_t n : {0, 1, 2, 15, 16, 17, 31, 32, 33, 63, 64, 65, 95, 96, 97, 127, 128, 129, 257, 1000, 16383, 20000}) {
            uint64_t sum = 0;
            for (size_t i = 0; i < n; ++i) sum += (*bytes)[i];
            EXPECT_EQ(ByteSum({bytes->data(), n}), static_cast<uint16_t>(sum % 65536)) << n;
            EXPECT_EQ(PortableByteSum({bytes->data(), n}), static_cast<uint16_t>(sum % 65536)) << n;
            Bytes copy(n + 1, 0xEE);
            EXPECT_EQ(CopyWithByteSum(copy.data(), {bytes->data(), n}), static_cast<uint16_t>(sum % 65536)) << n;
            EXPECT_TRUE(std::equal(copy.begin(), copy.begin() + static_cast<ptrdiff_t>(n), bytes->begin())) << n;
            EXPECT_EQ(copy[n], 0xEE) << n;  // not a byte further
            // and from an odd start, as a frame inside a file block lies
            if (n + 3 <= bytes->size()) {
                uint64_t shifted = 0;
                for (size_t i = 3; i < n + 3; ++i) shifted += (*bytes)[i];
                EXPECT_EQ(ByteSum({bytes->data() + 3, n}), static_cast<uint16_t>(shifted % 65536)) << n;
                EXPECT_EQ(PortableByteSum({bytes->data() + 3, n}), static_cast<uint16_t>(shifted % 65536)) << n;
                EXPECT_EQ(CopyWithByteSum(copy.data() + 1, {bytes->data() + 3, n}),
                          static_cast<uint16_t>(shifted % 65536))
                    << n;
            }
        }
    }
}

// The number written into a whole frame is the one its variable leader reads back, all 24 bits,
// and the frame stays sealed; a frame without a variable leader is left as it was.
TEST(EnsembleBuffer, AFrameTakesAnotherEnsembleNumberAndStaysSealed) {
    for (const uint32_t number : {1u, 0x1234u, 0xABCDEFu}) {
        SCOPED_TRACE(number);
        EnsembleSpec spec;
        spec.number = 77;
        Bytes frame = BuildEnsemble(spec);
        ASSERT_TRUE(SetEnsembleNumber(frame, number));
        spec.number = number;
        EXPECT_EQ(frame, BuildEnsemble(spec));
        CEnsembleBuffer buffer;
        LoadInto(buffer, frame);
        EXPECT_TRUE(buffer.IsIntact());
        EXPECT_EQ(buffer.GetStoredChecksum(), buffer.ComputeChecksum());
    }
    EnsembleSpec bare;
    Bytes frame = BuildEnsemble(bare);
    // The variable leader's id made another one: no block holds the number any more.
    const size_t leader = ReadU16(frame, kFrameHeaderSize + 2);
    frame[leader] = 0x7E;
    ResealFrame(frame);
    const Bytes before = frame;
    EXPECT_FALSE(SetEnsembleNumber(frame, 5));
    EXPECT_EQ(frame, before);
}

// A frame takes another clock as a built one would carry it, and the clock with the four-digit year
// where the variable leader holds one; the frame stays sealed.
TEST(EnsembleBuffer, AFrameTakesAnotherClockAndStaysSealed) {
    const SEnsembleTime later{24, 3, 16, 0, 0, 1, 25};
    EnsembleSpec spec;
    Bytes frame = BuildEnsemble(spec);
    ASSERT_TRUE(SetEnsembleTime(frame, later));
    spec.time = later;
    EXPECT_EQ(frame, BuildEnsemble(spec));  // the built leader's full clock is not set and stays so
    const auto read = EnsembleTimeOf(frame);
    ASSERT_TRUE(read);
    EXPECT_EQ(std::memcmp(&*read, &later, sizeof later), 0);

    // A leader whose full clock is set (century 20) has it moved along.
    Bytes full = BuildEnsemble(EnsembleSpec{});
    const size_t leader = ReadU16(full, kFrameHeaderSize + 2);
    const uint8_t old[] = {20, 24, 3, 15, 12, 0, 0, 0};
    std::memcpy(full.data() + leader + 57, old, sizeof old);
    ResealFrame(full);
    ASSERT_TRUE(SetEnsembleTime(full, {99, 12, 31, 23, 59, 59, 99}));
    const uint8_t moved[] = {19, 99, 12, 31, 23, 59, 59, 99};
    EXPECT_EQ(std::memcmp(full.data() + leader + 57, moved, sizeof moved), 0);
    CEnsembleBuffer buffer;
    LoadInto(buffer, full);
    EXPECT_TRUE(buffer.IsIntact());
    EXPECT_EQ(buffer.GetStoredChecksum(), buffer.ComputeChecksum());
}

TEST(EnsembleBuffer, InsertingAStationBlock) {
    for (bool intact : {true, false}) {
        SCOPED_TRACE(intact ? "intact" : "not intact");
        const Bytes frame = BuiltFrame(intact);
        CEnsembleBuffer buffer;
        LoadInto(buffer, frame);
        ASSERT_EQ(buffer.IsIntact(), intact);
        const uint8_t n = frame[5];
        const uint16_t oldLength = ReadU16(frame, 2);

        const Bytes block = Block(eStationInfoID, 74, 0xA5);
        ASSERT_TRUE(buffer.InsertDataType(block));
        const auto after = buffer.Bytes();
        EXPECT_EQ(after[5], n + 1);
        EXPECT_EQ(ReadU16(after, 2), oldLength + 76);
        for (uint8_t i = 0; i < n; ++i) EXPECT_EQ(ReadU16(after, 6 + 2 * i), ReadU16(frame, 6 + 2 * i) + 2);
        EXPECT_EQ(ReadU16(after, 6 + 2 * n), oldLength);
        // the block lies directly before the stamp
        EXPECT_EQ(0, std::memcmp(after.data() + oldLength, block.data(), block.size()));
        EXPECT_EQ(oldLength + 74u, ReadU16(after, 2) - 2u);
        EXPECT_TRUE(IsWellFormedFrame(after));
        EXPECT_EQ(buffer.IsIntact(), intact);
        buffer.CheckIntegrityStamp();
        EXPECT_EQ(buffer.IsIntact(), intact);  // re-sealing never makes a wrong stamp right
        const auto found = buffer.DataType(eStationInfoID);
        EXPECT_EQ(found.size(), 74u);
        // the data types before it are where they were, shifted by the new table entry
        EXPECT_EQ(0, std::memcmp(buffer.DataType(eVelocityID).data(), frame.data() + ReadU16(frame, 10),
                                 buffer.DataType(eVelocityID).size()));
    }
}

// Whether an ensemble is intact is judged on its bytes as they were loaded, however they change
// before anyone asks: an insertion re-seals it (intact stays intact, a wrong stamp stays wrong), and
// a byte changed at a stamp position after loading does not make an intact ensemble damaged.
TEST(EnsembleBuffer, IntactIsJudgedOnTheEnsembleAsLoaded) {
    for (bool intact : {true, false}) {
        SCOPED_TRACE(intact ? "intact" : "not intact");
        const Bytes frame = BuiltFrame(intact);
        {
            CEnsembleBuffer buffer;
            LoadInto(buffer, frame);
            ASSERT_TRUE(buffer.InsertDataType(Block(eStationInfoShortID, 34, 0x5A)));
            EXPECT_EQ(buffer.IsIntact(), intact);
            EXPECT_EQ(buffer.GetStoredIntegrityStamp() == buffer.ComputeIntegrityStamp(), intact);
        }
        {
            CEnsembleBuffer buffer;
            LoadInto(buffer, frame);
            // the first stamp position: the first byte behind the offset table
            buffer.MutableBytes()[kFrameHeaderSize + 2 * frame[5]] ^= 0xFF;
            EXPECT_EQ(buffer.IsIntact(), intact);
        }
        {
            // a copy loaded whole judges the same
            CEnsembleBuffer buffer;
            ASSERT_TRUE(buffer.LoadCopy(frame));
            EXPECT_EQ(buffer.IsIntact(), intact);
            EXPECT_TRUE(std::equal(frame.begin(), frame.end(), buffer.Bytes().begin()));
        }
    }
}

TEST(EnsembleBuffer, InsertNeedsALoadedEnsembleAndRoomInSixteenBits) {
    CEnsembleBuffer buffer;
    Bytes block(74, 0);
    EXPECT_FALSE(buffer.InsertDataType(block));
    EnsembleSpec spec;
    spec.cells = 255;
    spec.extraBlocks = {Bytes(0x4000, 0x01)};  // big, but a loaded ensemble may exceed a live frame
    Bytes frame = BuildEnsemble(spec);
    LoadInto(buffer, frame);
    const uint16_t size = buffer.Size();
    Bytes huge(0xFFFF - size, 0);
    WriteU16(huge, 0, 0x5555);
    EXPECT_FALSE(buffer.InsertDataType(huge));
    EXPECT_EQ(buffer.Size(), size);
    EXPECT_TRUE(IsWellFormedFrame(buffer.Bytes()));
}

TEST(EnsembleBuffer, LoadRepairsTheChecksumAndKeepsItsOwnStamp) {
    CEnsembleBuffer buffer;
    LoadInto(buffer, BuildEnsemble({}));
    ASSERT_TRUE(buffer.IsIntact());
    // the next ensemble arrives with a wrong stamp and a wrong checksum: the previous one being
    // intact must not make it intact
    EnsembleSpec spec;
    spec.intact = false;
    Bytes damaged = BuildEnsemble(spec);
    damaged.back() ^= 0x11;
    LoadInto(buffer, damaged);
    EXPECT_FALSE(buffer.IsIntact());
    EXPECT_EQ(buffer.ComputeChecksum(), buffer.GetStoredChecksum());
    buffer.CheckIntegrityStamp();
    EXPECT_FALSE(buffer.IsIntact());
    // the instrument's own stamp bytes are left as they came
    EXPECT_EQ(buffer.GetStoredIntegrityStamp(), ReadU16(damaged, damaged.size() - 4));
}

TEST(EnsembleBuffer, FindDataTypeTakesTheFirstOfAnId) {
    EnsembleSpec spec;
    Bytes first(10, 1), second(20, 2);
    WriteU16(first, 0, 0x3333);
    WriteU16(second, 0, 0x3333);
    spec.extraBlocks = {first, second};
    CEnsembleBuffer buffer;
    LoadInto(buffer, BuildEnsemble(spec));
    EXPECT_EQ(buffer.GetDataTypeSize(0x3333), 10);
    EXPECT_EQ(buffer.GetDataTypeSize(0x4444), 0);
}

}  // namespace
}  // namespace velmora::test
