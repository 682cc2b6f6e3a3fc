#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The zip container of a KMZ: its central directory read from memory, each
// entry's data found through its local header and inflated by the system's
// own inflater. Names that could leave the folder they are extracted to
// ("..", "\" or a leading "/") are refused with the whole archive.
class KmzArchive {
public:
    struct Entry {
        std::string name;
        uint16_t method = 0; // 0 stored, 8 deflated
        uint16_t flags = 0;
        uint32_t compressedSize = 0;
        uint32_t size = 0;
        uint32_t localOffset = 0;
    };

    // Reads the directory; false with a message in error.
    bool Open(std::vector<uint8_t> bytes, std::string& error);
    // The entry's bytes; false with a message when its header, its sizes or
    // its data do not agree.
    bool Extract(const Entry& entry, std::vector<uint8_t>& out, std::string& error) const;
    // "doc.kml" at the top when present, else the first ".kml" entry; null
    // when the archive holds none.
    const Entry* FindDocument() const;
    const std::vector<Entry>& GetEntries() const { return entries; }

    static bool IsSafeName(const std::string& name);

    // Entries larger than this are refused before anything is inflated; an
    // entry's extraction holds about its own size and the archive's.
    static constexpr uint32_t kMaxEntrySize = 512u << 20;

private:
    std::vector<uint8_t> data;
    std::vector<Entry> entries;
};
