// Writes the scrambled form of a configuration file (the system reads both forms, writes only the
// plain one). Usage: velmora-scrambler <plain.xml> <scrambled.xml>
#include <cstdio>
#include <string>

#include "framework/startup/config_text.h"
#include "platform/fs/fs.h"

namespace startup = velmora::startup;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <plain.xml> <scrambled.xml>\n", argv[0]);
        return 2;
    }
    std::string bytes;
    switch (startup::ReadConfigFile(argv[1], bytes)) {
        case startup::ReadStatus::CannotOpen:
            std::fprintf(stderr, "%s: cannot be read\n", argv[1]);
            return 1;
        case startup::ReadStatus::TooLarge:
            std::fprintf(stderr, "%s: larger than %zu bytes\n", argv[1], startup::kMaxConfigFileSize);
            return 1;
        case startup::ReadStatus::Ok:
            break;
    }
    if (startup::CheckHeader(bytes) == startup::FileForm::Scrambled) {
        std::fprintf(stderr, "%s: already scrambled\n", argv[1]);
        return 1;
    }
    if (!startup::CleanConfigText(bytes)) {
        std::fprintf(stderr, "%s: holds no XML ('>' missing)\n", argv[1]);
        return 1;
    }
    std::string error;
    if (!velmora::fs::WriteFileAtomic(argv[2], startup::Scramble(bytes), &error)) {
        std::fprintf(stderr, "%s: %s\n", argv[2], error.c_str());
        return 1;
    }
    return 0;
}
