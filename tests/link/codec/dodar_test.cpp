// The Dodar components created by ProgID: the codec's two interfaces over one implementation,
// task-allocated outputs, result codes, and the averaged-data writer's exact lines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "link/codec/avg_writer.h"
#include "link/codec/codec_interfaces.h"
#include "link/codec/ensemble_buffer.h"
#include "link/codec/ensemble_builder.h"
#include "platform/com/com.h"
#include "tests/support/test_support.h"

namespace velmora::test {
namespace {

using com::ComPtr;
using Bytes = std::vector<uint8_t>;

// Ensembles built here differ only in their number, so two of them have the same length and a test
// can compare one's size with the other's.
Bytes Ensemble(uint32_t number) {
    EnsembleSpec spec;
    spec.number = number;
    return BuildEnsemble(spec);
}

// Feeds bytes through one interface and takes results from the other, which works only if both
// reach the same object state. The second ProgID is only checked for creation.
TEST(Dodar, CodecAnswersOnBothInterfacesByEitherProgId) {
    TestRoot root;
    ComPtr<ICodec> codec;
    ASSERT_EQ(com::CreateInstance(u"Dodar.ADCP_V1.2", &codec), S_OK);
    ComPtr<IADCP_V1> adcp;
    ASSERT_EQ(codec->QueryInterface(IADCP_V1::kIID, adcp.PutVoid()), S_OK);
    ComPtr<IADCP_V1> other;
    ASSERT_EQ(com::CreateInstance(u"Dodar.ADCP_V1", &other), S_OK);

    // two ensembles in one chunk through ICodec, then decoding through IADCP_V1 of the same object
    Bytes chunk = Ensemble(7);
    const Bytes second = Ensemble(8);
    chunk.insert(chunk.end(), second.begin(), second.end());
    uint32_t size = static_cast<uint32_t>(chunk.size());
    uint8_t* out = nullptr;
    // The size goes in as the chunk's byte count and comes back as the length of the one ensemble
    // delivered. Ensemble 7 comes out here; its length equals that of ensemble 8, hence the
    // comparison with second.
    ASSERT_EQ(codec->VerifyData(&size, chunk.data(), &out), S_OK);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(size, second.size());
    CoTaskMemFree(out);
    size = 0;
    // A call with size 0 and no input asks for what is still waiting. Ensemble 8 comes out through
    // the other interface, which shows that the pending bytes belong to the object.
    ASSERT_EQ(adcp->VerifyData(&size, nullptr, &out), S_OK);
    EXPECT_EQ(Bytes(out, out + size), second);
    CoTaskMemFree(out);
    size = 0;
    // Running dry is not an error: the result is still S_OK, so a caller has to look at the zero
    // size or the null pointer to stop draining.
    ASSERT_EQ(codec->VerifyData(&size, nullptr, &out), S_OK);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(out, nullptr);

    uint8_t* record = nullptr;
    ASSERT_EQ(adcp->GetData(&size, &record, eEnsVelocities), S_OK);
    auto* v = reinterpret_cast<sENSVELOCITIES*>(record);
    EXPECT_EQ(v->m_ulEnsembleNumber, 8u);
    // The reported size counts the five arrays as well as the struct: 5 arrays of 4 doubles add
    // 160 bytes, although each array is an allocation of its own.
    EXPECT_EQ(size, sizeof(sENSVELOCITIES) + 5 * 4 * sizeof(double));
    EXPECT_DOUBLE_EQ(v->m_pdVelocity3[1], GeneratedVelocity(1, 2) * 0.001);
    // The arrays are freed before the record, because the only pointers to them are stored inside
    // it.
    for (double* a : {v->m_pdMagnitude, v->m_pdVelocity1, v->m_pdVelocity2, v->m_pdVelocity3, v->m_pdVelocity4})
        CoTaskMemFree(a);
    CoTaskMemFree(record);

    // An unknown kind fails and also clears both outputs, so the stale pointer to the freed record
    // is gone afterwards. GetDataPerIndex behaves differently and leaves its outputs alone on
    // failure.
    ASSERT_EQ(codec->GetData(&size, &record, 10), E_FAIL);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(record, nullptr);

    // Starts negative so that the check for a positive value proves the call wrote a result.
    double sigma = -1;
    EXPECT_EQ(adcp->GetExpectedSigma(10, &sigma), S_OK);
    EXPECT_GT(sigma, 0);
    EXPECT_EQ(adcp->GetSize(&size), S_OK);
    EXPECT_EQ(size, second.size());
}

TEST(Dodar, StatusRecordsAndRefusedInput) {
    TestRoot root;
    ComPtr<IADCP_V1> codec;
    ASSERT_EQ(com::CreateInstance(u"Dodar.ADCP_V1.2", &codec), S_OK);
    Bytes e = Ensemble(3);
    ASSERT_EQ(codec->SetData(static_cast<uint32_t>(e.size()), e.data()), S_OK);
    // The three known statuses map to HRESULTs with the severity bit clear, so SUCCEEDED() is true
    // for them and only a comparison with the exact code tells them from S_OK. Status 9 is unknown
    // and gives a real failure.
    const std::pair<uint32_t, HRESULT> cases[] = {{eChecksumError, 0x40064}, {eMissingEnsemble, 0x40065},
                                                 {eEnsNumTooSmall, 0x40066}, {9, E_UNEXPECTED}};
    for (const auto& [status, expected] : cases) {
        sENSEMBLESTATUS record{ENSEMBLE_STATUS_ID, {}, status, 4, 0};
        EXPECT_EQ(codec->SetData(sizeof record, reinterpret_cast<uint8_t*>(&record)), expected);
    }
    uint8_t junk[3] = {1, 2, 3};
    EXPECT_EQ(codec->SetData(3, junk), E_UNEXPECTED);
    uint32_t size = 0;
    uint8_t* raw = nullptr;
    ASSERT_EQ(codec->GetData(&size, &raw, eRawEnsemble), S_OK);  // the ensemble stayed
    EXPECT_EQ(Bytes(raw, raw + size), e);
    CoTaskMemFree(raw);
}

TEST(Dodar, PerIndexOutputsAndDefaults) {
    TestRoot root;
    ComPtr<ICodec> codec;
    ASSERT_EQ(com::CreateInstance(u"Dodar.ADCP_V1.2", &codec), S_OK);
    ComPtr<IADCP_V1> adcp;
    ASSERT_EQ(codec->QueryInterface(IADCP_V1::kIID, adcp.PutVoid()), S_OK);
    Bytes e = Ensemble(3);
    ASSERT_EQ(adcp->SetData(static_cast<uint32_t>(e.size()), e.data()), S_OK);

    uint32_t size = 99;
    // A marker address that is never read or freed; finding it unchanged proves that a call did
    // not touch the output pointer.
    auto* sentinel = reinterpret_cast<uint8_t*>(0x10);
    uint8_t* block = sentinel;
    EXPECT_EQ(adcp->GetDataPerIndex(0, &size, &block, 1), E_FAIL);  // no short station block
    EXPECT_EQ(block, sentinel);
    EXPECT_EQ(size, 99u);
    // S_OK does not promise a block here: kind 5 succeeds but writes neither output, so the result
    // code alone does not tell a caller that there is something to free.
    EXPECT_EQ(adcp->GetDataPerIndex(0, &size, &block, 5), S_OK);
    EXPECT_EQ(block, sentinel);
    EXPECT_EQ(adcp->GetDataPerIndex(50, &size, &block, 0), E_INVALIDARG);
    EXPECT_EQ(block, sentinel);

    sSTATIONINFO station{};
    station.m_dSectionWidth = 4.25;
    ASSERT_EQ(adcp->SetDataPerIndex(0, sizeof station, reinterpret_cast<uint8_t*>(&station), 2), S_OK);
    ASSERT_EQ(adcp->GetDataPerIndex(0, &size, &block, 2), S_OK);
    ASSERT_EQ(size, 74u);
    sSTATIONINFO back;
    std::memcpy(&back, block, sizeof back);
    CoTaskMemFree(block);
    // The test never sets the id itself. The unary plus makes a temporary copy of the value, since
    // EXPECT_EQ binds its arguments by reference and a struct field may be unaligned.
    EXPECT_EQ(+back.m_usID, 0x2021);
    EXPECT_EQ(+back.m_dSectionWidth, 4.25);

    int32_t configSize = 5;
    uint8_t* config = sentinel;
    // Succeeds without writing either output, so the size stays 5 and the marker pointer stays in
    // place.
    EXPECT_EQ(codec->GetConfiguration(&configSize, &config), S_OK);
    EXPECT_EQ(configSize, 5);
    EXPECT_EQ(config, sentinel);
    EXPECT_EQ(codec->SetConfiguration(0, nullptr, 0), S_OK);
    EXPECT_EQ(codec->ShowDialog(0), S_OK);
    char16_t* name = nullptr;
    ASSERT_EQ(codec->GetName(&name), S_OK);
    EXPECT_EQ(std::u16string(name), u"ADCP Dodar");
    CoTaskMemFree(name);
}

TEST(Dodar, WavesIsRegisteredButNotCreated) {
    TestRoot root;
    CLSID clsid{};
    // The ProgID lookup is checked on its own first, so the failure below can be pinned on
    // creating the object and not on a missing registration.
    ASSERT_EQ(CLSIDFromProgID(u"Dodar.ADCP_Waves.1", &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_ADCP_Waves);
    ComPtr<IADCP_Waves> waves;
    EXPECT_EQ(com::CreateInstance(u"Dodar.ADCP_Waves.1", &waves), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_FALSE(waves);
}

// --- Averaged-data writer -------------------------------------------------------------------------

void PutText(Bytes& r, size_t offset, std::u16string_view text) {
    // Writes one 16-bit unit per character and no terminator; the text ends because the record was
    // zero-filled beforehand.
    for (size_t i = 0; i < text.size(); ++i) WriteU16(r, offset + 2 * i, text[i]);
}
void PutF32(Bytes& r, size_t offset, float v) { std::memcpy(r.data() + offset, &v, 4); }

Bytes HeaderRecord() {
    using namespace avg_header;
    Bytes r(kAvgRecordSize, 0);
    PutText(r, kText1, u"SITE A");
    PutText(r, kText2, u"T2");
    PutText(r, kText3, u"T3");
    WriteU16(r, kInteger1, 7);
    WriteU16(r, kCellLength, 25);
    WriteU16(r, kInteger2, 3);
    WriteU16(r, kCount, 4);
    WriteU16(r, kFirstCell, 2);
    WriteU16(r, kLastCell, 10);
    WriteU16(r, kDistCell1, 50);
    PutF32(r, kValue1, 1.5f);
    for (int i = 0; i < 6; ++i) PutF32(r, kValues2To7 + 4 * i, static_cast<float>(i + 1));
    PutF32(r, kFactor, 0.5f);
    return r;
}

// The float values are exact in binary, so the expected text does not hang on rounding.
Bytes DataRecord(uint16_t top, uint16_t bottom) {
    using namespace avg_data;
    Bytes r(kAvgRecordSize, 0);
    WriteU16(r, kRecordNumber, 12);
    PutText(r, kText, u"B1");
    PutF32(r, kValueA, 1.25f);
    PutF32(r, kValueB, 2.5f);
    PutF32(r, kValueC, 3.75f);
    PutF32(r, kValueD, 4.5f);
    for (int i = 0; i < 4; ++i) PutF32(r, kValuesEToH + 4 * i, 0.125f * (i + 1));
    WriteU16(r, kTopDistance, top);
    WriteU16(r, kBottomDistance, bottom);
    return r;
}

std::string Line(IADCP_AvgFile* writer, uint32_t kind = 0) {
    // Both outputs start with wrong values, so a call that left them unwritten could not pass for
    // a good line. The text is then taken by its size, not up to a terminator.
    uint32_t size = 77;
    uint8_t* text = reinterpret_cast<uint8_t*>(0x10);
    EXPECT_EQ(writer->GetData(&size, &text, kind), S_OK);
    std::string line(reinterpret_cast<const char*>(text), size);
    CoTaskMemFree(text);
    return line;
}

TEST(AvgFile, HeaderThenDataLines) {
    TestRoot root;
    ComPtr<IADCP_AvgFile> writer;
    ASSERT_EQ(com::CreateInstance(u"Dodar.ADCP_AvgFile.1", &writer), S_OK);
    Bytes header = HeaderRecord();
    ASSERT_EQ(writer->SetData(static_cast<uint32_t>(header.size()), header.data()), S_OK);
    EXPECT_EQ(Line(writer.Get()),
              "$ADCPH,SITE A,0007,1.50,T2,T3,0.25,0003,2.00,0002,0010,0.75,2.75,1.000,2.000,3.000,4.000,5.000,6.000\r\n");
    Bytes data = DataRecord(100, 300);
    // The header has to come first: its cell length of 25 supplies the half cell, 12 in whole
    // centimetres, that shifts the top and bottom distances.
    ASSERT_EQ(writer->SetData(static_cast<uint32_t>(data.size()), data.data()), S_OK);
    // top (100 + 25 / 2) cm, bottom (300 - 12) cm, thickness the difference
    EXPECT_EQ(Line(writer.Get()), "$HADCP,000012,B1,1.25,2.50,3.75,4.50,0.125,0.250,0.375,0.500,1.12,2.88,1.76\r\n");
    // without a new record the line repeats
    EXPECT_EQ(Line(writer.Get()), "$HADCP,000012,B1,1.25,2.50,3.75,4.50,0.125,0.250,0.375,0.500,1.12,2.88,1.76\r\n");
    // A top distance of 0 prints as 0.00 with no half cell added, and the thickness becomes 0.00
    // too, while the bottom is still worked out as 2.88.
    Bytes noTop = DataRecord(0, 300);
    writer->SetData(static_cast<uint32_t>(noTop.size()), noTop.data());
    EXPECT_EQ(Line(writer.Get()), "$HADCP,000012,B1,1.25,2.50,3.75,4.50,0.125,0.250,0.375,0.500,0.00,2.88,0.00\r\n");

    uint32_t size = 5;
    uint8_t* text = reinterpret_cast<uint8_t*>(0x10);
    // A kind other than 0 yields no text but still succeeds, with both outputs cleared.
    EXPECT_EQ(writer->GetData(&size, &text, 1), S_OK);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(text, nullptr);

    // Initialize starts over with a header
    ASSERT_EQ(writer->Initialize(), S_OK);
    writer->SetData(static_cast<uint32_t>(header.size()), header.data());
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(Line(writer.Get()).rfind("$ADCPH,SITE A,", 0), 0u);

    ComPtr<ICodec> codec;
    ASSERT_EQ(writer->QueryInterface(ICodec::kIID, codec.PutVoid()), S_OK);
    char16_t* name = nullptr;
    ASSERT_EQ(codec->GetName(&name), S_OK);
    EXPECT_EQ(std::u16string(name), u"ADCP Average Dodar");
    CoTaskMemFree(name);
    uint32_t verify = 3;
    uint8_t* verifyOut = reinterpret_cast<uint8_t*>(0x10);
    // For this component VerifyData succeeds and leaves both arguments as they were, unlike the
    // ensemble codec, which sets them to zero and null when nothing is pending.
    EXPECT_EQ(codec->VerifyData(&verify, nullptr, &verifyOut), S_OK);
    EXPECT_EQ(verify, 3u);
    EXPECT_EQ(verifyOut, reinterpret_cast<uint8_t*>(0x10));
}

TEST(AvgFile, OversizedAndUnterminatedRecordsStayInBounds) {
    CAvgLineWriter writer;
    Bytes big(5000, 0x41);  // every text field full, no terminator anywhere
    writer.SetData(big);
    const std::string header = writer.NextLine();
    EXPECT_EQ(header.rfind("$ADCPH,", 0), 0u);
    // Each text unit is 0x4141, which takes three bytes in UTF-8, so the bound allows 1023
    // characters at three bytes each.
    EXPECT_LE(header.size(), 1023u * 3);
    // The same bytes now come out as a data line: the writer goes by its own state, header first
    // and data after, not by the record's content.
    writer.SetData(big);
    EXPECT_EQ(writer.NextLine().rfind("$HADCP,", 0), 0u);
}

}  // namespace
}  // namespace velmora::test
