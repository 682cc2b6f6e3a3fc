// Runs the String, code page and number readers over arbitrary bytes. Besides
// the sanitizers' findings it checks a few properties that must always hold.
#include "foundation/String.h"
#include "foundation/WideString.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

bool HasControlOtherThanEscapes(const std::string& text)
{
    for (unsigned char c : text) {
        if (c < 0x20 && c != '\b' && c != '\t' && c != '\n' && c != '\f' && c != '\r')
            return true;
    }
    return false;
}

void ReadAll(String& s, const char* delimiters)
{
    // Every reader either advances the cursor or reads nothing more; the
    // bound only guards against a reader that stops moving.
    String word;
    for (int guard = 0; guard < 4 * s.GetCount() + 8; ++guard) {
        int before = s.GetCursor();
        int n = 0;
        double x = 0;
        switch (guard % 3) {
        case 0: s.ReadInt(n); break;
        case 1: s.ReadReal(x); break;
        default: s.ReadWord(word, delimiters); break;
        }
        if (s.GetCursor() == before && guard % 3 == 2)
            s.SetCursor(before + 1);
        Check(s.GetCursor() >= before);
        if (!s.GetCursorText())
            return;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const uint8_t control = data[0];
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    // The part before the first NUL is what the NUL-terminated operations see.
    std::string visible = text.c_str();
    String s(text.c_str());
    Check(s.GetLength() == int(visible.size()));

    // Cursor readers from every starting point class: inside, at the end, outside.
    const char* delimiters[] = { nullptr, ",", ";\t", "\"" };
    ReadAll(s, delimiters[control & 3]);
    for (int cursor : { -1, s.GetCount() - 1, s.GetCount(), s.GetCount() + 5 }) {
        String t(text.c_str());
        t.SetCursor(cursor);
        int n = 7;
        double x = 7;
        String word;
        t.ReadInt(n);
        t.ReadReal(x);
        t.ReadWord(word, ",");
    }

    // Number parsers of plain texts.
    TextToInt(visible.c_str());
    TextToReal(visible.c_str());
    const char* cursor = visible.c_str();
    for (int guard = 0; *cursor && guard <= int(visible.size()); ++guard) {
        const char* before = cursor;
        ReadRealAt(cursor);
        if (cursor == before)
            ++cursor;
    }
    for (const char* literal = visible.c_str(); *literal;) {
        const char* before = literal;
        ReadRealLiteralAt(literal);
        if (literal == before)
            ++literal;
    }

    // Search, replace and edits with pieces of the input as arguments.
    size_t cut = visible.size() / 3;
    std::string find = visible.substr(0, cut % 8);
    std::string with = visible.substr(cut, control % 5);
    String edited(visible.c_str());
    int found = edited.FindNoCase(find.c_str(), int(control) - 128, int(cut));
    Check(found < edited.GetCount());
    int replaced = edited.Replace(find.c_str(), with.c_str());
    Check(replaced >= 0 && replaced <= 65536);
    Check(edited.GetLength() == int(std::strlen(edited.GetText())));
    edited.IncrementNumber(int(control));
    edited.Mid(int(control % 16) - 4, int(cut) - 2);
    edited.Truncate(int(control % 7));
    edited.RemoveLastChar();
    String safe(visible.c_str());
    safe.MakeSafeName();
    Check(safe.GetLength() <= int(visible.size()));
    String other(find.c_str());
    Check((CompareText(visible.c_str(), find.c_str(), false) == 0) == (s == other));
    CompareTextPtrNoCase(&s, &other);
    CompareTextAsReal(&s, &other);

    // JSON literal and back.
    if (!HasControlOtherThanEscapes(visible)) {
        String json;
        json.AppendJson(visible.c_str());
        String back;
        json.ReadWord(back, ",");
        Check(std::string(back.GetText()) == visible);
    }

    // Code pages, both ways.
    const int pages[] = { 850, 852, 855, 1200, 1209, 1250, 1251, 1252, 1257, 437 };
    int page = pages[control % 10];
    String converted;
    converted.SetFromCodePage(text.data(), page == 1200 ? 1250 : page, int(text.size()));
    String narrow;
    narrow.SetToCodePage(visible.c_str(), page);
    if (page != 1200 && page != 1209)
        Check(narrow.GetLength() <= int(visible.size()));
    WideString wide;
    wide.SetUtf8(visible.c_str());
    Check(wide.GetLength() <= int(visible.size()));
    wide.SetFromCodePage(visible.c_str(), page);
    std::vector<char16_t> units(text.size() / 2 + 1, 0);
    std::memcpy(units.data(), text.data(), (text.size() / 2) * 2);
    String fromWide;
    fromWide.SetFromCodePage(units.data(), 1200, int(control) + 1);
    fromWide.SetFromWideCp1250(units.data());
    const char* read = visible.c_str();
    char16_t code;
    int steps = 0;
    while (ReadUtf8Char(read, code) > 0)
        ++steps;
    Check(steps <= int(visible.size()));

    // Text of defined 1250 bytes survives the trip to UTF-8 and back.
    bool defined = true;
    for (unsigned char c : visible)
        defined = defined && (c < 0x80 || CodePageToUnicode(1250, c) != 0);
    if (defined) {
        String utf8;
        utf8.SetFromCodePage(visible.c_str(), 1250, int(visible.size()) + 1);
        String again;
        again.SetToCodePage(utf8.GetText(), 1250);
        Check(std::string(again.GetText()) == visible);
    }
    return 0;
}
