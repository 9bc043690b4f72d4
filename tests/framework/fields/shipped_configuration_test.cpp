// The configuration values of the shipped projects, through the shipped schemas, make the
// documented records, and those records give the same texts back.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "framework/include/application.h"
#include "framework/include/records.h"
#include "framework/include/schema_parser.h"
#include "platform/com/com.h"
#include "platform/text/text.h"
#include "platform/xml/xml.h"
#include "tests/framework/startup/config_files.h"
#include "tests/support/test_support.h"

namespace {

using velmora::com::ComPtr;
using velmora::com::TaskMem;
using velmora::com::Variant;
namespace fw = velmora::framework;

// Turns pairs of value and width into little-endian bytes. Width 8 stores the double itself, while
// a smaller width stores the low bytes of the integer: {9600, 4} gives 80 25 00 00. An 8-byte
// integer therefore can't be expressed, and the width must not exceed 8, the size of the buffer.
std::vector<uint8_t> Le(std::initializer_list<std::pair<double, int>> fields) {
    static_assert(std::endian::native == std::endian::little);
    std::vector<uint8_t> out;
    for (auto [value, width] : fields) {
        uint8_t bytes[8];
        if (width == 8) {
            std::memcpy(bytes, &value, 8);
        } else {
            const auto v = static_cast<int64_t>(value);
            std::memcpy(bytes, &v, 8);
        }
        out.insert(out.end(), bytes, bytes + width);
    }
    return out;
}

// The result has units * 2 bytes whatever the length of the text, low byte first, with zeros after
// it; 255 units make 510 bytes.
std::vector<uint8_t> Text16(std::u16string_view s, size_t units) {
    std::vector<uint8_t> out(units * 2, 0);
    for (size_t i = 0; i < s.size() && i < units; ++i) {
        out[2 * i] = static_cast<uint8_t>(s[i] & 0xFF);
        out[2 * i + 1] = static_cast<uint8_t>(s[i] >> 8);
    }
    return out;
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Schemas() tells which schema belongs to a component, Steps() lists the configured values of both
// projects, and Convert() runs one list of values through one schema. The test joins the three by
// the step's id.
class ShippedConfiguration : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"TAVO_CE_Setup.xml", "CE_Configuration.xml", "SerialPort.xml", "FilePort.xml",
                                 "DischargeProcessing.xml", "UILayout.xml", "TabCtrlConfig.xml"})
            velmora::test::WriteAll(root.path() / "Windows" / name,
                                    velmora::test::ReadAll(velmora::test::SourceDir() / "config" / name));
        ASSERT_EQ(velmora::com::CreateInstance(kApplicationProgId, &app), S_OK);
    }
    void TearDown() override { app->Close(); }

    // Component identifier -> schema, from the setup file's registrations.
    std::map<std::u16string, std::u16string> Schemas() {
        std::map<std::u16string, std::u16string> schemas;
        // The setup file has to be loaded first, since the registrations queried below come from
        // it.
        EXPECT_EQ(app->LoadTAVOSetupFile(), S_OK);
        for (auto kind : {eRuntimeManager, eDeviceManager, eUIManager, eErrorManager, eCommandManager}) {
            int count = 0, size = 0;
            Variant v;
            EXPECT_EQ(app->GetRegisteredComponents(kind, &count, &size, v.Get()), S_OK);
            auto records = fw::RestoreRecords<S_COMPONENTS>(v.Get(), count, size);
            for (auto& c : *records) {
                // Parameter 0 is the identifier. The schema name follows at index 3 for device
                // managers and at index 2 for the other kinds. Components with too few parameters
                // to reach that index are left out of the map.
                const size_t schemaAt = kind == eDeviceManager ? 3 : 2;
                if (c.m_usNumParameters > schemaAt)
                    schemas[std::u16string(c.m_pParameter[0].m_bstrValue)] = c.m_pParameter[schemaAt].m_bstrValue;
            }
            // Freed only after the loop has copied identifiers and schema names into the map's own
            // strings.
            fw::FreeRecords(std::span<S_COMPONENTS>(*records));
        }
        return schemas;
    }

    // One method of a project's task. `values` holds its configuration texts in order and may be
    // empty.
    struct Step {
        std::u16string project, id;
        std::vector<std::u16string> values;
    };
    // Loads the user configuration, then each project by name, and flattens tasks and methods into
    // one list in the order the records hold them. Methods without values stay in the list; the
    // caller skips them.
    std::vector<Step> Steps() {
        std::vector<Step> steps;
        EXPECT_EQ(app->LoadUserConfigFile(), S_OK);
        for (std::u16string project : {u"Velmora", u"SectionbySection"}) {
            int count = 0, size = 0;
            Variant v;
            EXPECT_EQ(app->LoadProject(project.data(), &count, &size, v.Get()), S_OK);
            auto tasks = fw::RestoreRecords<S_TASK>(v.Get(), count, size);
            for (const auto& t : *tasks)
                for (uint16_t j = 0; j < t.m_usNumMethods; ++j) {
                    const S_METHOD& m = t.m_pMethods[j];
                    Step s{project, std::u16string(m.m_bstrId), {}};
                    for (uint16_t k = 0; k < m.m_usNumParameter; ++k)
                        s.values.emplace_back(velmora::text::View(m.m_pConfiguration[k].m_bstrValue));
                    steps.push_back(std::move(s));
                }
            fw::FreeRecords(std::span<S_TASK>(*tasks));
        }
        return steps;
    }

    // Runs the values through a new parser of the schema: the record, and the texts it gives back.
    std::vector<uint8_t> Convert(const std::u16string& schema, std::span<const std::u16string> values,
                                 std::vector<std::u16string>& back) {
        ComPtr<ISchemaParser> parser;
        EXPECT_EQ(velmora::com::CreateInstance(kSchemaParserProgId, &parser), S_OK);
        std::u16string name = schema;
        EXPECT_EQ(parser->SetSchema(name.data()), S_OK);
        ULONG members = 0;
        parser->GetNumElements(&members);
        // Values reach members by position alone, so a schema and its configuration must agree on
        // the count.
        EXPECT_EQ(members, values.size()) << velmora::text::ToUtf8(schema);
        for (size_t k = 0; k < values.size(); ++k) {
            std::u16string value = values[k];
            EXPECT_EQ(parser->FillSchemaWithIndex(static_cast<ULONG>(k), value.data()), S_OK);
        }
        ULONG size = 0;
        Variant v;
        EXPECT_EQ(parser->GetData(&size, v.Get()), S_OK);
        std::vector<uint8_t> record(size);
        EXPECT_TRUE(RestoreArray(v.Get(), record.data(), static_cast<LONG>(size)));
        // GetData took the record out of the parser, so it has to be given back before the texts
        // can be read.
        EXPECT_EQ(parser->SetData(size, record.data()), S_OK);
        for (ULONG k = 0; k < members; ++k) {
            TaskMem<char16_t> text;
            EXPECT_EQ(parser->GetDataFromIndex(k, text.Put()), S_OK);
            // Appended without clearing `back`, which lets two calls for one step collect their
            // texts in a single list.
            back.emplace_back(velmora::text::View(text.Get()));
        }
        return record;
    }

    velmora::test::TestRoot root;
    ComPtr<IApplication> app;
};

TEST_F(ShippedConfiguration, EveryConfiguredStepMakesItsDocumentedRecord) {
    const auto schemas = Schemas();
    // Each pair is a value and its width: 4 + 4 + 4 + 1 + 4 + 4 + 4 makes the 25 bytes checked
    // below. These records mirror the shipped values, so changing the configuration means changing
    // them too.
    const auto serial = Le({{1, 4}, {9600, 4}, {0, 4}, {8, 1}, {0, 4}, {0, 4}, {0, 4}});
    const auto discharge = Le({{1, 4}, {0, 2}, {0, 2}, {10, 2}, {0.0, 8}, {0.0, 8}, {0.3535, 8}, {0.3535, 8},
                               {0, 2}, {0, 2}, {0, 2}, {0.0, 8}, {0.1667, 8}, {0, 2}, {0, 2}});
    const auto layout = Le({{0, 2}, {0, 2}, {100, 2}, {100, 2}, {0, 2}, {0, 4}, {202, 2}, {205, 2}});
    const auto control = Join({Text16(u"Serial Port COM 1", 255), Text16(u"Record Port", 255),
                               Text16(u"Playback Port", 255), Le({{1, 4}, {1, 4}}), Text16(u"", 255), Le({{10, 4}})});
    ASSERT_EQ(serial.size(), 25u);
    ASSERT_EQ(discharge.size(), 68u);
    ASSERT_EQ(layout.size(), 18u);
    ASSERT_EQ(control.size(), 2052u);

    size_t configured = 0;
    for (const auto& step : Steps()) {
        if (step.values.empty()) continue;
        ++configured;
        SCOPED_TRACE(velmora::text::ToUtf8(step.project + u" " + step.id));
        std::vector<std::u16string> back;
        if (step.id == u"SerialPort") {
            EXPECT_EQ(Convert(schemas.at(step.id), step.values, back), serial);
        } else if (step.id == u"Discharge") {
            EXPECT_EQ(Convert(schemas.at(step.id), step.values, back), discharge);
        } else if (step.id == u"TransectControl" || step.id == u"StationControl") {
            // The user-interface manager's layout comes first, the control's own record after it.
            ASSERT_EQ(step.values.size(), 15u);
            // The first 8 values go through UILayout.xml, named here directly, and the other 7
            // through the schema registered for the control.
            EXPECT_EQ(Convert(u"UILayout.xml", std::span(step.values).first(8), back), layout);
            EXPECT_EQ(Convert(schemas.at(step.id), std::span(step.values).subspan(8), back), control);
        } else {
            // A newly configured step fails here until an expected record is added for it.
            ADD_FAILURE() << "a configured step without a documented record";
        }
        // The texts must match as written, beyond making the right bytes: doubles print with six
        // decimals, so 0.3535 in the configuration would come back as 0.353500 and fail.
        EXPECT_EQ(back, step.values);
    }
    // Catches steps that silently vanish: with an empty list the loop above would pass without
    // testing a single record.
    EXPECT_EQ(configured, 5u);  // the serial port and the control in both projects, the discharge in one
}

}  // namespace

namespace {

// Every message array a step of a shipped project reads is written by a step of the same project:
// an array nobody fills leaves its reader idle for ever (a record port that never records).
TEST(ShippedProjects, EveryArrayAStepReadsIsWrittenByAStepOfTheSameProject) {
    // Reads the configuration as plain XML, without going through the application component.
    const auto document = velmora::xml::Document::Create();
    ASSERT_TRUE(document->LoadFile(velmora::test::SourceDir() / "config" / "CE_Configuration.xml").ok);
    const auto projects = document->DocumentElement().SelectNodes(u"UserConfiguration/Project");
    ASSERT_EQ(projects.size(), 2u);
    for (const auto& project : projects) {
        const std::u16string name = project.GetAttribute(u"Name").value_or(u"");
        SCOPED_TRACE(velmora::text::ToUtf8(name));
        // Both sets start empty for each project, so an array written in the other project doesn't
        // count.
        std::set<std::u16string> written, read;
        // Collects the whole project before comparing, so a step may read an array that a later
        // step writes.
        for (const auto& step : project.SelectNodes(u"Tasks/Task/Method")) {
            for (const auto& publication : step.SelectNodes(u"Publication"))
                written.insert(publication.GetAttribute(u"Id").value_or(u""));
            for (const auto& subscription : step.SelectNodes(u"Subscription"))
                read.insert(subscription.GetAttribute(u"Id").value_or(u""));
        }
        for (const auto& array : read)
            EXPECT_TRUE(written.count(array)) << velmora::text::ToUtf8(array) << " is read but never written";
        // The raw data file is recorded from its own queue, and the task that records it is run.
        EXPECT_TRUE(written.count(u"RecordEnsembles"));
        // Becomes true once a single step has both Execute="SetTask" and Param1="RecordData". A
        // missing attribute compares unequal, so steps without them change nothing.
        bool recordingRun = false;
        for (const auto& step : project.SelectNodes(u"Tasks/Task/Method"))
            recordingRun |= step.GetAttribute(u"Execute") == u"SetTask" && step.GetAttribute(u"Param1") == u"RecordData";
        EXPECT_TRUE(recordingRun);
    }
}

}  // namespace
