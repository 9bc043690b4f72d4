// Typed access to a configuration document, the load that never loses the document, and the
// document shared between threads under its lock.
#include "framework/configxml/config_xml.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/text/text.h"
#include "platform/xml/document_object.h"
#include "tests/support/test_support.h"

using namespace velmora;
using namespace velmora::config;

namespace {

constexpr char16_t kConfiguration[] =
    u"<Configuration><Offsets><ADCP_Transducer_Depth_Q4HmH4Q>0.15</ADCP_Transducer_Depth_Q4HmH4Q>"
    u"<Magnetic_Variation_Q4HdegH4Q>-3.5</Magnetic_Variation_Q4HdegH4Q></Offsets>"
    u"<Discharge><Shore_Pings_Avg>10</Shore_Pings_Avg><Bad>deep</Bad></Discharge>"
    u"<Commands><WP6/><WN30/><WS10/></Commands>"
    u"<Stations><Meas_1><Validation>Accepted</Validation></Meas_1><Meas_2><Validation>MadeUp</Validation></Meas_2>"
    u"</Stations></Configuration>";

ConfigXml Loaded(std::u16string_view text = kConfiguration) {
    auto doc = xml::Document::Create();
    EXPECT_TRUE(doc->Load(text));
    return ConfigXml(doc);
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(ConfigXml, ValuesComeAsOptionalTextsAndNumbers) {
    const ConfigXml config = Loaded();
    EXPECT_EQ(config.Text(u"Offsets", u"ADCP_Transducer_Depth_Q4HmH4Q"), u"0.15");
    EXPECT_EQ(config.Number(u"Offsets", u"Magnetic_Variation_Q4HdegH4Q"), -3.5);
    EXPECT_EQ(config.Integer(u"Discharge", u"Shore_Pings_Avg"), 10);
    EXPECT_EQ(config.Number(u"Discharge", u"Bad"), 0.0);  // a text that is not a number reads 0
    EXPECT_EQ(config.Text(u"Discharge", u"Missing"), std::nullopt);
    EXPECT_EQ(config.Number(u"Missing", u"Shore_Pings_Avg"), std::nullopt);
    EXPECT_EQ(config.KeyNames(u"Commands"), (std::vector<std::u16string>{u"WP6", u"WN30", u"WS10"}));
    EXPECT_TRUE(config.KeyNames(u"Missing").empty());
    const auto stations = config.Nodes(u"Configuration/Stations");
    ASSERT_EQ(stations.size(), 1u);
    EXPECT_EQ(config.NodeValue(stations[0], u"Meas_2", u"Validation"), u"MadeUp");
    EXPECT_EQ(config.NodeValue(stations[0], u"Meas_3", u"Validation"), std::nullopt);

    // A document without sections (empty, or no document at all) holds nothing and takes nothing.
    ConfigXml empty(xml::Document::Create());
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty.Text(u"Offsets", u"ADCP_Transducer_Depth_Q4HmH4Q"), std::nullopt);
    EXPECT_FALSE(empty.SetText(u"Offsets", u"X", u"1"));
    EXPECT_TRUE(ConfigXml().IsEmpty());
    EXPECT_EQ(ConfigXml().Text(u"Offsets", u"X"), std::nullopt);
}

TEST(ConfigXml, WritesKeysAndCommands) {
    ConfigXml config = Loaded();
    EXPECT_TRUE(config.SetNumber(u"Edge_Estimates", u"Begin_Shore_Distance", 12.5, u"%.2f"));
    EXPECT_EQ(config.Text(u"Edge_Estimates", u"Begin_Shore_Distance"), u"12.50");
    EXPECT_TRUE(config.SetCommand(u"Commands", u"WN25"));
    EXPECT_EQ(config.KeyNames(u"Commands"), (std::vector<std::u16string>{u"WP6", u"WN25", u"WS10"}));
    EXPECT_FALSE(config.SetText(u"Offsets", u"not a name", u"1"));
}

TEST(ConfigXml, ABadFileLeavesTheDocumentAsItWas) {
    test::TestRoot root(false);
    WriteFile(root.path() / "My Documents" / "cut.xml", "<Configuration><Offsets><Depth>1.0</Dep");
    WriteFile(root.path() / "My Documents" / "good.xml", "<Configuration><Recording><Filename_Prefix>Bank</Filename_Prefix>"
                                                       "</Recording></Configuration>");
    ConfigXml config = Loaded();
    const std::u16string before = config.Document()->Xml();

    const xml::Result cut = config.LoadFile(u"\\My Documents\\cut.xml");
    EXPECT_FALSE(cut);
    EXPECT_NE(cut.message.find(u"cut.xml"), std::u16string::npos) << text::ToUtf8(cut.message);
    EXPECT_EQ(config.Document()->Xml(), before);
    const xml::Result missing = config.LoadFile(u"\\My Documents\\missing.xml");
    EXPECT_FALSE(missing);
    EXPECT_EQ(missing.message,
              u"\"\\My Documents\\missing.xml\" cannot be read: cannot open the file: No such file or directory.");
    EXPECT_EQ(missing.reason, u"cannot open the file: No such file or directory");
    EXPECT_EQ(config.Document()->Xml(), before);
    // Well-formed XML of another kind (a summary) is not taken for a configuration.
    WriteFile(root.path() / "My Documents" / "summary.xml", "<Summary><Transect_000/></Summary>");
    const xml::Result summary = config.LoadFile(u"\\My Documents\\summary.xml");
    EXPECT_FALSE(summary);
    EXPECT_EQ(summary.reason,
              u"the file is not a measurement configuration: its top element is <Summary>, a "
              u"configuration's is <Configuration>");
    EXPECT_EQ(config.Document()->Xml(), before);

    ASSERT_TRUE(config.LoadFile(u"\\My Documents\\good.xml"));
    EXPECT_EQ(config.Text(u"Recording", u"Filename_Prefix"), u"Bank");
    EXPECT_EQ(config.Text(u"Discharge", u"Shore_Pings_Avg"), std::nullopt);  // replaced whole
}

TEST(ConfigXml, TheDocumentBehindAnInterfacePointer) {
    auto doc = xml::Document::Create();
    auto object = xml::MakeDocumentObject(doc);
    EXPECT_EQ(ConfigXml::FromObject(object.Get()).Document(), doc);
    EXPECT_FALSE(ConfigXml::FromObject(nullptr).Valid());
}

// The pages write the configuration on the GUI thread while a discharge behaviour reads it on a
// task thread: each call holds the document's lock (the thread checker sees any call that does not).
TEST(ConfigXml, ThreadsShareTheDocumentUnderItsLock) {
    ConfigXml config = Loaded();
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        const ConfigXml view(config.Document());
        while (!stop) {
            const auto lock = view.Lock();  // one state of the document for the two keys
            const auto left = view.Number(u"Edge_Estimates", u"Begin_Shore_Distance");
            const auto right = view.Number(u"Edge_Estimates", u"End_Shore_Distance");
            if (left && right) { EXPECT_EQ(*left, *right); }
            ++reads;
        }
    });
    for (int i = 0; i < 300; ++i) {
        const auto lock = config.Lock();
        config.SetNumber(u"Edge_Estimates", u"Begin_Shore_Distance", i);
        config.SetNumber(u"Edge_Estimates", u"End_Shore_Distance", i);
    }
    while (reads < 10) std::this_thread::yield();
    stop = true;
    reader.join();
    EXPECT_EQ(config.Number(u"Edge_Estimates", u"End_Shore_Distance"), 299.0);
}

}  // namespace
