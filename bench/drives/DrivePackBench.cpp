// A 50 MB shapefile with its companions through the loopback OneDrive relay
// over TLS, both ways: the pack (one listing, then each member; or the
// required check, then each member up) against the same members moved one by
// one with the single-file calls, which is what the pack adds its cost to.
// Budget: the pack within 5 % of the members alone. Both ways also run
// against libcurl making the pack's requests over one kept connection: the
// listing, then each member saved through a synced temporary file; or each
// member checked present, then sent in the relay's chunks. Both sides must leave the
// same bytes behind (downloads) or at the relay (uploads).
#include "Answer.h"
#include "RelayReply.h"
#include "drives/Drives.h"
#include "foundation/HttpClient.h"
#include "foundation/TransferLists.h"
#include "settings/SettingsData.h"
#include "support/LocalHttpServer.h"
#include "ui/files/FileSelector.h"

#include <benchmark/benchmark.h>

#if RAVOLIN_HAVE_CURL
#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Member {
    const char* name;
    long long size;
};
// 50 MB in all, the sizes of a large point layer's set.
const Member kMembers[] = {
    { "big.shp", 39LL << 20 }, { "big.shx", 3LL << 20 }, { "big.dbf", 8LL << 20 }, { "big.prj", 420 }, { "big.cpg", 5 },
};

struct PackSetup {
    TestSupport::TempFolder root;
    TestSupport::TestCertificates certs { root.Path() };
    TestSupport::LocalHttpServer server { certs.certFile, certs.keyFile,
        std::string(RAVOLIN_SOURCE_DIR) + "/tests/support/fake_drive_relay.py" };
    TestSupport::TempFolder dir;
    ProgressEntry* progress = nullptr;
    bool ok = false;

    bool Control(const std::string& path, const std::string& json)
    {
        String order(json.c_str());
        order.SetLength(order.GetLength());
        String reply;
        return HttpPost(server.Url(path, "https").c_str(), order, reply, TransferLimits::kCloudReply);
    }

    PackSetup()
    {
        if (!certs.ok || !server.Running())
            return;
        SetNetworkCheck([] { return true; });
        SetHttpCaFile(certs.caFile.c_str());
        setenv("XDG_CONFIG_HOME", (root.Slash() + "config").c_str(), 1);
        SettingsData::StoreText(SettingsData::Get().app.DriveRelayUrl, server.Url("/hu/api/", "https").c_str());
        SettingsData::StoreText(SettingsData::Get().app.workDir, dir.Slash().c_str());
        std::ofstream(dir.Slash() + DriveRelay::kOneDriveFile) << "R-0";
        DriveTransferItems().Clear();
        DriveTransferItem item;
        item.progress = &progress;
        DriveTransferItems().Add(item);
        {
            std::lock_guard<std::mutex> hold(SelectedFileLock());
            SelectedFileList().Clear();
            SelectedFile job;
            job.progress = std::make_shared<ProgressEntry*>(nullptr);
            SelectedFileList().Add(job);
        }
        std::string items;
        ok = true;
        for (const Member& m : kMembers) {
            ok = ok && Control("/control/file",
                "{\"id\":\"ID-" + std::string(m.name) + "\",\"size\":" + std::to_string(m.size) + "}");
            items += std::string(items.empty() ? "" : ",") + "[\"ID-" + m.name + "\",\"file\",\"\",\"" +
                std::to_string(m.size) + "\",\"" + m.name + "\"]";
        }
        ok = ok && Control("/control/items", "{\"path\":\"PACK\",\"items\":[" + items + "]}");
        // The local set the uploads send: the relay's pattern bytes.
        std::filesystem::create_directories(dir.Slash() + "up");
        std::vector<char> period(251);
        for (int i = 0; i < 251; ++i)
            period[size_t(i)] = char((i * 7 + 3) % 251);
        for (const Member& m : kMembers) {
            std::FILE* f = std::fopen((dir.Slash() + "up/" + m.name).c_str(), "wb");
            ok = ok && f;
            for (long long left = m.size; ok && left > 0; left -= 251)
                ok = std::fwrite(period.data(), 1, size_t(std::min(left, 251LL)), f) == size_t(std::min(left, 251LL));
            if (f)
                std::fclose(f);
        }
    }

    std::string Down() { return dir.Slash() + "down/"; }
    void ClearDown()
    {
        std::filesystem::remove_all(Down());
        std::filesystem::create_directories(Down());
    }
};

PackSetup& Pack()
{
    static PackSetup setup;
    return setup;
}

// FNV of every member's bytes in table order, with their total size.
double MembersAnswer(const std::string& folder)
{
    uint32_t hash = 2166136261u;
    double total = 0;
    std::vector<char> block(1 << 20);
    for (const Member& m : kMembers) {
        std::FILE* f = std::fopen((folder + m.name).c_str(), "rb");
        if (!f)
            return -1;
        size_t got;
        while ((got = std::fread(block.data(), 1, block.size(), f)) > 0) {
            hash = HashBytes(block.data(), got, hash);
            total += double(got);
        }
        std::fclose(f);
    }
    return total * 4294967296.0 + hash;
}

// The relay's record of the members' uploads: name, size and SHA-256 of each.
double UploadsAnswer(PackSetup& s)
{
    String listing;
    if (!HttpGetText(s.server.Url("/control/uploads", "https").c_str(), "", "", listing, TransferLimits::kCloudReply))
        return -1;
    const std::string lines = std::string("\n") + listing.GetText();
    uint32_t hash = 2166136261u;
    for (const Member& m : kMembers) {
        const size_t at = lines.find(std::string("\n") + m.name + " ");
        if (at == std::string::npos)
            return -1;
        const std::string line = lines.substr(at + 1, lines.find('\n', at + 1) - at - 1);
        // name size sha256, without the chunk list.
        const std::string kept = line.substr(0, line.rfind(' '));
        if (std::atoll(kept.substr(std::string(m.name).size() + 1).c_str()) != m.size)
            return -1;
        hash = HashBytes(kept.data(), kept.size(), hash);
    }
    return hash;
}

void PackDown_ours(benchmark::State& state)
{
    PackSetup& s = Pack();
    if (!s.ok) {
        state.SkipWithError("the loopback relay did not start");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        s.ClearDown();
        state.ResumeTiming();
        String name("big.shp");
        String auth;
        if (OneDrive::GetFilePack("", "PACK", s.Down().c_str(), name, auth, 0) != PackResult::Complete) {
            state.SkipWithError("pack download failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * (50LL << 20));
    SetAnswer(state, MembersAnswer(s.Down()));
}

void PackDown_members(benchmark::State& state)
{
    PackSetup& s = Pack();
    if (!s.ok) {
        state.SkipWithError("the loopback relay did not start");
        return;
    }
    const std::string base = s.Down() + "x";
    for (auto _ : state) {
        state.PauseTiming();
        s.ClearDown();
        state.ResumeTiming();
        for (const Member& m : kMembers) {
            String auth;
            if (OneDrive::GetFile(("ID-" + std::string(m.name)).c_str(), base.c_str(), m.name, auth, 0)
                != DriveResult::Done) {
                state.SkipWithError("member download failed");
                return;
            }
        }
    }
    state.SetBytesProcessed(state.iterations() * (50LL << 20));
    SetAnswer(state, MembersAnswer(s.Down()));
}

#if RAVOLIN_HAVE_CURL
size_t PackWrite(char* data, size_t size, size_t count, void* file)
{
    return std::fwrite(data, size, count, static_cast<std::FILE*>(file)) * size;
}

size_t PackAppend(char* data, size_t size, size_t count, void* reply)
{
    static_cast<std::string*>(reply)->append(data, size * count);
    return size * count;
}

bool PackSyncClose(std::FILE* f)
{
    const bool stored = std::fflush(f) == 0 && fsync(fileno(f)) == 0;
    return std::fclose(f) == 0 && stored;
}

void PackSyncFolder(const std::string& path)
{
    const int folder = open(path.c_str(), O_RDONLY | O_DIRECTORY);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
}

// One member as the relay sends it: a leading JSON object, then the bytes.
// Received into a synced temporary file, then the bytes copied out into
// the member through a second synced file and a rename.
bool PackMemberRef(CURL* curl, const std::string& url, const std::string& folder, const char* name,
    std::vector<char>& block)
{
    const std::string temp = folder + name + ".temp", part = folder + name + ".part", out = folder + name;
    std::FILE* f = std::fopen((temp + ".part").c_str(), "wb");
    if (!f)
        return false;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, PackWrite);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, f);
    const CURLcode rc = curl_easy_perform(curl);
    if (!PackSyncClose(f) || rc != CURLE_OK || std::rename((temp + ".part").c_str(), temp.c_str()) != 0)
        return false;
    PackSyncFolder(folder);
    std::FILE* in = std::fopen(temp.c_str(), "rb");
    std::FILE* target = std::fopen(part.c_str(), "wb");
    bool ok = in && target;
    size_t got = ok ? std::fread(block.data(), 1, block.size(), in) : 0;
    const char* close = ok ? static_cast<const char*>(std::memchr(block.data(), '}', got)) : nullptr;
    ok = close != nullptr;
    if (ok) {
        const size_t start = size_t(close - block.data()) + 1;
        ok = std::fwrite(block.data() + start, 1, got - start, target) == got - start;
    }
    while (ok && (got = std::fread(block.data(), 1, block.size(), in)) > 0)
        ok = std::fwrite(block.data(), 1, got, target) == got;
    if (in)
        std::fclose(in);
    if (target)
        ok = PackSyncClose(target) && ok;
    if (!ok || std::rename(part.c_str(), out.c_str()) != 0)
        return false;
    PackSyncFolder(folder);
    std::remove(temp.c_str());
    return true;
}

void PackDown_ref(benchmark::State& state)
{
    PackSetup& s = Pack();
    if (!s.ok) {
        state.SkipWithError("the loopback relay did not start");
        return;
    }
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const std::string api = s.server.Url("/hu/api/one_drive?", "https");
    std::vector<char> block(64 * 1024);
    for (auto _ : state) {
        state.PauseTiming();
        s.ClearDown();
        state.ResumeTiming();
        CURL* curl = curl_easy_init();
        curl_easy_setopt(curl, CURLOPT_CAINFO, s.certs.caFile.c_str());
        curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        std::string listing;
        curl_easy_setopt(curl, CURLOPT_URL, (api + "action=list&parent=PACK&token=R-0").c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, PackAppend);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &listing);
        bool ok = curl_easy_perform(curl) == CURLE_OK;
        for (const Member& m : kMembers) {
            const std::string id = std::string("ID-") + m.name;
            ok = ok && listing.find("\"" + id + "\"") != std::string::npos
                && PackMemberRef(curl, api + "action=get&id=" + id + "&token=R-0", s.Down(), m.name, block);
        }
        curl_easy_cleanup(curl);
        if (!ok) {
            state.SkipWithError("libcurl pack download failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * (50LL << 20));
    SetAnswer(state, MembersAnswer(s.Down()));
}
BENCHMARK(PackDown_ref)->Name("DrivePackDown50MB/ref")->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
#endif

// The one request the pack adds to its members: the folder listing that
// finds their ids, timed alone so the gap between the sides can be read
// against it.
void PackDown_listing(benchmark::State& state)
{
    PackSetup& s = Pack();
    if (!s.ok) {
        state.SkipWithError("the loopback relay did not start");
        return;
    }
    size_t items = 0;
    for (auto _ : state) {
        String auth;
        Array<FileInfo> listing;
        if (OneDrive::GetFileList("PACK", auth, listing) != DriveResult::Done) {
            state.SkipWithError("listing failed");
            return;
        }
        items = size_t(listing.GetCount());
    }
    SetAnswer(state, double(items));
}

void PackUp_ours(benchmark::State& state)
{
    PackSetup& s = Pack();
    if (!s.ok) {
        state.SkipWithError("the loopback relay did not start");
        return;
    }
    const String local((s.dir.Slash() + "up/big.shp").c_str());
    for (auto _ : state) {
        String auth;
        if (OneDrive::UploadFilePack(local, "ROOT", auth) != PackResult::Complete) {
            state.SkipWithError("pack upload failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * (50LL << 20));
    SetAnswer(state, UploadsAnswer(s));
}

void PackUp_members(benchmark::State& state)
{
    PackSetup& s = Pack();
    if (!s.ok) {
        state.SkipWithError("the loopback relay did not start");
        return;
    }
    for (auto _ : state) {
        for (const Member& m : kMembers) {
            String auth;
            if (OneDrive::UploadFile(String((s.dir.Slash() + "up/" + m.name).c_str()), "ROOT", auth)
                != DriveResult::Done) {
                state.SkipWithError("member upload failed");
                return;
            }
        }
    }
    state.SetBytesProcessed(state.iterations() * (50LL << 20));
    SetAnswer(state, UploadsAnswer(s));
}

#if RAVOLIN_HAVE_CURL

// Every member present first, then each sent in the relay's chunks, all
// over one kept connection.
void PackUp_ref(benchmark::State& state)
{
    PackSetup& s = Pack();
    if (!s.ok) {
        state.SkipWithError("the loopback relay did not start");
        return;
    }
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const std::string folder = s.dir.Slash() + "up/";
    std::vector<char> chunk(OneDrive::kChunkSize);
    for (auto _ : state) {
        bool ok = true;
        for (const Member& m : kMembers)
            ok = ok && std::filesystem::exists(folder + m.name);
        CURL* curl = curl_easy_init();
        curl_easy_setopt(curl, CURLOPT_CAINFO, s.certs.caFile.c_str());
        curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        std::string reply;
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, PackAppend);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
        for (const Member& m : kMembers) {
            if (!ok)
                break;
            const std::string request = s.server.Url("/hu/api/one_drive?action=create&name=" + std::string(m.name)
                    + "&size=" + std::to_string(m.size) + "&parent=ROOT&token=R-0", "https");
            std::FILE* in = std::fopen((folder + m.name).c_str(), "rb");
            std::string session, done;
            long long sent = 0;
            size_t got;
            ok = in != nullptr;
            while (ok && (got = std::fread(chunk.data(), 1, chunk.size(), in)) > 0) {
                char* escaped = curl_easy_escape(curl, session.c_str(), int(session.size()));
                const std::string url = request + "&upload_url=" + escaped + "&progress=" + std::to_string(sent);
                curl_free(escaped);
                curl_mime* form = curl_mime_init(curl);
                curl_mimepart* part = curl_mime_addpart(form);
                curl_mime_name(part, "data");
                curl_mime_filename(part, "data");
                curl_mime_type(part, "application/octet-stream");
                curl_mime_data(part, chunk.data(), got);
                curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
                curl_easy_setopt(curl, CURLOPT_MIMEPOST, form);
                reply.clear();
                ok = curl_easy_perform(curl) == CURLE_OK && reply.find("\"true\"") != std::string::npos;
                curl_mime_free(form);
                const std::string next = RelayReplyValue(reply, "uploadUrl");
                if (!next.empty())
                    session = next;
                done = RelayReplyValue(reply, "id");
                sent += (long long)got;
            }
            if (in)
                std::fclose(in);
            ok = ok && sent == m.size && !done.empty();
        }
        curl_easy_cleanup(curl);
        if (!ok) {
            state.SkipWithError("libcurl pack upload failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * (50LL << 20));
    SetAnswer(state, UploadsAnswer(s));
}
BENCHMARK(PackUp_ref)->Name("DrivePackUp50MB/ref")->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
#endif

} // namespace

BENCHMARK(PackDown_ours)->Name("DrivePackDown50MB/ours")->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(PackDown_members)->Name("DrivePackDown50MB/members")->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(PackDown_listing)->Name("DrivePackDown50MB/listing")->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(PackUp_ours)->Name("DrivePackUp50MB/ours")->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(PackUp_members)->Name("DrivePackUp50MB/members")->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
