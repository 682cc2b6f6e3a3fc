#include "foundation/Translation.h"

#include "foundation/Array.h"
#include "foundation/File.h"
#include "foundation/String.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {

struct TranslationPair {
    char* key = nullptr;
    char* text = nullptr;
};

char* CopyText(const char* text)
{
    size_t n = std::strlen(text) + 1;
    char* copy = new char[n];
    std::memcpy(copy, text, n);
    return copy;
}

struct Dictionary {
    Array<TranslationPair> pairs;

    ~Dictionary()
    {
        for (TranslationPair& pair : pairs) {
            delete[] pair.key;
            delete[] pair.text;
        }
    }
};

// Lookups run on every thread without a lock: they read the current
// dictionary through one atomic pointer. A replaced dictionary is kept until
// the end of the run, because a caller may still hold one of its texts.
std::mutex g_loadLock;
std::vector<std::unique_ptr<Dictionary>> g_dictionaries;
std::atomic<const Dictionary*> g_current { nullptr };

int CompareKeys(const TranslationPair* a, const TranslationPair* b)
{
    return CompareText(a->key, b->key, false);
}

void Publish(std::unique_ptr<Dictionary> dictionary)
{
    int n = dictionary->pairs.GetCount();
    if (n >= 2)
        dictionary->pairs.Sort(0, n - 1, CompareKeys);
    g_current.store(dictionary.get(), std::memory_order_release);
    g_dictionaries.push_back(std::move(dictionary));
}

bool IsComment(const String& line)
{
    return line.IsEmpty() || line.GetText()[0] == '/';
}

} // namespace

bool Translation::Load(const char* path)
{
    std::lock_guard<std::mutex> guard(g_loadLock);
    auto dictionary = std::make_unique<Dictionary>();
    File file;
    if (!file.Open(path, File::kRead | File::kText, 1209)) {
        Publish(std::move(dictionary));
        return false;
    }
    bool complete = true;
    String key;
    String text;
    for (;;) {
        bool gotKey = false;
        while (file.ReadLine(key)) {
            if (!IsComment(key)) {
                gotKey = true;
                break;
            }
        }
        if (!gotKey || !file.ReadLine(text))
            break; // a key on the last line has no translation and is dropped
        if (text.IsEmpty()) {
            // An empty translation ends the file early; what was read stays
            // and is still sorted so that it can be found.
            complete = false;
            break;
        }
        key.Replace("\\n", "\n");
        text.Replace("\\n", "\n");
        TranslationPair* pair = dictionary->pairs.AddEmpty();
        if (!pair) {
            complete = false;
            break;
        }
        pair->key = CopyText(key.GetText());
        pair->text = CopyText(text.GetText());
    }
    file.Close();
    Publish(std::move(dictionary));
    return complete;
}

const char* Translation::Lookup(const char* text)
{
    const Dictionary* dictionary = g_current.load(std::memory_order_acquire);
    if (!text || !dictionary)
        return text;
    const Array<TranslationPair>& pairs = dictionary->pairs;
    int lo = 0;
    int hi = pairs.GetCount() - 1;
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        int c = CompareText(pairs[mid].key, text, false);
        if (c == 0)
            return pairs[mid].text;
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return text;
}

int Translation::GetCount()
{
    const Dictionary* dictionary = g_current.load(std::memory_order_acquire);
    return dictionary ? dictionary->pairs.GetCount() : 0;
}
