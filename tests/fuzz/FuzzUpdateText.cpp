// Arbitrary bytes as a request-11 text and as a downloaded change log: the
// update pop-up is built with its change-log reader and freed, and the change
// log becomes a request text that starts with the version fragment, or is
// refused with nothing of it kept.
#include "app/AppUpdate.h"
#include "foundation/String.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    String version;
    PublishedVersion(bytes.c_str(), version);
    Check(version.GetLength() <= int(size));
    {
        DesktopUpdaterPanel panel(bytes.c_str());
        Check(DesktopUpdaterPanel::Build(&panel, 0));
        auto* whatsNew = dynamic_cast<DesktopUpdaterPanel::OpenChangeLogButton*>(panel.FindByName("What is new?"));
        Check(whatsNew != nullptr);
        whatsNew->OpenChangelog();
    }
    static const std::string path = "/tmp/rv_fuzz_update_" + std::to_string(getpid()) + ".txt";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    std::string request;
    if (ReadChangeLog(path.c_str(), request))
        Check(request.rfind(":\"v", 0) == 0);
    else
        Check(request.empty());
    return 0;
}
