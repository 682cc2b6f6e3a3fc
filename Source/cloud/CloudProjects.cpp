#include "cloud/Cloud.h"
#include "cloud/CloudReply.h"

#include "foundation/DateTime.h"
#include "foundation/Fail.h"
#include "foundation/File.h"
#include "foundation/FileOps.h"
#include "foundation/JsonReader.h"
#include "layers/LayerCloud.h"
#include "layers/Map.h"
#include "settings/SettingsData.h"

namespace {

// Appends every line of a UTF-8 text file and a line feed; false, said
// with the file (and the place of a 0 byte), when it cannot be read whole.
bool AppendFileLines(const char* path, String& out)
{
    File file;
    if (!path || !*path || !file.Open(path, File::kRead | File::kText, 1209))
        return Fail(FileError::CannotOpen, path);
    if (SaysZeroByte(path))
        return false;
    String line;
    while (file.ReadLine(line)) {
        out.Append(line.GetText());
        out.AppendChar('\n');
    }
    return true;
}

} // namespace

namespace Cloud {

bool GetProjects(Array<CloudProjectInfo>& list)
{
    list.Clear();
    LogBegin("GetProjects");
    String body;
    AppendBodyHead(body, false);
    body.Append("}");
    String reply;
    if (!Post("cloud/get_projects", body, reply))
        return false;
    if (!ReadProjects(reply, list))
        return false;
    LogEnd("GetProjects");
    return true;
}

bool ReadProjects(const String& reply, Array<CloudProjectInfo>& list)
{
    bool inProjects = false;
    int position = 0;
    String items[4];
    return ReadReplyTexts(reply, true, [&](int token, const JsonText& name, const JsonText& value, int depth) {
        if (!inProjects) {
            if (token == JsonReader::kNamedStart && depth == 1 && name.Is("projects"))
                inProjects = true;
            return true;
        }
        if (token == JsonReader::kStart && depth == 2) {
            position = 0;
            for (String& item : items)
                item.Clear();
        } else if (token == JsonReader::kValue && depth == 2) {
            if (position < 4)
                value.CopyTo(items[position]);
            ++position;
        } else if (token == JsonReader::kEnd && depth == 1) {
            CloudProjectInfo info;
            info.id.Set(items[0].GetText());
            info.name.Set(items[1].GetText());
            ParseDateTime(info.lastChange, items[2].GetText(), 0);
            info.owner.Set(items[3].GetText());
            list.Add(std::move(info));
        } else if (token == JsonReader::kEnd && depth == 0) {
            inProjects = false;
        }
        return true;
    });
}

bool UploadProject(Map* map, const char* name, bool asNew)
{
    LogBegin("UploadProject");
    Log("\tName", name);
    if (!map)
        return false;
    UploadedLayerIds().Clear();
    String cdtPath(map->CdtFile.GetText());
    String text;
    if (asNew) {
        String folder;
        if (!map->GetProjectFolder(&folder) || folder.IsEmpty())
            return false; // no project folder for the copy
        String temp;
        for (int zeros = 0;; ++zeros) {
            temp.Set(folder.GetText());
            temp.Append("cloud");
            for (int k = 0; k < zeros; ++k)
                temp.AppendChar('0');
            temp.Append(".rvp");
            if (FileExists(temp.GetText()) == 0)
                break;
        }
        String oldName(map->Name.GetText()), oldOwner(map->OwnerUser.GetText()), oldSource(map->Source.GetText());
        map->Name.SetText(name ? name : "");
        map->OwnerUser.SetText(SettingsData::CopyText(SettingsData::Get().CloudUser).GetText());
        const bool saved = map->SaveProject(temp.GetText(), 2);
        // The map keeps its own names whatever happened.
        map->Name.SetText(oldName.GetText());
        map->OwnerUser.SetText(oldOwner.GetText());
        map->Source.SetText(oldSource.GetText());
        const bool read = saved && AppendFileLines(temp.GetText(), text);
        DeletePath(temp.GetText());
        if (!read)
            return false;
    } else if (!AppendFileLines(CurrentProjectPath().GetText(), text)) {
        return false;
    }
    String dictionary;
    // The dictionary is optional: a project without one sends none.
    const bool dictionaryThere = !cdtPath.IsEmpty() && FileExists(cdtPath.GetText()) == 1;
    if (dictionaryThere && !AppendFileLines(cdtPath.GetText(), dictionary))
        return false;
    if (dictionaryThere) {
        text.Append("Begin Cdt\n");
        text.Append(dictionary.GetText());
    }

    String body;
    AppendBodyHead(body, true);
    body.Append(",\"projectId\":");
    body.AppendJson(map->ID.GetText());
    body.Append(",\"name\":");
    body.AppendJson(name);
    body.Append(",\"data\":");
    body.AppendJson(text.GetText());
    body.Append("}");
    String reply;
    if (!Post(asNew ? "cloud/import" : "cloud/commit", body, reply))
        return false;
    if (!ReadReply(reply, false, nullptr))
        return false;
    LogEnd("UploadProject");
    return true;
}

bool DownloadProject(const char* projectId, const char* lastRefreshTime, String& projectText, String& codeDictionary,
    String& timestamp, bool checkOut)
{
    LogBegin("DownloadProject");
    Log("\tProjectID", projectId);
    Log("\tLastRefreshTime", lastRefreshTime);
    Log("\tHttpPostStart");
    String body;
    AppendBodyHead(body, true);
    body.Append(",\"projectId\":");
    body.AppendJson(projectId);
    body.Append(",\"lastRefreshTime\":");
    body.AppendJson(lastRefreshTime);
    body.Append("}");
    String reply;
    if (!Post(checkOut ? "cloud/check_out" : "cloud/update", body, reply))
        return false;
    Log("\tHttpPostEnd");
    bool inProject = false;
    bool taken = false;
    String text, stamp;
    bool haveStamp = false;
    bool ok = ReadReply(reply, true, [&](int token, const String& name, const String& value, int depth) {
        if (!inProject) {
            if (token == JsonReader::kValue && depth == 0 && CompareText(name.GetText(), "timestamp", false) == 0) {
                stamp.Set(value.GetText());
                haveStamp = true;
            } else if (token == JsonReader::kNamedStart && depth == 1
                && CompareText(name.GetText(), "project", false) == 0) {
                inProject = true;
            }
            return true;
        }
        if (token == JsonReader::kValue && !taken) {
            text.Set(value.GetText());
            taken = true;
        } else if (token == JsonReader::kEnd && depth == 0) {
            inProject = false;
        }
        return true;
    });
    // Nothing of a failed reply reaches the caller.
    if (!ok)
        return false;
    LogEnd("DownloadProject");
    if (haveStamp)
        timestamp.Set(stamp.GetText());
    if (taken)
        projectText.Set(text.GetText());
    int p = projectText.FindNoCase("Begin Cdt");
    if (p >= 1) {
        const char* whole = projectText.GetText();
        const int length = projectText.GetLength();
        codeDictionary.Set(p + 10 <= length ? whole + p + 10 : "");
        projectText.Truncate(p);
    }
    return true;
}

} // namespace Cloud
