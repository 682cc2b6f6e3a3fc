#include "cloud/CloudAccount.h"

#include "cloud/Cloud.h"
#include "cloud/CloudReply.h"
#include "foundation/JsonReader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// The rows of one named list directly inside the reply: each row an array
// or object whose values count by position only; values nested deeper in a
// row are skipped. value(position, text) takes a row value, close() a
// finished row.
template <class OnValue, class OnClose>
class RowListReader {
public:
    RowListReader(const char* listName, OnValue value, OnClose close)
        : listName_(listName), value_(value), close_(close)
    {
    }

    bool operator()(int token, const JsonText& name, const JsonText& value, int depth)
    {
        if (!inList_) {
            if (token == JsonReader::kNamedStart && depth == 1 && name.Is(listName_))
                inList_ = true;
            return true;
        }
        if ((token == JsonReader::kStart || token == JsonReader::kNamedStart) && depth == 2) {
            position_ = 0;
        } else if (token == JsonReader::kValue && depth == 2) {
            value_(position_, value);
            ++position_;
        } else if (token == JsonReader::kEnd && depth == 1) {
            close_();
            position_ = 0;
        } else if (token == JsonReader::kEnd && depth == 0) {
            inList_ = false;
        }
        return true;
    }

private:
    const char* listName_;
    OnValue value_;
    OnClose close_;
    bool inList_ = false;
    int position_ = 0;
};

// A number as String::ReadInt reads it from the start of a text (blanks,
// "0x" hexadecimal, a sign, decimal digits; 0 when none), read in place.
int ReadIntText(const JsonText& text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data);
    const auto* end = p + text.length;
    if (end - p > 1)
        while (p < end && (*p == ' ' || *p == '\t'))
            ++p;
    uint32_t v = 0;
    if (end - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        for (p += 2; p < end; ++p) {
            const unsigned c = *p;
            const int d = c >= '0' && c <= '9' ? int(c - '0')
                : (c | 0x20) >= 'a' && (c | 0x20) <= 'f' ? int((c | 0x20) - 'a' + 10)
                                                         : -1;
            if (d < 0)
                break;
            v = v * 16 + uint32_t(d);
        }
        return int(v);
    }
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    while (p < end && *p >= '0' && *p <= '9')
        v = v * 10 + uint32_t(*p++ - '0');
    return int(negative ? 0u - v : v);
}

// The operations on one project differ only in their path and name.
bool ProjectOperation(const char* name, const char* path, const char* projectId)
{
    Cloud::LogBegin(name);
    Cloud::Log("\tProjectID", projectId);
    String body;
    Cloud::AppendBodyHead(body, false);
    body.Append(",\"projectId\":");
    body.AppendJson(projectId ? projectId : "");
    body.Append("}");
    String reply;
    if (!Cloud::Post(path, body, reply))
        return false;
    if (!Cloud::ReadReply(reply, false, nullptr))
        return false;
    Cloud::LogEnd(name);
    return true;
}

} // namespace

namespace Cloud {

const char* RightText(int right)
{
    return right == 1 ? "USER" : right == 2 ? "OWNER" : "";
}

bool CleanUpProject(const char* projectId)
{
    return ProjectOperation("CleanUpProject", "cloud/clean_up", projectId);
}

bool DeleteProject(const char* projectId)
{
    return ProjectOperation("DeleteProject", "cloud/delete", projectId);
}

bool GetCloudQuotaInfo(double& occupiedBytes)
{
    LogBegin("GetCloudQuotaInfo");
    String body;
    AppendBodyHead(body, false);
    body.Append("}");
    String reply;
    if (!Post("cloud/get_cloud_quota", body, reply))
        return false;
    if (!ReadCloudQuota(reply, occupiedBytes))
        return false;
    LogEnd("GetCloudQuotaInfo");
    return true;
}

bool ReadCloudQuota(const String& reply, double& occupiedBytes)
{
    String text;
    return ReadReplyTexts(reply, false, [&](int token, const JsonText& name, const JsonText& value, int depth) {
        if (token == JsonReader::kValue && depth == 0 && name.Is("storageinfo")) {
            value.CopyTo(text);
            Log("\tOccupiedBytes", text.GetText());
            const char* cursor = text.GetText();
            occupiedBytes = ReadRealAt(cursor);
        }
        return true;
    });
}

bool ReadProjectRights(const String& reply, Array<ProjectRight>& rights)
{
    // A row takes some 30 bytes of the reply: room for the rows at once
    // rather than a dozen doublings, bounded for a huge reply.
    rights.Reserve(rights.GetCount() + std::min(reply.GetLength() / 32, 1 << 16));
    // Each row is filled in its own slot of the list, not moved there; a
    // row the reply broke off in is taken back.
    ProjectRight* row = nullptr;
    auto open = [&]() {
        if (!row && (row = rights.AddEmpty()) != nullptr) {
            row->projectId.Clear();
            row->userId = 0;
            row->userName.Clear();
            row->right = 0;
        }
        return row;
    };
    RowListReader reader(
        "project_rights",
        [&](int position, const JsonText& value) {
            ProjectRight* r = open();
            if (!r)
                return;
            switch (position) {
            case 0: value.CopyTo(r->projectId); break;
            case 1: r->userId = ReadIntText(value); break;
            case 2: value.CopyTo(r->userName); break;
            case 3: r->right = value.Is("OWNER") ? 2 : value.Is("USER") ? 1 : 0; break;
            default: break;
            }
        },
        [&]() {
            open();
            row = nullptr;
        });
    const bool ok = ReadReplyTexts(reply, true, reader);
    if (row)
        rights.SetCount(rights.GetCount() - 1);
    return ok;
}

bool GetProjectRights(Array<ProjectRight>& rights, const std::atomic<bool>* cancel)
{
    rights.Clear();
    LogBegin("GetProjectRights");
    String body;
    AppendBodyHead(body, false);
    body.Append("}");
    String reply;
    if (!Post("cloud/get_project_rights", body, reply, cancel))
        return false;
    if (!ReadProjectRights(reply, rights))
        return false;
    LogEnd("GetProjectRights");
    return true;
}

bool SetProjectRights(const Array<ProjectRight>& rights, const std::atomic<bool>* cancel)
{
    LogBegin("SetProjectRights");
    String body;
    AppendBodyHead(body, false);
    body.Append(",\"data\":[");
    for (int k = 0; k < rights.GetCount(); ++k) {
        const ProjectRight& r = rights[k];
        if (k > 0)
            body.Append(",");
        body.Append("[");
        body.AppendJson(r.projectId.GetText() ? r.projectId.GetText() : "");
        body.Append(",");
        body.AppendInt(r.userId);
        body.Append(",");
        body.AppendJson(RightText(r.right));
        body.Append("]");
    }
    body.Append("]}");
    String reply;
    if (!Post("cloud/set_project_rights", body, reply, cancel))
        return false;
    if (!ReadReply(reply, false, nullptr))
        return false;
    LogEnd("SetProjectRights");
    return true;
}

bool GetOwnCompanyUsers(Array<IdName>& users)
{
    users.Clear();
    LogBegin("GetOwnCompanyUsers");
    String body;
    AppendBodyHead(body, false);
    body.Append("}");
    String reply;
    if (!Post("cloud/get_company_users", body, reply))
        return false;
    IdName row {};
    RowListReader reader(
        "users",
        [&](int position, const JsonText& value) {
            if (position == 0)
                row.id = ReadIntText(value);
            else if (position == 1)
                value.CopyTo(row.name);
        },
        [&]() {
            users.Add(std::move(row));
            row = IdName {};
        });
    if (!ReadReplyTexts(reply, false, reader))
        return false;
    LogEnd("GetOwnCompanyUsers");
    return true;
}

} // namespace Cloud
