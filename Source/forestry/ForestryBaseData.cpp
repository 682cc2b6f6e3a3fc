// The forestry base data file: the cost types and operations the fact
// records choose from, and which cost types are income.
#include "forestry/ForestryBaseData.h"

#include "forestry/Forestry.h"
#include "foundation/AppGlobals.h"
#include "foundation/CallTrace.h"
#include "foundation/File.h"
#include "foundation/FileOps.h"
#include "foundation/LogWriter.h"

#include <climits>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {

// Looked up by the texts of the records, without a copy of each.
struct BaseDataNameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view> {}(s); }
};

struct BaseDataCodes {
    std::vector<ForestryCodeList::Entry> entries;
    // The first entry of each name: looked up for every fact record summed.
    std::unordered_map<std::string, size_t, BaseDataNameHash, std::equal_to<>> first;
    uint64_t version = 1;
};

BaseDataCodes& BaseDataCodeStore()
{
    static BaseDataCodes codes;
    return codes;
}

// Blanks, an optional sign, then digits up to the first other byte; no
// digits give 0, and a number beyond an int stops at its limit.
int BaseDataCode(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        if (v <= INT_MAX)
            v = v * 10 + (text[i] - '0');
    if (negative)
        v = -v;
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : int(v);
}

} // namespace

bool ForestryCodeList::Add(const char* name, const char* group, int sign)
{
    BaseDataCodes& codes = BaseDataCodeStore();
    try {
        Entry e;
        e.name.Set(name ? name : "");
        e.group.Set(group ? group : "");
        e.sign = sign;
        codes.first.emplace(std::string(e.name.GetText()), codes.entries.size());
        codes.entries.push_back(std::move(e));
    } catch (const std::bad_alloc&) {
        return false;
    }
    ++codes.version;
    return true;
}

const ForestryCodeList::Entry* ForestryCodeList::Find(const char* name)
{
    const BaseDataCodes& codes = BaseDataCodeStore();
    const auto it = codes.first.find(std::string_view(name ? name : ""));
    return it == codes.first.end() ? nullptr : &codes.entries[it->second];
}

void ForestryCodeList::Clear()
{
    BaseDataCodes& codes = BaseDataCodeStore();
    codes.entries.clear();
    codes.first.clear();
    ++codes.version;
}

size_t ForestryCodeList::Count()
{
    return BaseDataCodeStore().entries.size();
}

const ForestryCodeList::Entry& ForestryCodeList::At(size_t index)
{
    return BaseDataCodeStore().entries.at(index);
}

uint64_t ForestryCodeList::Version()
{
    return BaseDataCodeStore().version;
}

void ParseBaseDataRow(const char* row, ForestryBaseItem& item)
{
    const std::string_view text(row ? row : "");
    std::string_view fields[3];
    size_t start = 0;
    for (int k = 0; k < 3 && start <= text.size(); ++k) {
        const size_t bar = text.find('|', start);
        fields[k] = text.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start);
        if (bar == std::string_view::npos)
            break;
        start = bar + 1;
    }
    item.name.Set(std::string(fields[0]).c_str());
    item.code = BaseDataCode(fields[1]);
    item.text.Set(std::string(fields[2]).c_str());
}

bool ReadBaseDataSection(const char* path, const char* section, std::vector<ForestryBaseItem>& items)
{
    File file;
    if (!path || !file.Open(path, File::kRead | File::kText, 1209))
        return false;
    String head("#");
    head.Append(section ? section : "");
    String line;
    String group;
    bool inside = false;
    while (file.ReadLine(line, '\n')) {
        const char* t = line.GetText();
        if (!t || !*t || t[0] == '/' || (t[0] == '\t' && t[1] == 0))
            continue;
        if (!inside) {
            inside = line == head;
            continue;
        }
        if (t[0] == '#')
            break;
        if (t[0] == '\t') {
            ForestryBaseItem item;
            ParseBaseDataRow(t + 1, item);
            item.group = group;
            try {
                items.push_back(std::move(item));
            } catch (const std::bad_alloc&) {
                // A row that cannot be held is dropped.
            }
        } else {
            group = line;
        }
    }
    return true;
}

bool Forestry::LoadBaseDataSection(const char* section, std::vector<ForestryBaseItem>& items)
{
    CallTrace trace("Forestry::LoadBaseDataSection");
    const std::string path = std::string(DataRoot().GetText()) + "ForestryData/ForestryBaseData.txt";
    if (FileExists(path.c_str()) != 1) {
        LogMessage(LogError, "File can not be found!", path.c_str());
        return false;
    }
    return ReadBaseDataSection(path.c_str(), section, items);
}

bool Forestry::LoadBaseData()
{
    CallTrace trace("Forestry::LoadBaseData");
    // A repeated attempt starts afresh: nothing is listed twice.
    CostType.items.Clear();
    Operation.items.Clear();
    ForestryCodeList::Clear();
    std::vector<ForestryBaseItem> costs;
    if (!LoadBaseDataSection("CostType", costs))
        return false;
    for (size_t i = 0; i < costs.size(); ++i) {
        const ForestryBaseItem& item = costs[i];
        ForestryCodeList::Add(item.name.GetText(), item.group.GetText(), item.code == 1 ? 1 : -1);
        CostType.AddEnumItem(int(i), item.name.GetText(), item.text.GetText(), 0, item.group.GetText());
    }
    std::vector<ForestryBaseItem> operations;
    if (!LoadBaseDataSection("Operation", operations))
        return false;
    for (size_t i = 0; i < operations.size(); ++i) {
        const ForestryBaseItem& item = operations[i];
        Operation.AddEnumItem(int(i), item.name.GetText(), item.text.GetText(), 0, item.group.GetText());
    }
    return true;
}
