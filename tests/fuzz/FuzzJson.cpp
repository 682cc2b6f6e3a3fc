// Runs the JSON reader over arbitrary bytes: it must stop at an error or the
// end, and every token but those two consumes input, so the token count is
// bounded by the length. NextText must hand out the very tokens of Next.
#include "foundation/JsonReader.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    const size_t visible = std::string(text.c_str()).size();
    JsonReader reader, inPlace;
    reader.SetText(text.c_str());
    inPlace.SetText(text.c_str());
    String name, value;
    JsonText nameText, valueText;
    for (size_t count = 0;; ++count) {
        if (count > visible + 1)
            std::abort();
        int kind = reader.Next(name, value);
        // The reader that hands tokens out in place must give the same ones.
        if (inPlace.NextText(nameText, valueText) != kind || inPlace.GetDepth() != reader.GetDepth()
            || nameText.length != name.GetLength() || valueText.length != value.GetLength()
            || std::memcmp(nameText.data, name.GetText(), size_t(nameText.length)) != 0
            || std::memcmp(valueText.data, value.GetText(), size_t(valueText.length)) != 0)
            std::abort();
        if (kind == JsonReader::kError || kind == JsonReader::kEndOfInput)
            break;
        if (kind < 0 || kind > JsonReader::kEndOfInput)
            std::abort();
        if (value.GetLength() > int(visible) || name.GetLength() > int(visible) * 2)
            std::abort();
    }
    return 0;
}
