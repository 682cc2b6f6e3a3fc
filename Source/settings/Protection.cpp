#include "settings/Protection.h"

#include "foundation/AppGlobals.h"
#include "foundation/CallTrace.h"
#include "platform/DataProtection.h"
#include "platform/HexDigit.h"

#include <string>

namespace Protection {

void PasswordHash(String& text)
{
    CallTrace trace("Protection::PasswordHash");
    int m = DeviceIdentity().GetLength();
    int n = text.GetLength();
    if (m == 0 || n == 0)
        return;
    const char* key = DeviceIdentity().GetText();
    char* bytes = text.GetData();
    for (int i = 0; i < n; ++i) {
        unsigned char c = (static_cast<unsigned char>(key[i % m]) ^ static_cast<unsigned char>(bytes[i])) & 0x7F;
        if (c < 0x20)
            c |= 0x80;
        else if (c == 0x7F)
            c = DeleteMarker;
        bytes[i] = static_cast<char>(c);
    }
}

void PasswordReverseHash(String& text)
{
    CallTrace trace("Protection::PasswordReverseHash");
    int m = DeviceIdentity().GetLength();
    int n = text.GetLength();
    if (m == 0 || n == 0)
        return;
    const char* key = DeviceIdentity().GetText();
    char* bytes = text.GetData();
    for (int i = 0; i < n; ++i) {
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        unsigned char v = b;
        if ((b & 0x80) && (b & 0x7F) < 0x20)
            v = b & 0x7F;
        else if (b >= DeleteMarker)
            v = 0x7F;
        bytes[i] = static_cast<char>((static_cast<unsigned char>(key[i % m]) & 0x7F) ^ v);
    }
}

bool ProtectValue(const char* clear, String& out)
{
    out.Clear();
    if (!clear || !*clear)
        return true;
    std::string sealed;
    if (!Platform::ProtectBytes(clear, sealed))
        return false;
    static const char kDigits[] = "0123456789abcdef";
    for (unsigned char c : sealed) {
        out.AppendChar(kDigits[c >> 4]);
        out.AppendChar(kDigits[c & 15]);
    }
    return true;
}

bool UnprotectValue(const char* stored, String& out)
{
    out.Clear();
    if (!stored || !*stored)
        return false;
    std::string bytes;
    const char* p = stored;
    for (; p[0] && p[1]; p += 2) {
        int high = HexDigitValue(p[0]);
        int low = HexDigitValue(p[1]);
        if (high < 0 || low < 0)
            return false;
        bytes += static_cast<char>(high * 16 + low);
    }
    std::string clear;
    if (*p || !Platform::UnprotectBytes(bytes, clear))
        return false;
    out.Set(clear.c_str());
    return true;
}

bool LooksSealed(const char* stored)
{
    // A nonce of 24 bytes and a tag of 16, two digits each.
    constexpr size_t kSealOverhead = 2 * (24 + 16);
    if (!stored)
        return false;
    size_t n = 0;
    for (; stored[n]; ++n) {
        if (HexDigitValue(stored[n]) < 0)
            return false;
    }
    return n >= kSealOverhead && n % 2 == 0;
}

} // namespace Protection
