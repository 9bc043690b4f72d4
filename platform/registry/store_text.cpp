#include "platform/registry/store_text.h"

#include <cstdio>

#include "platform/text/text.h"

namespace velmora::registry::detail {

namespace {

std::string escape(std::u16string_view s) {
    std::string out = "\"";
    for (char c : text::ToUtf8(s)) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: out.push_back(c);
        }
    }
    return out + "\"";
}

// Reads a quoted text at `pos`; advances past it.
bool unescape(std::string_view line, size_t& pos, std::u16string& out) {
    if (pos >= line.size() || line[pos] != '"') return false;
    std::string raw;
    for (++pos; pos < line.size(); ++pos) {
        char c = line[pos];
        if (c == '"') {
            ++pos;
            out = text::FromUtf8(raw);
            return true;
        }
        if (c == '\\' && pos + 1 < line.size()) {
            c = line[++pos];
            if (c == 'n') c = '\n';
            else if (c == 'r') c = '\r';
            else if (c == 't') c = '\t';
        }
        raw.push_back(c);
    }
    return false;
}

bool blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimEnd(std::string_view s) {
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

bool hexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// "name"=sz:"text" or "name"=dword:XXXXXXXX (one to eight hexadecimal digits), blanks allowed at
// the end and nowhere else.
bool parseValue(std::string_view line, std::u16string& name, Value& value) {
    line = trimEnd(line);
    size_t pos = 0;
    if (!unescape(line, pos, name) || pos >= line.size() || line[pos] != '=') return false;
    ++pos;
    const std::string_view rest = line.substr(pos);
    if (rest.starts_with("dword:")) {
        const std::string_view digits = rest.substr(6);
        if (digits.empty() || digits.size() > 8) return false;
        uint32_t number = 0;
        for (char c : digits) {
            if (!hexDigit(c)) return false;
            number = number << 4 | static_cast<uint32_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
        }
        value.type = Value::Type::Dword;
        value.number = number;
        return true;
    }
    if (rest.starts_with("sz:")) {
        pos += 3;
        value.type = Value::Type::String;
        return unescape(line, pos, value.text) && pos == line.size();
    }
    return false;
}

// The key path of a key line "[...]" (blanks allowed after the ']'); nothing when the line is not one.
std::optional<std::u16string> parseKey(std::string_view line) {
    line = trimEnd(line);
    if (line.size() < 2 || line.front() != '[' || line.back() != ']') return std::nullopt;
    const std::u16string path = NormalPath(text::FromUtf8(line.substr(1, line.size() - 2)));
    if (path.empty()) return std::nullopt;
    return path;
}

// The length of the UTF-8 character at the start of `text`; 0 when none starts there (a byte that
// cannot begin one, a sequence cut short or not in its shortest form).
size_t utf8CharacterLength(std::string_view text) {
    const auto byte = static_cast<unsigned char>(text[0]);
    const size_t length = byte < 0x80                   ? 1
                          : byte >= 0xC2 && byte < 0xE0 ? 2
                          : byte >= 0xE0 && byte < 0xF0 ? 3
                          : byte >= 0xF0 && byte < 0xF5 ? 4
                                                        : 0;
    if (length == 0 || length > text.size()) return 0;
    return text::IsUtf8(text.substr(0, length)) ? length : 0;
}

// The start of a line as it is shown to the operator: at most 60 characters, with every control
// byte and every byte that is not part of a UTF-8 character written as \xNN, so that a line of
// binary bytes shows what it holds and cannot stir the screen or the log it is shown in.
std::string excerpt(std::string_view line) {
    constexpr size_t kShown = 60;
    std::string shown;
    size_t characters = 0;
    while (!line.empty() && characters < kShown) {
        const auto byte = static_cast<unsigned char>(line[0]);
        const size_t length = utf8CharacterLength(line);
        if (length == 0 || byte < 0x20 || byte == 0x7F) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            shown += escaped;
            line.remove_prefix(1);
        } else {
            shown.append(line.substr(0, length));
            line.remove_prefix(length);
        }
        ++characters;
    }
    return line.empty() ? shown : shown + "...";
}

// FNV-1a over the bytes of `part` and a separator after them, so that parts cannot run together.
constexpr uint64_t kFingerprintStart = 14695981039346656037ull;
uint64_t Fingerprint(uint64_t hash, std::string_view part) {
    for (const char c : part) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return (hash ^ 0x100u) * 1099511628211ull;
}

}  // namespace

uint64_t FingerprintOf(std::string_view text) { return Fingerprint(kFingerprintStart, text); }

const std::string& KeptLines::Text() const {
    static const std::string none;
    return text_ ? *text_ : none;
}

void KeptLines::Append(std::string_view line) {
    if (!text_) {
        text_ = std::make_shared<std::string>(line);
        return;
    }
    if (text_.use_count() > 1) text_ = std::make_shared<std::string>(*text_);
    (*text_ += '\n') += line;
}

void Append(std::vector<KeptLines>& blocks, std::string_view line) {
    if (blocks.empty())
        blocks.emplace_back(line);
    else
        blocks.back().Append(line);
}

std::u16string NormalPath(std::u16string_view path) {
    std::u16string normal;
    std::u16string part;
    auto flush = [&] {
        if (part.empty()) return;
        if (!normal.empty()) normal += u'\\';
        normal += part;
        part.clear();
    };
    for (char16_t c : path) {
        if (c == u'\\' || c == u'/') flush();
        else part.push_back(c);
    }
    flush();
    return normal;
}

std::string Unstorable(std::u16string_view s, bool keyPath) {
    for (size_t i = 0; i < s.size(); ++i) {
        const char16_t c = s[i];
        if (keyPath && (c == u'\n' || c == u'\r')) return "a key name may not hold a line break";
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            ++i;  // a pair
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            return "a text with a lone surrogate cannot be stored";
        }
    }
    return {};
}

namespace {

// The reading of a file's text into a tree, a line at a time (Parse). Kept lines that follow one
// another in the text go to their block at once, when the run of them ends: one copy of a million
// lines, not a million growing copies.
class TreeReader {
public:
    explicit TreeReader(Findings* findings) : findings_(findings) {
        if (findings_) *findings_ = {0, {}, kFingerprintStart};
    }

    // Line `number` of the text (from 1), without its '\n'.
    void Read(size_t number, std::string_view line) {
        std::string_view body = line;
        if (body.ends_with('\r')) body.remove_suffix(1);
        if (number == 1 && body == kHeader) return;  // written anew every time
        if (trimEnd(body).empty() || body.front() == ';') return Keep(line);  // a comment or a blank line
        const bool utf8 = text::IsUtf8(body);
        if (body.front() == '[') return ReadKeyLine(number, body, line, utf8);
        if (orphans_) {
            Keep(line);
            return Report(number, "under a key line that is not understood, kept as it stands", line);
        }
        std::u16string name;
        Value value;
        if (current_ && utf8 && parseValue(body, name, value)) {
            current_->values.emplace_back(std::move(name), std::move(value));
            return;
        }
        Keep(line);
        Report(number, current_ ? "not understood, kept as it stands" : "before the first key, kept as it stands", line);
    }

    Tree Finish() {
        Flush();
        return std::move(tree_);
    }

private:
    // A key line: the section it opens, or, when it is not understood, a block kept as it stands
    // with every line under it.
    void ReadKeyLine(size_t number, std::string_view body, std::string_view line, bool utf8) {
        if (const auto path = utf8 ? parseKey(body) : std::nullopt) {
            KeyNode& node = tree_.keys[text::ToLower(*path)];
            if (node.path.empty()) node.path = *path;
            current_ = &node;
            orphans_ = nullptr;
            return;
        }
        orphans_ = current_ ? &current_->trailing : &tree_.preamble;
        Add(LastOf(*orphans_), line);
        Report(number, "a key line that is not understood, kept as it stands with the lines under it", line);
    }

    // A line kept as it stands where it was read: under a key line not understood, in the section
    // being read, or before the first key.
    void Keep(std::string_view line) {
        if (orphans_) {
            Add(LastOf(*orphans_), line);
        } else if (current_) {
            // After the last line kept here, with no value between: the same block.
            auto& kept = current_->kept;
            if (kept.empty() || kept.back().first != current_->values.size()) {
                Flush();
                kept.emplace_back(current_->values.size(), KeptLines());
            }
            Add(kept.back().second, line);
        } else {
            Add(LastOf(tree_.preamble), line);
        }
    }

    void Report(size_t number, std::string_view why, std::string_view line) {
        if (!findings_) return;
        ++findings_->count;
        const std::string place = std::to_string(number);
        for (const std::string_view part : {std::string_view(place), why, line})
            findings_->fingerprint = Fingerprint(findings_->fingerprint, part);
        if (findings_->listed.size() < kListedFindings)
            findings_->listed.push_back("line " + place + ": " + std::string(why) + ": " + excerpt(line));
    }

    // The run being gathered goes to its block.
    void Flush() {
        if (run_.block) run_.block->Append(run_.text);
        run_ = {};
    }

    // A line for a block: it joins the run when it follows the run's last line in the text and goes
    // to the same block.
    void Add(KeptLines& block, std::string_view line) {
        if (run_.block == &block && run_.text.data() + run_.text.size() + 1 == line.data()) {
            run_.text = std::string_view(run_.text.data(), run_.text.size() + 1 + line.size());
        } else {
            Flush();
            run_ = {&block, line};
        }
    }

    // The last block of a list, made when there is none (what is being gathered goes first, so
    // that nothing points into a list that grows).
    KeptLines& LastOf(std::vector<KeptLines>& blocks) {
        if (blocks.empty()) {
            Flush();
            blocks.emplace_back();
        }
        return blocks.back();
    }

    struct Run {
        KeptLines* block = nullptr;
        std::string_view text;
    };

    Findings* findings_;
    Tree tree_;
    KeyNode* current_ = nullptr;                 // the section being read
    std::vector<KeptLines>* orphans_ = nullptr;  // under a key line not understood
    Run run_;
};

}  // namespace

Tree Parse(std::string_view content, Findings* findings) {
    TreeReader reader(findings);
    if (content.starts_with("\xEF\xBB\xBF")) content.remove_prefix(3);  // a byte-order mark from an editor
    size_t number = 0;
    while (!content.empty()) {
        const size_t end = content.find('\n');
        const std::string_view line = content.substr(0, end);
        content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
        reader.Read(++number, line);
    }
    return reader.Finish();
}

std::string Serialize(const Tree& tree) {
    // Room for all of it at once: the kept lines may be most of the file.
    size_t kept = 0;
    for (const auto& lines : tree.preamble) kept += lines.Text().size() + 1;
    for (const auto& [lower, node] : tree.keys) {
        kept += 2 * node.path.size() + 64 * (node.values.size() + 1);
        for (const auto& [position, lines] : node.kept) kept += lines.Text().size() + 1;
        for (const auto& lines : node.trailing) kept += lines.Text().size() + 1;
    }
    std::string out;
    out.reserve(kHeader.size() + 1 + kept);
    (out += kHeader) += '\n';
    const auto write = [&out](const KeptLines& lines) { (out += lines.Text()) += '\n'; };
    for (const auto& lines : tree.preamble) write(lines);
    for (const auto& [lower, node] : tree.keys) {
        out += "[" + text::ToUtf8(node.path) + "]\n";
        size_t k = 0;
        for (size_t i = 0; i <= node.values.size(); ++i) {
            while (k < node.kept.size() && (node.kept[k].first <= i || i == node.values.size()))
                write(node.kept[k++].second);
            if (i == node.values.size()) break;
            const auto& [name, value] = node.values[i];
            out += escape(name) + "=";
            if (value.type == Value::Type::Dword) out += text::Format8("dword:%08X\n", value.number);
            else out += "sz:" + escape(value.text) + "\n";
        }
        for (const auto& lines : node.trailing) write(lines);
    }
    return out;
}

}  // namespace velmora::registry::detail
