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
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/registry/registry.h"

namespace velmora::registry::detail {

// One key: its path as first written, its values in the order they were set, and the lines kept
// as they stand in its section.
struct KeyNode {
    std::u16string path;
    std::vector<std::pair<std::u16string, Value>> values;
    // Comments and lines not understood within the section, each with the number of values that
    // came before it.
    std::vector<std::pair<size_t, std::string>> kept;
    // A key line not understood that followed the section, with every line under it: written
    // after all the values, so that nothing of it is taken for this key's and nothing of this
    // key's is taken for it.
    std::vector<std::string> trailing;
};

struct Tree {
    // Keys by their lower-cased full path ("hkey_local_machine\software\...").
    std::map<std::u16string, KeyNode> keys;
    // Lines before the first key that is understood.
    std::vector<std::string> preamble;
};

// The first line of every file written.
inline constexpr std::string_view kHeader = "; Velmora registry";

// Reads the text. Each line kept as it stands adds a sentence to *problems ("line 7: ..."), except
// comments and blank lines.
Tree Parse(std::string_view content, std::vector<std::string>* problems = nullptr);
std::string Serialize(const Tree& tree);

// A key path with single backslashes and none at either end ("/" separates too).
std::u16string NormalPath(std::u16string_view path);

// Why a key path, value name or text cannot be stored so that it reads back the same: a line
// break in a key path, or a lone surrogate anywhere. Empty when it can.
std::string Unstorable(std::u16string_view text, bool keyPath);

}  // namespace velmora::registry::detail
