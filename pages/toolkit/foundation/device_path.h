// The parts of a device path ("\Storage Card\Data\004r.000"): the pages of both controls split
// paths this way, the toolkit's and the moving-boat pages' alike.
#pragma once

#include <string_view>

namespace velmora::pages {

// The file name of a device path: the text after its last "\" (all of it when there is none).
inline std::u16string_view FileNameOf(std::u16string_view path) {
    const size_t slash = path.rfind(u'\\');
    return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

// The folder of a device path: the text before its last "\" (empty when there is none).
inline std::u16string_view FolderOf(std::u16string_view path) {
    const size_t slash = path.rfind(u'\\');
    return slash == std::u16string_view::npos ? std::u16string_view() : path.substr(0, slash);
}

}  // namespace velmora::pages
