#include "formats/interchange/KmzArchive.h"

#include "foundation/ByteReader.h"
#include "foundation/Inflate.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr size_t kEndSize = 22;

bool EndsWithKml(const std::string& name)
{
    if (name.size() < 4)
        return false;
    std::string tail = name.substr(name.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
    return tail == ".kml";
}

} // namespace

bool KmzArchive::IsSafeName(const std::string& name)
{
    if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos
        || name.find('\0') != std::string::npos || (name.size() > 1 && name[1] == ':'))
        return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        if (name.compare(start, end - start, "..") == 0 && end - start == 2)
            return false;
        start = end + 1;
    }
    return true;
}

bool KmzArchive::Open(std::vector<uint8_t> bytes, std::string& error)
{
    data = std::move(bytes);
    entries.clear();
    if (data.size() < kEndSize) {
        error = "The KMZ file is not a zip archive.";
        return false;
    }
    // The end record sits within the last 64 KiB of comment.
    size_t at = data.size() - kEndSize;
    const size_t lowest = data.size() > kEndSize + 0xFFFF ? data.size() - kEndSize - 0xFFFF : 0;
    bool found = false;
    for (;; --at) {
        ByteReader probe(data.data() + at, 4);
        if (probe.U32() == kEndSignature) {
            found = true;
            break;
        }
        if (at == lowest)
            break;
    }
    if (!found) {
        error = "The KMZ file is not a zip archive.";
        return false;
    }
    ByteReader end(data.data() + at, data.size() - at);
    end.Skip(10);
    const uint16_t count = end.U16();
    const uint32_t directorySize = end.U32();
    const uint32_t directoryOffset = end.U32();
    if (end.Failed() || directoryOffset > at || directorySize > at - directoryOffset) {
        error = "The KMZ file's zip directory is damaged.";
        return false;
    }
    ByteReader dir(data.data() + directoryOffset, directorySize);
    for (uint16_t i = 0; i < count; ++i) {
        Entry e;
        if (dir.U32() != kCentralSignature) {
            error = "The KMZ file's zip directory is damaged.";
            return false;
        }
        dir.Skip(4);
        e.flags = dir.U16();
        e.method = dir.U16();
        dir.Skip(8);
        e.compressedSize = dir.U32();
        e.size = dir.U32();
        const uint16_t nameLength = dir.U16();
        const uint16_t extraLength = dir.U16();
        const uint16_t commentLength = dir.U16();
        dir.Skip(8);
        e.localOffset = dir.U32();
        e.name.resize(nameLength);
        dir.Read(e.name.data(), nameLength);
        dir.Skip(size_t(extraLength) + commentLength);
        if (dir.Failed()) {
            error = "The KMZ file's zip directory is damaged.";
            return false;
        }
        if (!IsSafeName(e.name)) {
            error = "The KMZ file holds an entry outside its folder: " + e.name;
            return false;
        }
        entries.push_back(std::move(e));
    }
    return true;
}

bool KmzArchive::Extract(const Entry& e, std::vector<uint8_t>& out, std::string& error) const
{
    out.clear();
    if (e.flags & 1) {
        error = "The KMZ entry is encrypted: " + e.name;
        return false;
    }
    if (e.method != 0 && e.method != 8) {
        error = "The KMZ entry is packed in an unknown way: " + e.name;
        return false;
    }
    if (e.size > kMaxEntrySize || (e.method == 0 && e.compressedSize != e.size)) {
        error = "The KMZ entry's sizes are damaged: " + e.name;
        return false;
    }
    ByteReader local(data.data(), data.size());
    if (!local.Seek(e.localOffset) || local.U32() != kLocalSignature) {
        error = "The KMZ entry's header is damaged: " + e.name;
        return false;
    }
    local.Skip(22);
    const uint16_t nameLength = local.U16();
    const uint16_t extraLength = local.U16();
    local.Skip(size_t(nameLength) + extraLength);
    if (local.Failed() || local.Remaining() < e.compressedSize) {
        error = "The KMZ entry's data is cut short: " + e.name;
        return false;
    }
    const uint8_t* start = data.data() + (data.size() - local.Remaining());
    if (e.method == 0) {
        out.assign(start, start + e.size);
        return true;
    }
    Inflater inflater;
    // An entry never inflates past the size it declares (a zip bomb stops there).
    inflater.maxOutput = e.size;
    // Inflated into room for the declared size, taken once: growing by
    // doubling would hold the old and the new buffer together, half as much
    // again as the entry at its peak.
    out.reserve(e.size);
    if (inflater.Inflate(start, e.compressedSize, out) != kInflateOk || out.size() != e.size) {
        std::vector<uint8_t>().swap(out);
        error = "The KMZ entry's data is damaged: " + e.name;
        return false;
    }
    return true;
}

const KmzArchive::Entry* KmzArchive::FindDocument() const
{
    const Entry* first = nullptr;
    for (const Entry& e : entries) {
        if (e.name == "doc.kml")
            return &e;
        if (!first && EndsWithKml(e.name))
            first = &e;
    }
    return first;
}
