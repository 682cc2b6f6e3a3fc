#include "foundation/WholeFileSave.h"

#include "foundation/FileOps.h"
#include "foundation/LogWriter.h"
#include "platform/FileSystem.h"

#include <climits>
#include <string>

namespace {

class SaveFile : public File {
public:
    void ShowPath(const char* path) { m_path.Set(path); }
};

} // namespace

WholeFileWriter::~WholeFileWriter()
{
    Abandon();
}

SaveResult WholeFileWriter::Start(File& file, const char* path, const WholeFileOptions& options)
{
    Abandon();
    if (!path || !*path || FileExists(path) == 2)
        return SaveResult::BadTarget;
    // "\" counts as "/", as File::Open takes it.
    m_path = path;
    for (char& c : m_path)
        c = c == '\\' ? '/' : c;
    std::string temp(m_path);
    temp += options.tempSuffix && *options.tempSuffix ? options.tempSuffix : ".rvtmp";
    // A folder under the temporary name is somebody's: never removed. A link
    // planted there is removed, never written through.
    if (FileExists(temp.c_str()) == 2 && !Platform::IsSymbolicLink(temp))
        return SaveResult::CannotCreate;
    if (FileExists(temp.c_str()) != 0 || Platform::IsSymbolicLink(temp)) {
        if (options.refuseStale)
            return SaveResult::StaleTemporary;
        DeletePath(temp.c_str());
    }
    const int flags = File::kWrite | File::kCreateNew | (options.flags & (File::kText | File::kPrivate));
    if (!file.Open(temp.c_str(), flags, options.codePage))
        return SaveResult::CannotCreate;
    m_file = &file;
    m_temp = temp;
    return SaveResult::Saved;
}

SaveResult WholeFileWriter::Finish(bool written)
{
    if (!m_file)
        return SaveResult::WriteFailed;
    const bool ok = m_file->Close() && written;
    m_file = nullptr;
    SaveResult result = SaveResult::Saved;
    if (!ok)
        result = SaveResult::WriteFailed;
    // A folder put in the file's place while it was written is not replaced.
    else if (FileExists(m_path.c_str()) == 2 || !File::ReplaceFile(m_temp.c_str(), m_path.c_str(), true))
        result = SaveResult::RenameFailed;
    if (result != SaveResult::Saved)
        DeletePath(m_temp.c_str());
    m_temp.clear();
    return result;
}

void WholeFileWriter::Abandon()
{
    if (!m_file)
        return;
    m_file->Close();
    m_file = nullptr;
    DeletePath(m_temp.c_str());
    m_temp.clear();
}

SaveResult SaveWholeFile(const char* path, const std::function<bool(File&)>& body,
    const WholeFileOptions& options)
{
    SaveFile file;
    WholeFileWriter writer;
    const SaveResult started = writer.Start(file, path, options);
    if (!Saved(started))
        return started;
    if (options.pathSeen)
        file.ShowPath(options.pathSeen);
    return writer.Finish(body ? body(file) : true);
}

SaveResult SaveWholeFile(const char* path, const void* bytes, size_t size, const WholeFileOptions& options)
{
    return SaveWholeFile(path, [&](File& f) {
        const unsigned char* p = static_cast<const unsigned char*>(bytes);
        while (size > 0) {
            const int n = size > size_t(INT_MAX / 2) ? INT_MAX / 2 : int(size);
            if (!f.WriteExact(p, n))
                return false;
            p += n;
            size -= size_t(n);
        }
        return true;
    }, options);
}

const char* SaveResultText(SaveResult r)
{
    switch (r) {
    case SaveResult::Saved: return "saved";
    case SaveResult::BadTarget: return "the target is not a file";
    case SaveResult::StaleTemporary: return "another save of the file is under way";
    case SaveResult::CannotCreate: return "the file could not be created (read-only folder?)";
    case SaveResult::WriteFailed: return "the disk refused the write (full?)";
    case SaveResult::RenameFailed: return "the finished file could not replace the old one";
    }
    return "unknown";
}

bool SavedOrTold(SaveResult r, const char* path)
{
    if (r == SaveResult::Saved)
        return true;
    const bool made = r == SaveResult::WriteFailed || r == SaveResult::RenameFailed;
    LogFileError(made ? FileError::CannotWrite : FileError::CannotOpenForSaving, path ? path : "");
    return false;
}
