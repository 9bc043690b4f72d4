// The default components answer every operation with S_OK and leave the caller's outputs as the
// caller set them.
#include <gtest/gtest.h>

#include "link/bases/base_interfaces.h"
#include "link/codec/codec_interfaces.h"
#include "link/include/port.h"
#include "tests/support/test_support.h"

using velmora::com::ComPtr;
using velmora::com::CreateInstance;

namespace {

BYTE* const kPreset = reinterpret_cast<BYTE*>(0x5A5A);
LPWSTR const kPresetText = reinterpret_cast<LPWSTR>(0x5A5A);

TEST(CoreComponents, PortLeavesEveryOutputAsTheCallerSetIt) {
    velmora::test::TestRoot root;
    ComPtr<IPort> port;
    ASSERT_EQ(CreateInstance(u"CoreLink.Port.1", &port), S_OK);
    LONG count = 17;
    BYTE* buffer = kPreset;
    LPWSTR name = kPresetText;
    EXPECT_EQ(port->Read(1024, &count, &buffer), S_OK);
    EXPECT_EQ(port->GetConfiguration(&count, &buffer), S_OK);
    EXPECT_EQ(port->GetName(&name), S_OK);
    EXPECT_EQ(count, 17);
    EXPECT_EQ(buffer, kPreset);
    EXPECT_EQ(name, kPresetText);
    BYTE data[4] = {};
    for (HRESULT hr : {port->Open(4, data, 0), port->Write(4, data), port->SendBreak(), port->Close(),
                       port->SetConfiguration(4, data, 0), port->ShowDialog(0)})
        EXPECT_EQ(hr, S_OK);
}

TEST(CoreComponents, CodecHandsOutNothing) {
    velmora::test::TestRoot root;
    ComPtr<ICodec> codec;
    ASSERT_EQ(CreateInstance(u"CoreTranslator.Dodar.1", &codec), S_OK);
    uint8_t data[8] = {0x7F, 0x7F};
    uint32_t size = 8;
    uint8_t* out = nullptr;
    EXPECT_EQ(codec->VerifyData(&size, data, &out), S_OK);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(codec->GetData(&size, &out, 0), S_OK);
    EXPECT_EQ(out, nullptr);
}

TEST(CoreComponents, InstrumentAndCommandLeaveTheirTextsUntouched) {
    velmora::test::TestRoot root;
    ComPtr<IInstrument> instrument;
    ASSERT_EQ(CreateInstance(u"CoreSensor.Instrument.1", &instrument), S_OK);
    LPWSTR name = kPresetText;
    EXPECT_EQ(instrument->GetName(&name), S_OK);
    EXPECT_EQ(name, kPresetText);
    EXPECT_EQ(instrument->Initialize(), S_OK);

    ComPtr<IADCPCommand> command;
    ASSERT_EQ(CreateInstance(u"CoreOrder.ADCPCommand.1", &command), S_OK);
    LPWSTR text = kPresetText;
    EXPECT_EQ(command->GetCommand(&text), S_OK);
    EXPECT_EQ(command->SetCommand(&text), S_OK);
    EXPECT_EQ(text, kPresetText);
}

}  // namespace
