/*
 * Makes the version and help texts from the numbers the build defines, and stops compiling when
 * one is missing. A single formatter gives the short form, which the version line sets beside the
 * plain numbers.
 */
#include "app/version.h"

#include "platform/text/text.h"

// The build gives the project's version; there is no other.
#if !defined(VELMORA_VERSION_MAJOR) || !defined(VELMORA_VERSION_MINOR) || !defined(VELMORA_VERSION_PATCH)
#error "The build defines VELMORA_VERSION_MAJOR, _MINOR and _PATCH from the project's version."
#endif

namespace velmora::app {

// The masks keep the low 16 bits of each number, so 65537 shows as 1 and no int is negative. The
// padding widens but never cuts: 2.123 gives "2.123".
std::u16string FormatVersionText(uint32_t major, uint32_t minor, uint32_t build, uint32_t) {
    if (build != 0)
        return text::Format(u"%d.%02d.%02d", int(major & 0xFFFF), int(minor & 0xFFFF), int(build & 0xFFFF));
    return text::Format(u"%d.%02d", int(major & 0xFFFF), int(minor & 0xFFFF));
}

std::u16string ProgramVersionText() {
    // The patch number goes in as the build, so 0.1.2 reads "0.01.02" while 0.1.0 takes the
    // two-part form.
    return FormatVersionText(VELMORA_VERSION_MAJOR, VELMORA_VERSION_MINOR, VELMORA_VERSION_PATCH, 0);
}

std::u16string VersionLine() {
    // The numbers in brackets are unpadded and keep a zero patch, which the short text drops.
    return text::Format(u"Velmora %s (version %d.%d.%d of the build)", ProgramVersionText(), VELMORA_VERSION_MAJOR,
                        VELMORA_VERSION_MINOR, VELMORA_VERSION_PATCH);
}

std::u16string HelpText() {
    // The defaults quoted here are plain text, so a change where they are applied needs the same
    // change here.
    return u"Field software for acoustic Doppler current profilers: moving-boat and section-by-section\n"
           u"discharge.\n"
           u"\n"
           u"Usage: Velmora [--version | --help]\n"
           u"The program reads no other command line.\n"
           u"\n"
           u"From the project's folder:\n"
           u"  ./run.sh     install what is missing, build, install the components (first start, and\n"
           u"               whenever they changed), then start the program\n"
           u"  ./test.sh    install what is missing, build and run every test\n"
           u"\n"
           u"Environment:\n"
           u"  VELMORA_ROOT      the device root: the folder that holds the program's files, its\n"
           u"                    configuration and measurements (default $XDG_DATA_HOME/velmora when\n"
           u"                    XDG_DATA_HOME is set, else ~/.local/share/velmora)\n"
           u"  VELMORA_VNC_PORT  without a display, ./run.sh serves the window over VNC on this port of\n"
           u"                    127.0.0.1 (default 5900)\n"
           u"\n"
           u"Ctrl+C or SIGTERM end the program as File > Exit does: the project is saved first.\n";
}

}  // namespace velmora::app
