// The text of a configuration file (setup file, user configuration, schema files) as the loader
// reads it: the plain or the scrambled form, read in chunks, unscrambled, cut after the last tag
// and cleaned of everything between tags, then decoded to UTF-16 for the XML document.
//
// Shared by the set-up loader, the schema parser and the scrambler tool, so that all three agree
// on the header and the key byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::startup {

// The scrambled form: "TAVO", the format version 1.0 as a little-endian double, then the XML text
// with every byte combined by exclusive-or with the key byte.
inline constexpr std::string_view kScrambledMagic = "TAVO";
inline constexpr size_t kScrambledHeaderSize = 12;
inline constexpr uint8_t kScrambleKey = 0x5A;
// A configuration file larger than this is refused rather than read into memory.
inline constexpr size_t kMaxConfigFileSize = 16u * 1024u * 1024u;

enum class FileForm : int { Unknown = -1, Plain = 0, Scrambled = 1 };

// 0 when the bytes start with "<?xml", 1 for the scrambled form of version 1.0, -1 for anything else
// (which the loader still reads as plain text).
FileForm CheckHeader(std::span<const uint8_t> bytes);
inline FileForm CheckHeader(std::string_view bytes) {
    return CheckHeader(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

enum class ReadStatus { Ok, CannotOpen, TooLarge };

// Reads a whole file of at most kMaxConfigFileSize bytes; the result has the file's bytes. A named
// pipe or a device in the file's place cannot be opened as a file (it is never waited on). The
// reason of a failure, naming the file, goes to *reason.
ReadStatus ReadConfigFile(const std::filesystem::path& file, std::string& bytes, std::string* reason = nullptr);

// Turns the bytes of a file into the text given to the XML document: the scrambled body is
// unscrambled, the text ends at a zero byte and right after the last '>', and every run of
// characters between a '>' and the next '<' is removed. Nothing when the text holds no '>'.
std::optional<std::string> CleanConfigText(std::string bytes);

// The cleaned text together with what it takes to say where a place in it lies in the file: the
// removals take line breaks with them, so the parser's lines are not the file's.
class CleanedText {
public:
    // As CleanConfigText; nothing when the text holds no '>'.
    static std::optional<CleanedText> Of(std::string bytes);

    const std::string& Text() const { return text_; }

    struct Place {
        int line = 1;    // from 1
        int column = 1;  // from 1, in characters
        bool operator==(const Place&) const = default;
    };
    // The place in the file's text (after the header of the scrambled form) of the character that
    // the parser found at `line` and `column` (from 1, in characters) of the decoded cleaned text.
    Place FilePlace(int line, int column) const;

private:
    std::string file_;  // the file's text: unscrambled, ended at a zero byte
    std::string text_;  // the cleaned text
    // At every removal: the offset in the cleaned text where it took place and the number of
    // bytes removed up to and with it.
    std::vector<std::pair<size_t, size_t>> removals_;
};

// Why the bytes of a file give no text for the XML document (CleanedText::Of gives nothing), in
// words that start with the place in the file ("line 1, column 1: the file is empty"): an empty
// file, UTF-16 text (a byte order mark, or one zero byte beside a non-zero one in the first two
// bytes), or a text that holds no '>' (the place where the text ends: a zero byte ends it).
std::string WhyNoXmlText(std::string_view bytes);

// The place in the file's text (after the header of the scrambled form) of the index-th start tag
// of the element `name` (from 0; comments, CDATA sections and processing instructions passed over);
// nothing when the text holds fewer.
std::optional<CleanedText::Place> StartTagPlace(std::string bytes, std::string_view name, size_t index);

// The removal of the runs between a '>' and the next '<' alone (the last step above). With
// `removals`, each removal is noted as CleanedText keeps them.
std::string RemoveTextBetweenTags(std::string_view text, std::vector<std::pair<size_t, size_t>>* removals = nullptr);

// 8-bit text to UTF-16: UTF-8 (what this system writes), or Latin-1 when the bytes are not UTF-8.
std::u16string DecodeConfigText(std::string_view text);

// The scrambled form of an XML text: header and scrambled body.
std::string Scramble(std::string_view xml);

}  // namespace velmora::startup
