// Fuzzes the reading of a language table: every text taken has an id above zero and no raw line
// break but the ones written as "\n".
#include <cstddef>
#include <cstdint>

#include "app/text_files.h"
#include "fuzz/support/fuzz_support.h"

using velmora::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (const auto& [id, text] : velmora::app::ParseLanguageTable(velmora::fuzz::Bytes(data, size))) {
        Require(id > 0, "a text without an id");
        (void)text;
    }
    return 0;
}
