/*
 * Turns the raw bytes of a configuration file into cleaned XML text, and turns places in that text
 * back into lines and columns of the file. CleanConfigText, CleanedText::Of, StartTagPlace and
 * WhyNoXmlText all start from FileText, so they agree on where the text begins and ends.
 * CleanedText keeps both texts and the removals between them, which FilePlace needs to map a
 * parser's position back. PlaceOf does the counting for every reported place.
 */
#include "framework/startup/config_text.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "platform/fs/fs.h"
#include "platform/text/text.h"

namespace velmora::startup {

namespace {

// The format version 1.0 as the header stores it.
constexpr uint8_t kVersionOne[8] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F};

}  // namespace

// The plain form is tested before the header size, so a file of 5 to 11 bytes that starts with
// "<?xml" still counts as Plain. The magic with any other version gives Unknown, and FileText then
// leaves the body as it is.
FileForm CheckHeader(std::span<const uint8_t> bytes) {
    if (bytes.size() >= 5 && std::memcmp(bytes.data(), "<?xml", 5) == 0) return FileForm::Plain;
    if (bytes.size() < kScrambledHeaderSize) return FileForm::Unknown;
    if (std::memcmp(bytes.data(), kScrambledMagic.data(), kScrambledMagic.size()) != 0) return FileForm::Unknown;
    return std::memcmp(bytes.data() + 4, kVersionOne, sizeof kVersionOne) == 0 ? FileForm::Scrambled
                                                                              : FileForm::Unknown;
}

ReadStatus ReadConfigFile(const std::filesystem::path& file, std::string& bytes, std::string* reason) {
    switch (fs::ReadWholeFile(file, kMaxConfigFileSize, bytes, reason)) {
        case fs::ReadStatus::Ok:
            return ReadStatus::Ok;
        case fs::ReadStatus::TooLarge:
            bytes.clear();
            return ReadStatus::TooLarge;
        // Every status other than Ok and TooLarge ends up as CannotOpen, and a failed read never
        // leaves partial bytes with the caller.
        default:
            bytes.clear();
            return ReadStatus::CannotOpen;
    }
}

// Copies up to and including each '>', then jumps to the next '<'. For "<a> x <b>" the output is
// "<a><b>" and the removal noted is (3, 3). Text after the last '>' has no '<' to jump to and is
// kept, which is why callers cut it off first.
std::string RemoveTextBetweenTags(std::string_view text, std::vector<std::pair<size_t, size_t>>* removals) {
    std::string out;
    out.reserve(text.size());
    size_t removed = 0;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i++];
        out.push_back(c);
        if (c != '>') continue;
        const size_t next = text.find('<', i);
        if (next == std::string_view::npos || next == i) continue;
        removed += next - i;
        // The second number is a running total, not the length of this run. Offsets rise strictly,
        // since at least the '>' is copied between two removals; the binary search in FilePlace
        // relies on that order.
        if (removals) removals->emplace_back(out.size(), removed);
        i = next;
    }
    return out;
}

namespace {

// The file's text: the scrambled body unscrambled, ended at a zero byte.
std::string FileText(std::string bytes) {
    size_t start = 0;
    if (CheckHeader(bytes) == FileForm::Scrambled) {
        start = kScrambledHeaderSize;
        for (size_t i = start; i < bytes.size(); ++i) bytes[i] = static_cast<char>(bytes[i] ^ kScrambleKey);
    }
    // The header goes before the search for a zero byte because its version field contains zeros.
    // The body must be unscrambled by then too: a 'Z' (0x5A) is stored as zero and would end the
    // text early.
    bytes.erase(0, start);
    // A zero byte ends the text, as it ends a zero-terminated string.
    if (const size_t zero = bytes.find('\0'); zero != std::string::npos) bytes.resize(zero);
    return bytes;
}

// Advances `offset` past one character of `text`: a UTF-8 sequence when `utf8`, else one byte.
size_t NextCharacter(std::string_view text, size_t offset, bool utf8) {
    ++offset;
    if (utf8)
        while (offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80) ++offset;
    return offset;
}

// The line and column (from 1, in characters) of a byte offset of a file's text.
CleanedText::Place PlaceOf(std::string_view text, size_t offset) {
    const bool utf8 = text::IsUtf8(text);
    offset = std::min(offset, text.size());
    CleanedText::Place place;
    for (size_t i = 0; i < offset; i = NextCharacter(text, i, utf8)) {
        if (text[i] == '\n') {
            ++place.line;
            place.column = 1;
        } else {
            ++place.column;
        }
    }
    return place;
}

std::string PlaceText(const CleanedText::Place& place) {
    return "line " + std::to_string(place.line) + ", column " + std::to_string(place.column);
}

}  // namespace

std::string WhyNoXmlText(std::string_view bytes) {
    if (bytes.empty()) return "line 1, column 1: the file is empty";
    // A missing byte reads as 0x100, a value no real byte has, so it equals neither a mark byte
    // nor zero.
    const auto byte = [&](size_t i) { return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0x100u; };
    const bool mark = (byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF);
    // UTF-16 without a mark: a character of 8-bit text beside a zero byte. Zero bytes alone (a file
    // of nothing else) are no text of any kind.
    const bool unmarked = (byte(0) == 0) != (byte(1) == 0) && bytes.size() >= 2;
    if (CheckHeader(bytes) != FileForm::Scrambled && (mark || unmarked))
        return "line 1, column 1: the file is UTF-16 text; a configuration file is 8-bit text (UTF-8 or Latin-1)";
    const std::string text = FileText(std::string(bytes));
    // FileText drops the header of the scrambled form, so its size is added back before comparing;
    // a shorter result means that a zero byte cut the text.
    const bool cutByZero = CheckHeader(bytes) == FileForm::Scrambled
                               ? text.size() + kScrambledHeaderSize < bytes.size()
                               : text.size() < bytes.size();
    return PlaceText(PlaceOf(text, text.size())) +
           (cutByZero ? ": a zero byte ends the text before any element" : ": the text ends without any element");
}

std::optional<CleanedText::Place> StartTagPlace(std::string bytes, std::string_view name, size_t index) {
    const std::string text = FileText(std::move(bytes));
    // What is not markup of elements is passed over whole.
    constexpr std::pair<std::string_view, std::string_view> kSkipped[] = {
        {"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}, {"<!", ">"}};
    size_t at = 0;
    while ((at = text.find('<', at)) != std::string::npos) {
        // The first match wins, so the general "<!" has to stay last in the table: tried earlier,
        // it would end a comment at the first '>' inside it.
        const auto skipped = std::find_if(std::begin(kSkipped), std::end(kSkipped),
                                          [&](const auto& s) { return text.compare(at, s.first.size(), s.first) == 0; });
        if (skipped != std::end(kSkipped)) {
            const size_t end = text.find(skipped->second, at + skipped->first.size());
            // A construct that is never closed swallows the rest of the text, so no further start
            // tag can be counted.
            if (end == std::string::npos) return std::nullopt;
            at = end + skipped->second.size();
            continue;
        }
        // The character after the name must end it, so that "Task" does not match "<Tasks>". End
        // tags fail the comparison because of their '/'.
        const size_t after = at + 1 + name.size();
        if (text.compare(at + 1, name.size(), name) == 0 &&
            (after == text.size() || std::string_view(" \t\r\n/>").find(text[after]) != std::string_view::npos)) {
            if (index == 0) return PlaceOf(text, at);
            --index;
        }
        ++at;
    }
    return std::nullopt;
}

std::optional<std::string> CleanConfigText(std::string bytes) {
    const std::string text = FileText(std::move(bytes));
    const size_t last = text.rfind('>');
    if (last == std::string::npos) return std::nullopt;
    return RemoveTextBetweenTags(std::string_view(text).substr(0, last + 1));
}

std::optional<CleanedText> CleanedText::Of(std::string bytes) {
    CleanedText cleaned;
    cleaned.file_ = FileText(std::move(bytes));
    const size_t last = cleaned.file_.rfind('>');
    if (last == std::string::npos) return std::nullopt;
    cleaned.text_ = RemoveTextBetweenTags(std::string_view(cleaned.file_).substr(0, last + 1), &cleaned.removals_);
    return cleaned;
}

CleanedText::Place CleanedText::FilePlace(int line, int column) const {
    // The offset in the cleaned text, counted in characters as the decoded text has them.
    const bool utf8 = text::IsUtf8(text_);
    size_t offset = 0;
    for (int l = 1; l < line && offset < text_.size(); ++l) {
        const size_t end = text_.find('\n', offset);
        offset = end == std::string::npos ? text_.size() : end + 1;
    }
    for (int c = 1; c < column && offset < text_.size() && text_[offset] != '\n'; ++c)
        offset = NextCharacter(text_, offset, utf8);
    // Back to the file's text: add what the removals up to there took out.
    auto after = std::upper_bound(removals_.begin(), removals_.end(), offset,
                                  [](size_t at, const std::pair<size_t, size_t>& r) { return at < r.first; });
    // A removal exactly at the offset counts as well, because the character there is the '<' that
    // followed the removed run.
    if (after != removals_.begin()) offset += std::prev(after)->second;
    offset = std::min(offset, file_.size());

    return PlaceOf(file_, offset);
}

std::u16string DecodeConfigText(std::string_view text) {
    return text::FromUtf8OrLatin1(text);
}

// The exclusive-or is its own inverse, so FileText restores the XML with the same key. The text is
// stored as given, without any cleaning.
std::string Scramble(std::string_view xml) {
    std::string out;
    out.reserve(kScrambledHeaderSize + xml.size());
    out.append(kScrambledMagic);
    out.append(reinterpret_cast<const char*>(kVersionOne), sizeof kVersionOne);
    for (const char c : xml) out.push_back(static_cast<char>(c ^ kScrambleKey));
    return out;
}

}  // namespace velmora::startup
