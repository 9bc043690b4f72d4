#include "framework/configxml/xml_helpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/com/com.h"
#include "platform/com/com_error.h"
#include "platform/registry/registry.h"
#include "platform/text/text.h"
#include "tests/support/test_support.h"

using namespace velmora;
using namespace velmora::config;
using velmora::com::TaskMem;

namespace {

XmlDocument load(std::u16string_view text) {
    auto doc = xml::Document::Create();
    EXPECT_TRUE(doc->Load(text));
    return doc;
}

std::u16string value(std::u16string_view section, std::u16string_view key, const XmlDocument& doc) {
    TaskMem<char16_t> out;
    if (!GetXMLValue(section, key, out.Put(), doc)) return u"<none>";
    return out.Get();
}

std::u16string names(std::u16string_view section, const XmlDocument& doc) {
    std::u16string all;
    int32_t count = 0;
    GetXMLKeyCount(section, &count, doc);
    for (int32_t i = 0; i < count; ++i) {
        TaskMem<char16_t> name;
        GetXMLKeyName(section, i, name.Put(), doc);
        all += (i ? u"," : u"") + std::u16string(name.Get());
    }
    return all;
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

TEST(XmlHelpers, SectionsAndKeysOfTheFirstChild) {
    auto doc = load(u"<Configuration><Recording><Filename_Prefix>Site</Filename_Prefix><Empty/></Recording>"
                    u"<Recording><Filename_Prefix>Second</Filename_Prefix></Recording></Configuration>");
    EXPECT_EQ(value(u"Recording", u"Filename_Prefix", doc), u"Site");  // the first of two sections
    EXPECT_EQ(value(u"Recording", u"Empty", doc), u"");                // no text: an empty copy
    EXPECT_EQ(value(u"recording", u"Filename_Prefix", doc), u"<none>");  // names are exact
    EXPECT_EQ(value(u"Missing", u"X", doc), u"<none>");
    EXPECT_EQ(value(u"Recording", u"X", XmlDocument()), u"<none>");

    ASSERT_EQ(SetXMLValue(u"Notes", u"Note_0", u"high water", doc), 1);
    ASSERT_EQ(SetXMLValue(u"Recording", u"Filename_Prefix", u"New", doc), 1);
    EXPECT_EQ(value(u"Notes", u"Note_0", doc), u"high water");
    EXPECT_EQ(value(u"Recording", u"Filename_Prefix", doc), u"New");
    EXPECT_EQ(doc->FirstChild().LastChild().Name(), u"Notes");  // new sections go last
    EXPECT_EQ(IsXMLDocEmpty(doc), 0);
}

TEST(XmlHelpers, ADeclarationFirstHidesTheSections) {
    auto doc = load(u"<?xml version=\"1.0\"?><Configuration><Recording><A>1</A></Recording></Configuration>");
    EXPECT_EQ(value(u"Recording", u"A", doc), u"<none>");
    EXPECT_EQ(SetXMLValue(u"Recording", u"A", u"2", doc), 0);  // a declaration takes no children

    auto empty = xml::Document::Create();
    EXPECT_EQ(IsXMLDocEmpty(empty), 1);
    EXPECT_THROW(value(u"Recording", u"A", empty), com::ComError);  // no first child to look in
    EXPECT_THROW(IsXMLDocEmpty(nullptr), com::ComError);
}

TEST(XmlHelpers, CommandListsAreReadAndEditedInPlace) {
    struct Case {
        std::u16string_view list, command;
        int32_t append;
        std::u16string_view after;
    };
    const Case cases[] = {
        {u"<BP1/><WN30/><WS10/>", u"WN25", 0, u"BP1,WN25,WS10"},
        {u"<BP1/><WS10/>", u"WN25", 0, u"BP1,WS10,WN25"},
        {u"<BP1/><wm12/>", u"WM13", 0, u"BP1,WM13"},  // the stored name is upper-cased
        {u"<BP1/><WN30/>", u"wn25", 0, u"BP1,WN30,wn25"},  // the command's letters are taken as written
        {u"<BP1/><XWN3/>", u"WN25", 0, u"BP1,WN25"},  // anywhere in the name
        {u"<BP1/><WS10/>", u"WM13", 0, u"BP1,WS10,WM13"},  // none holds "WM": appended
        {u"<BP1/><WN30/>", u"WN25", 1, u"BP1,WN30,WN25"},
        {u"", u"CS", 0, u"CS"},
    };
    for (const auto& c : cases) {
        auto doc = load(u"<Configuration><Commands>" + std::u16string(c.list) + u"</Commands></Configuration>");
        EXPECT_EQ(SetXMLCommand(u"Commands", c.command, doc, c.append), 1) << text::ToUtf8(c.command);
        EXPECT_EQ(names(u"Commands", doc), c.after) << text::ToUtf8(c.command);
    }
    auto doc = load(u"<Configuration/>");
    EXPECT_EQ(SetXMLCommand(u"Fixed_Commands", u"WP6", doc, 0), 1);  // a missing section is made
    EXPECT_EQ(names(u"Fixed_Commands", doc), u"WP6");
    EXPECT_EQ(SetXMLCommand(u"Fixed_Commands", u"TS?", doc, 0), 0);  // not a name an element can have
    EXPECT_EQ(names(u"Fixed_Commands", doc), u"WP6");
    EXPECT_EQ(SetXMLCommand(u"Wizard_Commands", u"", doc, 0), 1);  // an empty command: only the section
    EXPECT_EQ(names(u"Wizard_Commands", doc), u"");
    EXPECT_EQ(SetXMLCommand(u"Fixed_Commands", u"", doc, 0), 1);
    EXPECT_EQ(names(u"Fixed_Commands", doc), u"WP6");

    TaskMem<char16_t> name;
    EXPECT_EQ(GetXMLKeyName(u"Fixed_Commands", 1, name.Put(), doc), 0);
    EXPECT_EQ(GetXMLKeyName(u"Fixed_Commands", -1, name.Put(), doc), 0);
    EXPECT_FALSE(name);
}

TEST(XmlHelpers, FilesLoadSaveAndGraft) {
    test::TestRoot root(false);
    const std::string big(8000 - 40, ' ');
    writeFile(root.path() / "My Documents" / "exact.xml",
              "<Configuration><Notes><Note_0>" + std::string("\xC3\xA9t\xC3\xA9") + "</Note_0></Notes>" + big +
                  "</Configuration>");
    writeFile(root.path() / "Windows" / "TAVO_CE_Setup.xml",
              "<TAVO><Defaults><Application><Configuration><Recording><Filename_Prefix>Default</Filename_Prefix>"
              "</Recording></Configuration></Application></Defaults></TAVO>");

    auto doc = load(u"<Old/>");
    EXPECT_EQ(LoadXMLFile(doc, u""), 0);
    EXPECT_EQ(LoadXMLFile(doc, u"\\My Documents\\missing.xml"), 0);
    EXPECT_EQ(LoadXMLFile(doc, u"..\\..\\etc\\passwd"), 0);
    EXPECT_EQ(doc->FirstChild().Name(), u"Old");  // untouched
    ASSERT_EQ(LoadXMLFile(doc, u"\\My Documents\\exact.xml"), 1);
    EXPECT_EQ(value(u"Notes", u"Note_0", doc), u"été");

    // The factory default grafted into an emptied document becomes its first child.
    ASSERT_EQ(ClearXMLDocument(doc), 1);
    EXPECT_EQ(IsXMLDocEmpty(doc), 1);
    ASSERT_EQ(LoadXMLSubtree(doc, u"\\Windows\\\\TAVO_CE_Setup.xml", u"TAVO/Defaults/Application/Configuration"), 1);
    EXPECT_EQ(value(u"Recording", u"Filename_Prefix", doc), u"Default");
    EXPECT_EQ(LoadXMLSubtree(doc, u"\\Windows\\TAVO_CE_Setup.xml", u"TAVO/Nothing"), 0);

    ASSERT_EQ(SaveXML(u"\\My Documents\\001w.xml", doc), 1);
    auto back = xml::Document::Create();
    ASSERT_EQ(LoadXMLFile(back, u"\\My Documents\\001w.xml"), 1);
    EXPECT_EQ(value(u"Recording", u"Filename_Prefix", back), u"Default");
    EXPECT_EQ(SaveXML(u"\\My Documents\\x.xml", nullptr), 0);
    EXPECT_THROW(LoadXMLFile(nullptr, u"\\My Documents\\001w.xml"), com::ComError);
}

TEST(XmlHelpers, NodesByPathAndNodeValues) {
    auto doc = load(u"<Configuration><Stations><Meas_0><Discharge><Section_Distance>1.5</Section_Distance>"
                    u"</Discharge></Meas_0><Meas_1><Discharge><Section_Distance>3</Section_Distance></Discharge>"
                    u"</Meas_1></Stations></Configuration>");
    xml::Node stations;
    ASSERT_EQ(GetXMLNodeByPath(u"Configuration/Stations", 0, doc->DocumentNode(), &stations), 1);
    xml::Node second;
    ASSERT_EQ(GetXMLNodeByPath(u"*", 1, stations, &second), 1);
    TaskMem<char16_t> distance;
    ASSERT_EQ(GetXMLNodeValue(u"Discharge", u"Section_Distance", distance.Put(), second), 1);
    EXPECT_EQ(std::u16string_view(distance.Get()), u"3");
    xml::Node none;
    EXPECT_EQ(GetXMLNodeByPath(u"*", 2, stations, &none), 0);
    EXPECT_EQ(GetXMLNodeByPath(u"*", -1, stations, &none), 0);
    EXPECT_FALSE(none);
}

TEST(XmlHelpers, SetupPathFromTheRegistryWithTheDefaultWrittenBack) {
    test::TestRoot root(false);
    TaskMem<char16_t> path;
    ASSERT_EQ(GetSetupXMLPath(path.Put()), 1);
    EXPECT_EQ(std::u16string_view(path.Get()), u"\\Windows\\\\TAVO_CE_Setup.xml");
    EXPECT_EQ(registry::GetString(registry::Hive::LocalMachine, u"SOFTWARE\\QLN\\TAVO\\Settings", u"Schema"),
              std::u16string(u"\\Windows\\"));
    registry::SetString(registry::Hive::LocalMachine, u"SOFTWARE\\QLN\\TAVO\\Settings", u"Schema", u"\\Storage Card\\");
    ASSERT_EQ(GetSetupXMLPath(path.Put()), 1);
    EXPECT_EQ(std::u16string_view(path.Get()), u"\\Storage Card\\\\TAVO_CE_Setup.xml");
}
