// Runs the XML reader over arbitrary bytes: it must stop at an error or the
// end, and every token consumes input, so the token count is bounded by the
// length.
#include "foundation/XmlReader.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    const size_t visible = std::string(text.c_str()).size();
    XmlReader reader;
    reader.SetText(text.c_str());
    String element, attribute, value;
    for (size_t count = 0;; ++count) {
        if (count > visible + 1)
            std::abort();
        int kind = reader.Next(element, attribute, value);
        if (kind == XmlReader::kError || kind == XmlReader::kEndOfInput)
            break;
        if (kind < 0 || kind > XmlReader::kEndOfInput)
            std::abort();
        if (value.GetLength() > int(visible) || attribute.GetLength() > int(visible))
            std::abort();
    }
    return 0;
}
