// Fuzzes the XML helpers' reading of a measurement file: the file loaded (up to a zero byte), its
// sections and keys read, a note and an instrument command put in, and the document saved and
// loaded back unchanged.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <string>

#include "fuzz/support/fuzz_support.h"
#include "pages/toolkit/xml/xml_helpers.h"
#include "platform/com/com_error.h"
#include "platform/com/comptr.h"

namespace pages = velmora::pages;
namespace xml = velmora::xml;
using velmora::fuzz::Require;

namespace {

void Walk(const pages::XmlDocument& doc) {
    const xml::Node sections = doc->FirstChild();
    if (!sections) return;
    for (xml::Node section = sections.FirstChild(); section; section = section.NextSibling()) {
        const std::u16string name = section.Name();
        int32_t count = -1;
        if (!pages::GetXMLKeyCount(name, &count, doc)) continue;
        for (int32_t k = 0; k <= count; ++k) {
            char16_t* key = nullptr;
            if (!pages::GetXMLKeyName(name, k, &key, doc)) {
                Require(k == count, "a key that is counted cannot be named");
                continue;
            }
            velmora::com::TaskMem<char16_t> ownedKey(key);
            char16_t* value = nullptr;
            if (pages::GetXMLValue(name, key, &value, doc)) velmora::com::TaskMem<char16_t> ownedValue(value);
            char16_t* nodeValue = nullptr;
            if (pages::GetXMLNodeValue(name, key, &nodeValue, sections)) velmora::com::TaskMem<char16_t> owned(nodeValue);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto bytes = velmora::fuzz::Bytes(data, size);
    velmora::fuzz::WriteScratchFile("My Documents/001w.xml", bytes);
    auto doc = xml::Document::Create();
    if (!pages::LoadXMLFile(doc, u"\\My Documents\\001w.xml")) return 0;
    try {
        Walk(doc);
        // A note of the input's first bytes, carriage returns and blanks alone included: it reads
        // back as it was typed.
        std::u16string note(bytes.begin(), bytes.begin() + std::min<size_t>(size, 40));
        std::erase(note, u'\0');
        pages::SetXMLValue(u"Notes", u"Note_1", note, doc);
        pages::SetXMLCommand(u"Commands", u"WP00045", doc, 0);
        pages::SetXMLCommand(u"Commands", u"wp00046", doc, 0);
    } catch (const velmora::com::ComError&) {
        return 0;  // a document without a node for the sections
    }
    if (!pages::SaveXML(u"\\My Documents\\002w.xml", doc)) return 0;
    auto again = xml::Document::Create();
    Require(pages::LoadXMLFile(again, u"\\My Documents\\002w.xml") == 1, "a saved measurement file does not load");
    Require(again->Xml() == doc->Xml(), "a saved measurement file loads back differently");
    auto part = xml::Document::Create();
    pages::LoadXMLSubtree(part, u"\\My Documents\\002w.xml", u"*/Commands");
    return 0;
}
