// Whole-file reads and atomic replacement of a file (internal to the XML layer).
#pragma once

#include "platform/xml/xml.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace velmora::xml {

// Reads a whole file of at most maxBytes bytes.
Result ReadWholeFile(const std::filesystem::path& path, size_t maxBytes, std::string& bytes);

// Writes bytes to a temporary file in the target's folder, flushes it to the disk and renames it
// over the target, so that the target is either the old file or the new one, never a part. An
// existing target keeps its permissions; a read-only one is refused, as a direct write would be.
// A symbolic link is followed: the file it names is replaced, the link stays.
Result ReplaceFile(const std::filesystem::path& path, std::string_view bytes);

}  // namespace velmora::xml
