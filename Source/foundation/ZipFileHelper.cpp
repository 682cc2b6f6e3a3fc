#include "foundation/ZipFileHelper.h"

#include "foundation/DateTime.h"
#include "foundation/File.h"
#include "foundation/FileOps.h"
#include "foundation/WholeFileSave.h"
#include "foundation/WideString.h"

#include <minizip/zip.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

constexpr int kBufferSize = 65536;
constexpr int kMaxPath = 4095;

struct Companion {
    const char* ext;
    bool required;
};

// The archive's bytes go through the File the whole-file save opened (the
// opaque pointer); the save, not the zip library, closes it.
voidpf ZCALLBACK OpenSaveFile(voidpf opaque, const void*, int)
{
    return opaque;
}

uLong ZCALLBACK ReadSaveFile(voidpf, voidpf stream, void* buf, uLong size)
{
    return size <= uLong(INT_MAX) ? uLong(std::max(0, static_cast<File*>(stream)->Read(buf, int(size)))) : 0;
}

uLong ZCALLBACK WriteSaveFile(voidpf, voidpf stream, const void* buf, uLong size)
{
    return size <= uLong(INT_MAX) && static_cast<File*>(stream)->WriteExact(buf, int(size)) ? size : 0;
}

ZPOS64_T ZCALLBACK TellSaveFile(voidpf, voidpf stream)
{
    const int64_t at = static_cast<File*>(stream)->Tell();
    return at < 0 ? ZPOS64_T(-1) : ZPOS64_T(at);
}

long ZCALLBACK SeekSaveFile(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    const int from = origin == ZLIB_FILEFUNC_SEEK_CUR ? 1 : origin == ZLIB_FILEFUNC_SEEK_END ? 2 : 0;
    return offset <= ZPOS64_T(INT64_MAX) && static_cast<File*>(stream)->Seek(int64_t(offset), from) ? 0 : -1;
}

int ZCALLBACK CloseSaveFile(voidpf, voidpf)
{
    return 0;
}

int ZCALLBACK SaveFileError(voidpf, voidpf)
{
    return 0;
}

// An entry name is the file's own name without any folder, "\" counting as a
// folder separator, and without control characters or ":" that could make
// an unpacker write elsewhere.
String EntryName(const char* path)
{
    const char* name = path;
    for (const char* p = path; *p; ++p) {
        if (*p == '/' || *p == '\\')
            name = p + 1;
    }
    String clean(name);
    char* text = clean.GetData();
    for (int i = 0; i < clean.GetLength(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F || c == ':')
            text[i] = '_';
    }
    return clean;
}

} // namespace

ZipFileHelper::~ZipFileHelper()
{
    Close();
    delete[] m_buffer;
}

bool ZipFileHelper::ReplaceExtension(const char* path, const char* ext, String& out)
{
    out.Clear();
    if (!path || !ext)
        return false;
    const char* slash = std::strrchr(path, '/');
    const char* dot = std::strrchr(path, '.');
    size_t keep = std::strlen(path);
    if (dot && (!slash || dot > slash))
        keep = size_t(dot - path);
    if (keep + 1 + std::strlen(ext) > size_t(kMaxPath))
        return false;
    out.Set(path);
    out.Truncate(int(keep));
    out.AppendChar('.');
    out.Append(ext);
    return true;
}

bool ZipFileHelper::FindCompanion(const char* path, const char* ext, String& out)
{
    if (!ReplaceExtension(path, ext, out))
        return false;
    if (FileExists(out.GetText()) == 1)
        return true;
    // Files from case-insensitive systems often differ in the case of the
    // extension only.
    const char* text = out.GetText();
    const char* slash = std::strrchr(text, '/');
    String folder, wanted;
    if (slash) {
        folder.Set(text);
        folder.Truncate(int(slash - text) + 1);
        wanted.Set(slash + 1);
    } else {
        folder.Set("./");
        wanted.Set(text);
    }
    Array<FileInfo> list;
    if (!ListFolderFiles(folder.GetText(), list, nullptr))
        return false;
    for (const FileInfo& info : list) {
        if (!info.folder && info.name == wanted) {
            String found(slash ? folder.GetText() : "");
            found.Append(info.name.GetText());
            out = found;
            return true;
        }
    }
    return false;
}

bool ZipFileHelper::Open(const char* path, int layerType, bool create, bool close)
{
    if (!path)
        return false;
    if (create) {
        Close();
        if (!ReplaceExtension(path, "zip", m_archivePath))
            return false;
        if (!m_buffer)
            m_buffer = new (std::nothrow) unsigned char[kBufferSize];
        if (!m_buffer)
            return false;
        // Written aside and put in place by Close, so a failed write never
        // leaves a broken archive under the real name.
        WholeFileOptions options;
        options.tempSuffix = ".tmp";
        if (!Saved(m_save.Start(m_file, m_archivePath.GetText(), options)))
            return false;
        zlib_filefunc64_def functions = {};
        functions.zopen64_file = OpenSaveFile;
        functions.zread_file = ReadSaveFile;
        functions.zwrite_file = WriteSaveFile;
        functions.ztell64_file = TellSaveFile;
        functions.zseek64_file = SeekSaveFile;
        functions.zclose_file = CloseSaveFile;
        functions.zerror_file = SaveFileError;
        functions.opaque = &m_file;
        m_archive = zipOpen2_64(m_archivePath.GetText(), APPEND_STATUS_CREATE, nullptr, &functions);
        if (!m_archive) {
            m_save.Abandon();
            return false;
        }
        m_failed = false;
        m_added.Clear();
    }
    // A failed step spoils the archive: Close then keeps the old one.
    if (!AddFile(path))
        return Spoil();
    m_added.Add(String(path));

    static const Companion kMapTab[] = { { "tab", true } };
    static const Companion kShpDbf[] = { { "shx", true }, { "dbf", true }, { "prj", false }, { "cpg", false } };
    static const Companion kMifMid[] = { { "mid", true } };
    static const Companion kJpeg[] = { { "jgw", false } };
    const Companion* companions = nullptr;
    int count = 0;
    switch (layerType) {
    case kLayerMapTab: companions = kMapTab; count = 1; break;
    case kLayerShpDbf: companions = kShpDbf; count = 4; break;
    case kLayerMifMid: companions = kMifMid; count = 1; break;
    case kLayerRasterJpeg: companions = kJpeg; count = 1; break;
    default: break;
    }
    for (int k = 0; k < count; ++k) {
        const Companion& c = companions[k];
        String companion;
        bool exists = FindCompanion(path, c.ext, companion);
        if (!exists) {
            if (c.required)
                return Spoil();
            continue;
        }
        if (AddFile(companion.GetText())) {
            m_added.Add(companion);
            continue;
        }
        // A world file is optional even when it cannot be read; any other
        // companion that exists must go in.
        if (layerType != kLayerRasterJpeg)
            return Spoil();
    }
    if (close)
        return Close();
    return true;
}

bool ZipFileHelper::AddFile(const char* path)
{
    if (!m_archive || !m_buffer || !path || FileExists(path) != 1)
        return false;

    String name;
    name.SetToCodePage(EntryName(path).GetText(), kCodePageDosCentralEurope);

    zip_fileinfo info;
    std::memset(&info, 0, sizeof info);
    double modified = GetFileModifiedTime(path);
    int year = 1980, month = 1, day = 1, hour = 0, minute = 0;
    double seconds = 0;
    if (modified > 0)
        SplitTime(modified, year, month, day, hour, minute, seconds);
    if (year < 1980) {
        // The entry's date field starts in 1980.
        year = 1980;
        month = day = 1;
        hour = minute = 0;
        seconds = 0;
    }
    info.tmz_date.tm_year = uInt(year);
    info.tmz_date.tm_mon = uInt(month - 1);
    info.tmz_date.tm_mday = uInt(day);
    info.tmz_date.tm_hour = uInt(hour);
    info.tmz_date.tm_min = uInt(minute);
    info.tmz_date.tm_sec = uInt(seconds);

    const int zip64 = GetFileSize(path) >= 0xFFFFFFFFLL ? 1 : 0;
    zipFile archive = static_cast<zipFile>(m_archive);
    if (zipOpenNewFileInZip64(archive, name.GetText(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9, zip64)
        != ZIP_OK)
        return false;

    File file;
    bool ok = file.Open(path, File::kRead, kCodePageUtf8);
    while (ok) {
        int n = file.Read(m_buffer, kBufferSize);
        if (n <= 0)
            break;
        ok = zipWriteInFileInZip(archive, m_buffer, unsigned(n)) == ZIP_OK;
    }
    file.Close();
    // The entry is closed either way so that the archive stays readable.
    bool closed = zipCloseFileInZip(archive) == ZIP_OK;
    return ok && closed;
}

bool ZipFileHelper::Close()
{
    if (!m_archive)
        return true;
    bool ok = zipClose(static_cast<zipFile>(m_archive), nullptr) == ZIP_OK && !m_failed;
    m_archive = nullptr;
    m_failed = false;
    return Saved(m_save.Finish(ok));
}

bool ZipFileHelper::Spoil()
{
    if (m_archive)
        m_failed = true;
    return false;
}
