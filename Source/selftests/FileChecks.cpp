#include "selftests/UnitTest.h"

#include "foundation/File.h"
#include "foundation/FileOps.h"
#include "foundation/String.h"

#include <cstdint>
#include <cstring>

namespace {

// Longest path the platform opens, in bytes.
constexpr int kMaxPathBytes = 4095;

bool PathIn(const char* dataRoot, const char* name, String& out)
{
    out.Clear();
    if (dataRoot && *dataRoot) {
        out.Append(dataRoot);
        if (out.GetText()[out.GetLength() - 1] != '/')
            out.AppendChar('/');
    }
    out.Append(name);
    return out.GetLength() <= kMaxPathBytes;
}

bool Touch(const char* path)
{
    File f;
    return f.Open(path, File::kWrite, 1209) && f.Close();
}

struct Binary {
    int32_t year = 2016;
    double reals[4] = {1.23, 2.34, 3.45, 4.56};
    double pi = 3.1415;
};

bool WriteBinary(File& f, const Binary& b)
{
    return f.WriteExact(&b.year, 4) && f.WriteExact(b.reals, 32) && f.WriteExact(&b.pi, 8);
}

bool ReadBinary(File& f)
{
    Binary b;
    b.year = 0;
    b.reals[0] = 0;
    b.pi = 0;
    return f.ReadExact(&b.year, 4) && f.ReadExact(b.reals, 32) && f.ReadExact(&b.pi, 8) && b.year == 2016
        && b.reals[0] == 1.23 && b.pi == 3.1415;
}

bool FileSteps(const char* path, bool& created)
{
    const Binary b;
    File f;
    if (!f.Open(path, File::kWrite, 1209))
        return false;
    created = true;
    if (!WriteBinary(f, b) || !f.WriteText("FileTest\n") || !WriteBinary(f, b)
        || !f.Close())
        return false;
    String line;
    if (!f.Open(path, File::kRead, 1209) || !ReadBinary(f) || !f.ReadLine(line, ' ', '\t', '\n')
        || line != "FileTest" || !ReadBinary(f))
        return false;
    f.Close();

    const char* t = UnitTest::kCodePageText;
    struct Row {
        int writeCodePage;
        const char* label;
        int readCodePage;
    };
    // The UTF-16 file is read through a UTF-8 reader: its byte-order mark decides.
    const Row rows[] = {{1209, "UTF-8", 1209}, {1250, "Win1250", 1250}, {1200, "Unicode", 1209}};
    for (const Row& r : rows) {
        if (!UnitTest::WriteCodePageFile(path, r.writeCodePage, r.label))
            return false;
        if (!f.Open(path, File::kText | File::kRead, r.readCodePage))
            return false;
        bool same = f.ReadLine(line, ' ', '\t', '\n') && line == r.label;
        same = same && f.ReadLine(line, ' ', '\t', '\n') && line == t;
        f.Close();
        if (!same)
            return false;
    }
    return true;
}

} // namespace

namespace UnitTest {

const char* const kCodePageText = "Aa\xC3\x81\xC3\xA9\xC3\xAD\xC5\x91\xC5\xB1";

bool WriteCodePageFile(const char* path, int codePage, const char* label)
{
    File f;
    return f.Open(path, File::kText | File::kWrite, codePage) && f.WriteText(label) && f.WriteText("\n")
        && f.WriteText(kCodePageText) && f.Close();
}

bool FileTest(const char* dataRoot)
{
    String path;
    if (!PathIn(dataRoot, "unitTest.dat", path))
        return false;
    bool created = false;
    const bool passed = FileSteps(path.GetText(), created);
    // Passed or not, the file this run wrote leaves no trace.
    if (created)
        DeletePath(path.GetText());
    return passed;
}

namespace {

bool FolderSteps(const String& d, const String& file, const String& folder, const String& moved)
{
    String p;
    if (FileExists(d.GetText()) != 2 || FileExists(folder.GetText()) != 0)
        return false;
    if (!PathIn(d.GetText(), "Projection/Grid.txt", p) || FileExists(p.GetText()) != 1)
        return false;
    if (!Touch(file.GetText()) || !DeletePath(file.GetText()))
        return false;
    if (CreateFolders(folder.GetText()) != 1 || !DeletePath(folder.GetText()))
        return false;
    if (!PathIn(folder.GetText(), "file1234.txt", p))
        return false;
    if (CreateFolders(folder.GetText()) != 1 || !Touch(p.GetText()) || !DeletePath(folder.GetText()))
        return false;
    String from(folder), to(moved);
    from.AppendChar('/');
    to.AppendChar('/');
    // A folder's move result is inverted (false when it moved): judge the move
    // by what is on disk instead.
    if (CreateFolders(folder.GetText()) != 1 || !Touch(p.GetText()))
        return false;
    MovePath(from.GetText(), to.GetText());
    if (FileExists(folder.GetText()) != 0 || FileExists(moved.GetText()) != 2 || !DeletePath(to.GetText()))
        return false;
    if (!PathIn(folder.GetText(), "file1234f.txt", p))
        return false;
    return CreateFolders(folder.GetText()) == 1 && Touch(p.GetText()) && CopyPath(from.GetText(), to.GetText())
        && DeletePath(from.GetText()) && DeletePath(to.GetText());
}

} // namespace

bool FolderTest(const char* dataRoot)
{
    String d, file, folder, moved;
    if (!PathIn(dataRoot, "", d) || !PathIn(dataRoot, "file1234.txt", file)
        || !PathIn(dataRoot, "Folder1234", folder) || !PathIn(dataRoot, "Folder12345", moved))
        return false;
    // What a crash left behind is not this run's: fail without touching it,
    // so that the clean-up below only removes what this run made.
    for (const String* p : {&file, &folder, &moved})
        if (FileExists(p->GetText()) != 0)
            return false;
    const bool passed = FolderSteps(d, file, folder, moved);
    if (!passed) {
        // What a failed step made stays out of the next run's way.
        for (const String* p : {&file, &folder, &moved})
            if (FileExists(p->GetText()) != 0)
                DeletePath(p->GetText());
    }
    return passed;
}

} // namespace UnitTest
