// The schema parser by its ProgID, over the shipped schema files and small fixtures.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "framework/include/errors.h"
#include "framework/include/records.h"
#include "framework/include/schema_parser.h"
#include "platform/com/com.h"
#include "platform/registry/registry.h"
#include "platform/text/text.h"
#include "tests/framework/include/fake_error_manager.h"
#include "tests/framework/startup/config_files.h"
#include "tests/support/test_support.h"

namespace {

namespace fsys = std::filesystem;
using velmora::com::ComPtr;
using velmora::com::TaskMem;
using velmora::com::Variant;
namespace fw = velmora::framework;
using velmora::test::ReadAll;
using velmora::test::WriteAll;

// A little-endian byte image built field by field, as the documented records lay them out.
class Image {
public:
    // Each call appends one field and returns the same object, so a chain reads in record order.
    // No padding goes between fields: u8(8).i32(1) makes 5 bytes.
    Image& i32(int32_t v) { return put(&v, 4); }
    Image& u32(uint32_t v) { return put(&v, 4); }
    Image& i16(int16_t v) { return put(&v, 2); }
    Image& u16(uint16_t v) { return put(&v, 2); }
    Image& u8(uint8_t v) { return put(&v, 1); }
    Image& f64(double v) { return put(&v, 8); }
    // Writes exactly `units` 16-bit characters: a shorter text is filled up with zeros, a longer
    // one is cut. A text of full length gets no terminator, so 254 characters in 255 units end
    // with a single zero unit.
    Image& text(std::u16string_view s, size_t units) {
        for (size_t i = 0; i < units; ++i) u16(i < s.size() ? s[i] : 0);
        return *this;
    }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    // Takes the value's bytes as they lie in memory, which is the record's order just on a
    // little-endian machine; the assertion stops the build elsewhere.
    Image& put(const void* p, size_t n) {
        static_assert(std::endian::native == std::endian::little);
        const auto* b = static_cast<const uint8_t*>(p);
        bytes_.insert(bytes_.end(), b, b + n);
        return *this;
    }
    std::vector<uint8_t> bytes_;
};



// Gives each test a fresh root with the shipped schemas, a fake error manager and one parser. The
// usual route is Schema() to load a layout, then Fill() to turn texts into a record or Texts() to
// turn a record into texts.
class SchemaParser : public ::testing::Test {
protected:
    // The schemas go under Windows because a parser created without a folder setting looks there.
    // A failed creation is fatal, so the test body doesn't run with an empty pointer.
    void SetUp() override {
        for (const char* name : {"SerialPort.xml", "FilePort.xml", "DischargeProcessing.xml", "UILayout.xml",
                                 "TabCtrlConfig.xml"})
            WriteAll(root.path() / "Windows" / name, ReadAll(velmora::test::SourceDir() / "config" / name));
        ASSERT_EQ(velmora::com::CreateInstance(kSchemaParserProgId, &parser), S_OK);
    }

    HRESULT Schema(std::u16string name) { return parser->SetSchema(name.data()); }

    ULONG Members() {
        ULONG n = 0;
        EXPECT_EQ(parser->GetNumElements(&n), S_OK);
        return n;
    }

    // Fills every member from its text, as the managers do, and takes the record.
    std::optional<std::vector<uint8_t>> Fill(const std::vector<std::u16string>& values) {
        // Filling has to start at member 0, because other indexes are refused while no record
        // exists.
        for (size_t k = 0; k < values.size(); ++k) {
            std::u16string v = values[k];
            if (FAILED(parser->FillSchemaWithIndex(static_cast<ULONG>(k), v.data()))) return std::nullopt;
        }
        ULONG size = 0;
        Variant array;
        // GetData gives up the parser's record, so another Fill starts a new one from member 0,
        // and Texts() has to pass a record back in.
        if (FAILED(parser->GetData(&size, array.Get()))) return std::nullopt;
        std::vector<uint8_t> record(size);
        if (!RestoreArray(array.Get(), record.data(), static_cast<LONG>(size))) return std::nullopt;
        return record;
    }

    // Gives the parser a record and reads every member back as name=text.
    std::vector<std::u16string> Texts(std::vector<uint8_t> record, std::vector<std::u16string>* names = nullptr) {
        // SetData fits the block to the schema's size, so the number of texts follows the schema
        // and not the length of `record`.
        EXPECT_EQ(parser->SetData(static_cast<ULONG>(record.size()), record.data()), S_OK);
        std::vector<std::u16string> out;
        for (ULONG i = 0; i < Members(); ++i) {
            TaskMem<char16_t> name, value;
            EXPECT_EQ(parser->GetNameFromIndex(i, name.Put()), S_OK);
            EXPECT_EQ(parser->GetDataFromIndex(i, value.Put()), S_OK);
            if (names) names->emplace_back(velmora::text::View(name.Get()));
            out.emplace_back(velmora::text::View(value.Get()));
        }
        return out;
    }

    std::vector<uint32_t> ReportedIds() const { return velmora::test::ReportedIds(errors); }

    // Members are destroyed in reverse order: the parser goes first, while the error manager and
    // the root it worked with still exist.
    velmora::test::TestRoot root;
    velmora::test::FakeErrorManager errors;
    ComPtr<ISchemaParser> parser;
};

// One parser takes all five schemas in turn, so each SetSchema must replace the previous layout
// completely. The doubles are written with six decimals because the texts must come back
// unchanged: "4.5" would make the same record but return as "4.500000".
TEST_F(SchemaParser, ShippedSchemasMakeTheDocumentedRecordsAndBack) {
    struct Case {
        const char16_t* schema;
        std::vector<std::u16string> values;
        std::vector<uint8_t> image;
        std::vector<std::u16string> names;
    };
    const Case cases[] = {
        {u"SerialPort.xml",
         {u"3", u"115200", u"2", u"8", u"1", u"5", u"0"},
         Image().i32(3).i32(115200).i32(2).u8(8).i32(1).i32(5).i32(0).bytes(),
         {u"Port", u"BaudRate", u"Parity", u"DataBits", u"StopBits", u"FlowControl", u"Overlapped"}},
        {u"FilePort.xml",
         {u"\\Storage Card\\Data\\001r.000", u"4", u"0", u"-1"},
         Image().text(u"\\Storage Card\\Data\\001r.000", 255).i32(4).i32(0).i32(-1).bytes(),
         {u"Path", u"CreationDisposition", u"Value1", u"Value2"}},
        {u"DischargeProcessing.xml",
         {u"1", u"2", u"3", u"10", u"4.500000", u"5.250000", u"0.353500", u"0.910000", u"1", u"2", u"0",
          u"-12.500000", u"0.166700", u"1", u"2"},
         Image().i32(1).i16(2).i16(3).i16(10).f64(4.5).f64(5.25).f64(0.3535).f64(0.91).i16(1).i16(2).i16(0)
             .f64(-12.5).f64(0.1667).i16(1).i16(2).bytes(),
         {u"m_bBegLeft", u"m_sSkipTopBins", u"m_sSkipBinsAboveSidelobe", u"m_sShorePingsAvg", u"m_dBegDistance",
          u"m_dEndDistance", u"m_dBegSlopeCoeff", u"m_dEndSlopeCoeff", u"m_sBegShape", u"m_sEndShape",
          u"m_sCrossAreaType", u"m_dProjAngle", u"m_dPowerCurveCoeff", u"m_sTopQMethod", u"m_sBotQMethod"}},
        {u"UILayout.xml",
         {u"10", u"20", u"30", u"40", u"1", u"268435456", u"202", u"205"},
         Image().u16(10).u16(20).u16(30).u16(40).u16(1).u32(0x10000000).u16(202).u16(205).bytes(),
         {u"Top", u"Left", u"Width", u"Height", u"Absolute", u"Style", u"Menu", u"Toolbar"}},
        {u"TabCtrlConfig.xml",
         {u"Serial Port COM 1", u"Record Port", u"Playback Port", u"5", u"1", u"\\My Documents\\a.xml", u"10"},
         Image().text(u"Serial Port COM 1", 255).text(u"Record Port", 255).text(u"Playback Port", 255).u32(5).u32(1)
             .text(u"\\My Documents\\a.xml", 255).u32(10).bytes(),
         {u"PortBehavior", u"FilePortBehavior", u"PlaybackPortBehavior", u"Averaging", u"SIUnits", u"LastConfigPath",
          u"LostEnsembleLimit"}},
    };
    // Separate totals that catch a slip in a hand-built image. For the 68 bytes: one 4-byte, eight
    // 2-byte and six 8-byte fields, 4 + 16 + 48. For the 2052: four texts of 510 bytes and three
    // 4-byte numbers.
    const size_t documentedSizes[] = {25, 522, 68, 18, 2052};
    for (size_t c = 0; c < std::size(cases); ++c) {
        const auto& k = cases[c];
        SCOPED_TRACE(velmora::text::ToUtf8(k.schema));
        ASSERT_EQ(k.image.size(), documentedSizes[c]);
        ASSERT_EQ(Schema(k.schema), S_OK);
        ASSERT_EQ(Members(), k.values.size());
        EXPECT_EQ(Fill(k.values), k.image);
        std::vector<std::u16string> names;
        EXPECT_EQ(Texts(k.image, &names), k.values);
        EXPECT_EQ(names, k.names);
    }
    EXPECT_TRUE(errors.Reports().empty());
}

// The record is packed: m_dBegDistance starts at 10, right after 4 + 2 + 2 + 2 bytes, and not on a
// multiple of 8. A struct with default alignment laid over these bytes would misread them.
TEST_F(SchemaParser, DischargeParametersLieAtTheirDocumentedOffsets) {
    ASSERT_EQ(Schema(u"DischargeProcessing.xml"), S_OK);
    const struct {
        const char16_t* name;
        ULONG offset, size;
    } expected[] = {{u"m_bBegLeft", 0, 4},        {u"m_sSkipTopBins", 4, 2},    {u"m_sSkipBinsAboveSidelobe", 6, 2},
                    {u"m_sShorePingsAvg", 8, 2},  {u"m_dBegDistance", 10, 8},   {u"m_dEndDistance", 18, 8},
                    {u"m_dBegSlopeCoeff", 26, 8}, {u"m_dEndSlopeCoeff", 34, 8}, {u"m_sBegShape", 42, 2},
                    {u"m_sEndShape", 44, 2},      {u"m_sCrossAreaType", 46, 2}, {u"m_dProjAngle", 48, 8},
                    {u"m_dPowerCurveCoeff", 56, 8}, {u"m_sTopQMethod", 64, 2},  {u"m_sBotQMethod", 66, 2}};
    for (const auto& e : expected) {
        ULONG offset = 99, size = 99;
        std::u16string name = e.name;
        ASSERT_EQ(parser->GetIndex(name.data(), &offset, &size), S_OK) << velmora::text::ToUtf8(e.name);
        EXPECT_EQ(offset, e.offset) << velmora::text::ToUtf8(e.name);
        EXPECT_EQ(size, e.size) << velmora::text::ToUtf8(e.name);
    }
    ULONG offset = 0, size = 0;
    EXPECT_EQ(parser->GetIndex(const_cast<char16_t*>(u"m_bbegleft"), &offset, &size), E_FAIL);
}

// Loading is all or nothing: in the first row the valid LONG before the bad member doesn't survive
// either, and the parser ends with no members and nothing to fill.
TEST_F(SchemaParser, BadSchemasAreRefusedWithAClearError) {
    struct Case {
        const char* what;
        std::string members;
        const char* says;
    } cases[] = {
        {"unknown type", R"(<Member Type="LONG" Name="A" Count="1"/><Member Type="long double" Name="B" Count="1"/>)",
         "unknown type \"long double\""},
        {"huge text member", R"(<Member Type="TCHAR" Name="Path" Count="2000000000"/>)", "larger than"},
        {"negative count", R"(<Member Type="TCHAR" Name="Path" Count="-255"/>)", "negative"},
        {"member without a count", R"(<Member Type="LONG" Name="A"/>)", ""},
    };
    for (const auto& c : cases) {
        errors.Clear();
        WriteAll(root.path() / "Windows" / "Bad.xml", "<TAVO><Schema>" + c.members + "</Schema></TAVO>");
        // The reason for a refusal goes to stderr, while the error manager is checked for the id,
        // so the two are tested separately. Capturing has to begin before SetSchema is called.
        testing::internal::CaptureStderr();
        EXPECT_EQ(Schema(u"Bad.xml"), E_FAIL) << c.what;
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(c.says), std::string::npos) << c.what << ": " << said;
        EXPECT_EQ(ReportedIds(), std::vector<uint32_t>{fw::kErrCreateSchema}) << c.what;
        EXPECT_EQ(Members(), 0u) << c.what;
        EXPECT_EQ(parser->FillSchemaWithIndex(0, const_cast<char16_t*>(u"1")), E_FAIL) << c.what;
    }
    errors.Clear();
    EXPECT_EQ(Schema(u"Missing.xml"), E_FAIL);
    // A missing file is reported as an open error and not as a schema error. The list must hold
    // exactly one id, hence the Clear before the call.
    EXPECT_EQ(ReportedIds(), std::vector<uint32_t>{fw::kErrFileOpen});
    // The Member element is never closed, so the file isn't well-formed XML and fails whatever its
    // members say.
    WriteAll(root.path() / "Windows" / "Broken.xml", "<TAVO><Schema><Member Type=\"LONG\" Name=\"A\" Count=\"1\"></Schema>");
    EXPECT_EQ(Schema(u"Broken.xml"), E_FAIL);
}

TEST_F(SchemaParser, RecordsAreNeverReadOrWrittenPastTheirEnd) {
    ASSERT_EQ(Schema(u"SerialPort.xml"), S_OK);
    // Beyond the member count, and members other than 0 before a record exists.
    EXPECT_EQ(parser->FillSchemaWithIndex(1, const_cast<char16_t*>(u"1")), E_FAIL);
    EXPECT_EQ(parser->FillSchemaWithIndex(7, const_cast<char16_t*>(u"1")), E_FAIL);
    TaskMem<char16_t> text;
    EXPECT_EQ(parser->GetNameFromIndex(7, text.Put()), E_FAIL);
    EXPECT_EQ(parser->GetDataFromIndex(0, text.Put()), E_FAIL);  // no record yet
    // A too short block is completed with zeros, a too long one is cut.
    std::vector<uint8_t> shortBlock = {5, 0, 0, 0, 0x80, 0x25};
    // The second member gets just two of its four bytes: 0x80, 0x25 and two added zeros read as
    // 0x2580, or 9600.
    EXPECT_EQ(Texts(shortBlock), (std::vector<std::u16string>{u"5", u"9600", u"0", u"0", u"0", u"0", u"0"}));
    std::vector<uint8_t> longBlock(4000, 0xFF);
    // Just the first 25 bytes count. A LONG of all ones prints as -1, while the BYTE is unsigned
    // and prints as 255.
    EXPECT_EQ(Texts(longBlock), (std::vector<std::u16string>{u"-1", u"-1", u"-1", u"255", u"-1", u"-1", u"-1"}));
    // GetData hands the record over: a second call finds none.
    ASSERT_TRUE(Fill({u"1", u"2", u"3", u"4", u"5", u"6", u"7"}));
    ULONG size = 0;
    Variant array;
    EXPECT_EQ(parser->GetData(&size, array.Get()), E_FAIL);
}

TEST_F(SchemaParser, OverLongTextsAreCutToTheirMember) {
    ASSERT_EQ(Schema(u"FilePort.xml"), S_OK);
    const std::u16string path(1000, u'p');
    const auto record = Fill({path, u"3", u"0", u"0"});
    ASSERT_TRUE(record);
    ASSERT_EQ(record->size(), 522u);
    // The 255th unit stays zero as the terminator and the next LONG still reads 3, so the long
    // path didn't spill past byte 509.
    EXPECT_EQ(Image().text(std::u16string(254, u'p'), 255).i32(3).i32(0).i32(0).bytes(), *record);
}

TEST_F(SchemaParser, SchemaNamedByAFullPathAndTheFolderSetting) {
    WriteAll(root.path() / "Schemas" / "Two.xml",
             R"(<TAVO><Schema><Member Type="bool" Name="Flag" Count="1"/><Member Type="BOOL" Name="Wide" Count="1"/></Schema></TAVO>)");
    // A name that starts with a backslash is taken as a path from the root, without the schema
    // folder in front; bare names such as SerialPort.xml are looked up in that folder.
    ASSERT_EQ(Schema(u"\\Schemas\\Two.xml"), S_OK);
    EXPECT_EQ(Fill({u"1", u"1"}), Image().u8(1).i32(1).bytes());
}

// Values are matched by position and not by attribute name: after Id, a to g go to members 0 to 6,
// so d="14" becomes the one-byte DataBits.
TEST_F(SchemaParser, FillsFromTheConfigurationFileByIdAndByIndex) {
    WriteAll(root.path() / "Windows" / "TAVO_CE_Setup.xml", R"(<TAVO><Ports>
        <Port Id="first" a="1" b="2" c="3" d="4" e="5" f="6" g="7"/>
        <Port Id="second" a="11" b="12" c="13" d="14" e="15" f="16" g="17"/>
        <Port Id="short" a="1"/></Ports></TAVO>)");
    ASSERT_EQ(Schema(u"SerialPort.xml"), S_OK);
    std::u16string key = u"TAVO/Ports/Port";
    EXPECT_EQ(parser->FillSchemaFromId(const_cast<char16_t*>(u"second"), key.data()), E_FAIL);  // no file set yet
    // The argument doesn't choose the file: the values read next come from TAVO_CE_Setup.xml in
    // the Windows folder. The call is still needed, as the refusal before it shows.
    ASSERT_EQ(parser->SetConfigurationFile(const_cast<char16_t*>(u"ignored")), S_OK);
    ASSERT_EQ(parser->FillSchemaFromId(const_cast<char16_t*>(u"second"), key.data()), S_OK);
    ULONG size = 0;
    Variant array;
    ASSERT_EQ(parser->GetData(&size, array.Get()), S_OK);
    std::vector<uint8_t> record(size);
    ASSERT_TRUE(RestoreArray(array.Get(), record.data(), static_cast<LONG>(size)));
    EXPECT_EQ(record, Image().i32(11).i32(12).i32(13).u8(14).i32(15).i32(16).i32(17).bytes());

    // The index counts from 0 and picks the first Port. GetData has already taken the earlier
    // record, so this call builds a new one.
    ASSERT_EQ(parser->FillSchemaFromIndex(0, key.data()), S_OK);
    ASSERT_EQ(parser->GetData(&size, array.Get()), S_OK);
    ASSERT_TRUE(RestoreArray(array.Get(), record.data(), static_cast<LONG>(size)));
    EXPECT_EQ(record, Image().i32(1).i32(2).i32(3).u8(4).i32(5).i32(6).i32(7).bytes());
    EXPECT_EQ(parser->FillSchemaFromId(const_cast<char16_t*>(u"nobody"), key.data()), E_FAIL);
    errors.Clear();
    // One value for seven members is refused instead of leaving the rest at zero, and index 9 lies
    // beyond the three Port elements. Each of the two ways of filling reports its own id.
    EXPECT_EQ(parser->FillSchemaFromId(const_cast<char16_t*>(u"short"), key.data()), E_FAIL);
    EXPECT_EQ(parser->FillSchemaFromIndex(9, key.data()), E_FAIL);
    EXPECT_EQ(ReportedIds(), (std::vector<uint32_t>{fw::kErrFillSchemaFromId, fw::kErrFillSchemaFromIndex}));
}

// Bare schema names depend on this default: SetUp copies the files into that folder and doesn't
// write the setting itself.
TEST_F(SchemaParser, MissingFolderSettingIsWrittenBackAtCreation) {
    // The fixture's parser was created in a fresh root: the setting now holds the default.
    EXPECT_EQ(velmora::registry::GetString(velmora::registry::Hive::LocalMachine, u"SOFTWARE\\QLN\\TAVO\\Settings",
                                           u"Schema"),
              u"\\Windows\\");
}

}  // namespace
