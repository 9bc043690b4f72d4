// The registry's file as text (inside the registry; exposed for its tests and fuzz target).
//
//   ; Velmora registry
//   [HKEY_LOCAL_MACHINE\SOFTWARE\QLN\TAVO\Settings]
//   "Schema"=sz:"\\Windows\\"
//   "StreamDebug"=dword:00000001
//
// The operator may edit the file. Whatever the reader does not understand is kept as it stands and
// written back where it was, never dropped and never read as something else: a line it cannot
// read, a comment, and everything under a key line it cannot read (a value there belongs to no key
// it can name, so it is not moved into the key above).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/registry/registry.h"

namespace velmora::registry::detail {

// Lines kept as they stand, one after the other, joined by '\n': a file of a million such lines is
// a few blocks, not a million strings. The copies of a tree share a block until one of them adds
// to it (every edit works on a copy of the tree).
class KeptLines {
public:
    KeptLines() = default;
    explicit KeptLines(std::string_view line) : text_(std::make_shared<std::string>(line)) {}
    const std::string& Text() const;
    // Adds a line after the last (the block is copied first while other trees share it).
    void Append(std::string_view line);

private:
    std::shared_ptr<std::string> text_;
};

// One key: its path as first written, its values in the order they were set, and the lines kept
// as they stand in its section.
struct KeyNode {
    std::u16string path;
    std::vector<std::pair<std::u16string, Value>> values;
    // Comments and lines not understood within the section, each block with the number of values
    // that came before it.
    std::vector<std::pair<size_t, KeptLines>> kept;
    // A key line not understood that followed the section, with every line under it: written
    // after all the values, so that nothing of it is taken for this key's and nothing of this
    // key's is taken for it.
    std::vector<KeptLines> trailing;
};

struct Tree {
    // Keys by their lower-cased full path ("hkey_local_machine\software\...").
    std::map<std::u16string, KeyNode> keys;
    // Lines before the first key that is understood.
    std::vector<KeptLines> preamble;
};

// The first line of every file written.
inline constexpr std::string_view kHeader = "; Velmora registry";

// How many of the lines not understood a reading says in words: a file of a million such lines
// costs no more to tell than one of a hundred.
inline constexpr size_t kListedFindings = 100;

// What a reading kept as it stands because it did not understand it (comments and blank lines
// aside): every such line counted, the first kListedFindings said in words ("line 7: ..."), and a
// fingerprint of them all, the same for the same lines at the same places.
struct Findings {
    size_t count = 0;
    std::vector<std::string> listed;
    uint64_t fingerprint = 0;
};

// A fingerprint of a text (64-bit FNV-1a), of the same kind as the findings'.
uint64_t FingerprintOf(std::string_view text);

// Reads the text; what it keeps as it stands without understanding it goes into *findings.
Tree Parse(std::string_view content, Findings* findings = nullptr);
std::string Serialize(const Tree& tree);

// Adds a line after the last of the blocks (a block of its own when there is none).
void Append(std::vector<KeptLines>& blocks, std::string_view line);

// A key path with single backslashes and none at either end ("/" separates too).
std::u16string NormalPath(std::u16string_view path);

// Why a key path, value name or text cannot be stored so that it reads back the same: a line
// break in a key path, or a lone surrogate anywhere. Empty when it can.
std::string Unstorable(std::u16string_view text, bool keyPath);

}  // namespace velmora::registry::detail
