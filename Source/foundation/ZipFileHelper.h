#pragma once

#include "foundation/Array.h"
#include "foundation/File.h"
#include "foundation/String.h"
#include "foundation/WholeFileSave.h"

// Packs a layer's files into a zip archive: the main file and the companion
// files its format needs, each one deflated entry (level 9) named after the
// file without its folder, in code page 852, dated with the file's local
// modification time. The archive is written beside the main file under its
// name with the extension "zip", through a temporary file that replaces the
// old archive only when the archive was closed completely.
class ZipFileHelper {
public:
    // Layer types that bring companions.
    static constexpr int kLayerMapTab = 4; // "tab" required
    static constexpr int kLayerShpDbf = 5; // "shx", "dbf" required; "prj", "cpg" when present
    static constexpr int kLayerMifMid = 8; // "mid" required
    static constexpr int kLayerRasterJpeg = 14; // "jgw" when it can be added

    ZipFileHelper() = default;
    ~ZipFileHelper();
    ZipFileHelper(const ZipFileHelper&) = delete;
    ZipFileHelper& operator=(const ZipFileHelper&) = delete;

    // With create, first starts a new archive for path; then adds path and
    // its companions; with close, closes the archive at the end. After a
    // failure the archive stays open with what was added before it, but it
    // is spoilt: Close (or the destructor) removes it and keeps the old one.
    bool Open(const char* path, int layerType, bool create, bool close);

    // Adds one existing file as one entry of the open archive.
    bool AddFile(const char* path);

    // Closes the open archive and puts it in place; false when it could not
    // be written. Nothing open: true.
    bool Close();

    // Full paths of the files Open added, in order.
    const Array<String>& GetAdded() const { return m_added; }

    // path with the text after its last "." (after the last "/") replaced by
    // ext, or "." and ext appended; false when the result is too long.
    static bool ReplaceExtension(const char* path, const char* ext, String& out);

private:
    // The companion with extension ext as it exists on disk: the exact name
    // first, then one that differs only in case. False when there is none.
    static bool FindCompanion(const char* path, const char* ext, String& out);
    // Marks the open archive as failed; false.
    bool Spoil();

    void* m_archive = nullptr;
    unsigned char* m_buffer = nullptr;
    Array<String> m_added;
    String m_archivePath;
    File m_file;
    WholeFileWriter m_save; // the archive's temporary file until Close
    bool m_failed = false;
};
