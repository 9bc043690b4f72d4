#include "framework/startup/config_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/text/text.h"

namespace velmora::startup {

namespace {

// The format version 1.0 as the header stores it.
constexpr uint8_t kVersionOne[8] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F};

bool IsUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<uint8_t>(text[i]);
        size_t extra = 0;
        uint32_t min = 0;
        uint32_t code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1, min = 0x80, code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, min = 0x800, code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, min = 0x10000, code = c & 0x07;
        } else {
            return false;
        }
        if (i + extra >= text.size()) return false;
        for (size_t k = 1; k <= extra; ++k) {
            const auto d = static_cast<uint8_t>(text[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            code = (code << 6) | (d & 0x3F);
        }
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

FileForm CheckHeader(std::span<const uint8_t> bytes) {
    if (bytes.size() >= 5 && std::memcmp(bytes.data(), "<?xml", 5) == 0) return FileForm::Plain;
    if (bytes.size() < kScrambledHeaderSize) return FileForm::Unknown;
    if (std::memcmp(bytes.data(), kScrambledMagic.data(), kScrambledMagic.size()) != 0) return FileForm::Unknown;
    return std::memcmp(bytes.data() + 4, kVersionOne, sizeof kVersionOne) == 0 ? FileForm::Scrambled
                                                                              : FileForm::Unknown;
}

ReadStatus ReadConfigFile(const std::filesystem::path& file, std::string& bytes) {
    bytes.clear();
    std::unique_ptr<std::FILE, FileCloser> in(std::fopen(file.c_str(), "rb"));
    if (!in) return ReadStatus::CannotOpen;
    // Grow by one chunk for every read that filled its chunk; stop at the first short read.
    for (;;) {
        const size_t used = bytes.size();
        if (used > kMaxConfigFileSize) return ReadStatus::TooLarge;
        bytes.resize(used + kReadChunkSize);
        const size_t got = std::fread(bytes.data() + used, 1, kReadChunkSize, in.get());
        bytes.resize(used + got);
        if (got < kReadChunkSize) break;
    }
    if (bytes.size() > kMaxConfigFileSize) return ReadStatus::TooLarge;
    if (std::ferror(in.get())) return ReadStatus::CannotOpen;
    return ReadStatus::Ok;
}

std::string RemoveTextBetweenTags(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i++];
        out.push_back(c);
        if (c != '>') continue;
        const size_t next = text.find('<', i);
        if (next != std::string_view::npos) i = next;
    }
    return out;
}

std::optional<std::string> CleanConfigText(std::string bytes) {
    size_t start = 0;
    if (CheckHeader(bytes) == FileForm::Scrambled) {
        start = kScrambledHeaderSize;
        for (size_t i = start; i < bytes.size(); ++i) bytes[i] = static_cast<char>(bytes[i] ^ kScrambleKey);
    }
    std::string_view text(bytes);
    text.remove_prefix(start);
    // A zero byte ends the text, as it ends a zero-terminated string.
    if (const size_t zero = text.find('\0'); zero != std::string_view::npos) text = text.substr(0, zero);
    const size_t last = text.rfind('>');
    if (last == std::string_view::npos) return std::nullopt;
    return RemoveTextBetweenTags(text.substr(0, last + 1));
}

std::u16string DecodeConfigText(std::string_view text) {
    return IsUtf8(text) ? text::FromUtf8(text) : text::FromLatin1(text);
}

std::string Scramble(std::string_view xml) {
    std::string out;
    out.reserve(kScrambledHeaderSize + xml.size());
    out.append(kScrambledMagic);
    out.append(reinterpret_cast<const char*>(kVersionOne), sizeof kVersionOne);
    for (const char c : xml) out.push_back(static_cast<char>(c ^ kScrambleKey));
    return out;
}

}  // namespace velmora::startup
