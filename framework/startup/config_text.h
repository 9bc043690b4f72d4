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

namespace velmora::startup {

// The scrambled form: "TAVO", the format version 1.0 as a little-endian double, then the XML text
// with every byte combined by exclusive-or with the key byte.
inline constexpr std::string_view kScrambledMagic = "TAVO";
inline constexpr size_t kScrambledHeaderSize = 12;
inline constexpr uint8_t kScrambleKey = 0x5A;
// Files are read in chunks of this size.
inline constexpr size_t kReadChunkSize = 8000;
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

// Reads a whole file in chunks of kReadChunkSize bytes; the result has the file's bytes.
ReadStatus ReadConfigFile(const std::filesystem::path& file, std::string& bytes);

// Turns the bytes of a file into the text given to the XML document: the scrambled body is
// unscrambled, the text ends at a zero byte and right after the last '>', and every run of
// characters between a '>' and the next '<' is removed. Nothing when the text holds no '>'.
std::optional<std::string> CleanConfigText(std::string bytes);

// The removal of the runs between a '>' and the next '<' alone (the last step above).
std::string RemoveTextBetweenTags(std::string_view text);

// 8-bit text to UTF-16: UTF-8 (what this system writes), or Latin-1 when the bytes are not UTF-8.
std::u16string DecodeConfigText(std::string_view text);

// The scrambled form of an XML text: header and scrambled body.
std::string Scramble(std::string_view xml);

}  // namespace velmora::startup
