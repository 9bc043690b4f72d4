// Loads outside text into a document. Whatever loads must write out and load back to the same
// text, and walking, selecting and copying it must be safe.
#include "platform/text/text.h"
#include "platform/xml/xml.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

using namespace velmora;

namespace {

void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "xml_load_fuzz: %s\n", what);
        std::abort();
    }
}

std::u16string Decode(const uint8_t* data, size_t size) {
    // The first byte picks the form: odd means raw UTF-16 units (unpaired surrogates included),
    // even means UTF-8.
    if (size == 0) return {};
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    if ((data[0] & 1) == 0) return text::FromUtf8(bytes);
    std::u16string units;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        units.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8));
    return units;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto document = xml::Document::Create();
    const xml::Result loaded = document->Load(Decode(data, size));
    if (!loaded) {
        Require(!loaded.message.empty() && loaded.line >= 1 && loaded.column >= 1, "a refusal without a location");
        Require(!document->HasChildNodes(), "a refused text left content behind");
        return 0;
    }
    Require(static_cast<bool>(document->DocumentElement()), "loaded without a root element");

    const std::u16string written = document->Xml();
    auto again = xml::Document::Create();
    const xml::Result reloaded = again->Load(written);
    Require(static_cast<bool>(reloaded), "the written text does not load back");
    Require(again->Xml() == written, "the written text does not load back the same");

    size_t nodes = 0;
    for (const auto& node : document->SelectNodes(u"*/*")) {
        nodes += node.ChildCount() + node.AttributeCount();
        (void)node.Text();
    }
    const xml::Node copy = document->DocumentElement().CloneNode(true);
    Require(copy.Text() == document->DocumentElement().Text(), "a copy differs from its original");
    Require(static_cast<bool>(document->ReplaceChild(copy, document->DocumentElement())), "a copy does not replace its original");
    Require(document->Xml() == written, "a replaced copy writes differently");
    return nodes == SIZE_MAX ? 1 : 0;
}
