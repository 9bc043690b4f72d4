#include "platform/xml/file_io.h"

#include "platform/fs/fs.h"
#include "platform/text/text.h"

namespace velmora::xml {

namespace {
Result failure(const std::string& error) {
    Result result;
    result.ok = false;
    result.message = text::FromUtf8(error);
    return result;
}
}  // namespace

Result ReadWholeFile(const std::filesystem::path& path, size_t maxBytes, std::string& bytes) {
    std::string error;
    return fs::ReadFile(path, maxBytes, bytes, &error) ? Result{} : failure(error);
}

Result ReplaceFile(const std::filesystem::path& path, std::string_view bytes) {
    std::string error;
    return fs::WriteFileAtomic(path, bytes, &error) ? Result{} : failure(error);
}

}  // namespace velmora::xml
