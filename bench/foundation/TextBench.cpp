// Code page conversion against iconv, and the String hot paths against the
// equivalent std::string work.
#include "Answer.h"
#include "foundation/String.h"

#include <benchmark/benchmark.h>

#include <iconv.h>

#include <cstdint>
#include <random>
#include <string>

namespace {

constexpr size_t kConvertBytes = 64u << 20;

// Central European prose: words of ASCII letters with about one accented
// letter in eight, blanks and line ends.
const std::string& Cp1250Text()
{
    static const std::string text = [] {
        static const unsigned char accented[] = { 0xE1, 0xE8, 0xEF, 0xE9, 0xEC, 0xED, 0xF2, 0xF3, 0xF8, 0x9A,
            0x9D, 0xFA, 0xF9, 0xFD, 0x9E, 0xB3, 0xB9, 0xEA, 0xF5, 0xC8, 0x8A };
        std::mt19937 random(1250);
        std::string s;
        s.reserve(kConvertBytes + 1);
        while (s.size() < kConvertBytes) {
            uint32_t r = random();
            if (r % 11 == 0)
                s += (r % 7 == 0) ? '\n' : ' ';
            else if (r % 8 == 0)
                s += char(accented[(r >> 8) % sizeof accented]);
            else
                s += char('a' + (r >> 8) % 26);
        }
        s.resize(kConvertBytes);
        return s;
    }();
    return text;
}

const std::string& Utf8Text()
{
    static const std::string text = [] {
        String s;
        s.SetFromCodePage(Cp1250Text().c_str(), 1250, int(kConvertBytes));
        return std::string(s.GetText(), size_t(s.GetLength()));
    }();
    return text;
}

void IconvConvert(benchmark::State& state, const char* to, const char* from, const std::string& input,
    size_t outSize)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        state.SkipWithError("iconv_open failed");
        return;
    }
    std::string in = input;
    std::string out(outSize, '\0');
    size_t produced = 0;
    for (auto _ : state) {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char* inPtr = in.data();
        size_t inLeft = in.size();
        char* outPtr = out.data();
        size_t outLeft = out.size();
        iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        benchmark::DoNotOptimize(outPtr);
        produced = size_t(outPtr - out.data());
    }
    iconv_close(cd);
    SetAnswer(state, HashBytes(out.data(), produced));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
}

// The reference writes into a buffer allocated and filled before timing;
// ours gets its buffer ready the same way, by one conversion before the
// loop, so that neither side is timed for first touching its output pages.
void Cp1250ToUtf8Ours(benchmark::State& state)
{
    const std::string& in = Cp1250Text();
    String out;
    out.SetFromCodePage(in.c_str(), 1250, int(in.size()));
    for (auto _ : state) {
        out.SetFromCodePage(in.c_str(), 1250, int(in.size()));
        benchmark::DoNotOptimize(out.GetData());
    }
    SetAnswer(state, HashBytes(out.GetText(), size_t(out.GetLength())));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

void Cp1250ToUtf8Ref(benchmark::State& state)
{
    IconvConvert(state, "UTF-8", "CP1250", Cp1250Text(), 3 * kConvertBytes);
}

void Utf8ToCp1250Ours(benchmark::State& state)
{
    const std::string& in = Utf8Text();
    String out;
    out.SetToCodePage(in.c_str(), 1250); // the output made ready, as above
    for (auto _ : state) {
        out.SetToCodePage(in.c_str(), 1250);
        benchmark::DoNotOptimize(out.GetData());
    }
    SetAnswer(state, HashBytes(out.GetText(), size_t(out.GetLength())));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}

void Utf8ToCp1250Ref(benchmark::State& state)
{
    IconvConvert(state, "CP1250", "UTF-8", Utf8Text(), Utf8Text().size());
}

BENCHMARK(Cp1250ToUtf8Ours)->Name("Cp1250ToUtf8/ours");
BENCHMARK(Cp1250ToUtf8Ref)->Name("Cp1250ToUtf8/ref");
BENCHMARK(Utf8ToCp1250Ours)->Name("Utf8ToCp1250/ours");
BENCHMARK(Utf8ToCp1250Ref)->Name("Utf8ToCp1250/ref");

// ---- String against std::string

const char* const kWords[] = { "alfa", "Beta", "gama;", "DELTA ", "12.5", "\xC5\x91r", "x" };

void StringAppendOurs(benchmark::State& state)
{
    uint32_t hash = 0;
    for (auto _ : state) {
        String s;
        for (int k = 0; k < 100000; ++k)
            s.Append(kWords[k % 7]);
        benchmark::DoNotOptimize(s.GetData());
        state.PauseTiming();
        hash = HashBytes(s.GetText(), size_t(s.GetLength()));
        state.ResumeTiming();
    }
    SetAnswer(state, hash);
}

void StringAppendRef(benchmark::State& state)
{
    uint32_t hash = 0;
    for (auto _ : state) {
        std::string s;
        for (int k = 0; k < 100000; ++k)
            s.append(kWords[k % 7]);
        benchmark::DoNotOptimize(s.data());
        state.PauseTiming();
        hash = HashBytes(s.data(), s.size());
        state.ResumeTiming();
    }
    SetAnswer(state, hash);
}

BENCHMARK(StringAppendOurs)->Name("StringAppend/ours");
BENCHMARK(StringAppendRef)->Name("StringAppend/ref");

// A field log line repeated: about 1 MB with a match every few dozen bytes.
const std::string& Haystack()
{
    static const std::string text = [] {
        std::string s;
        int k = 0;
        while (s.size() < (1u << 20)) {
            s += "Point ";
            s += std::to_string(k++);
            s += (k % 3 == 0) ? ";Tree;OAK;height 12.5\n" : ";tree;oak;Height 8\n";
        }
        return s;
    }();
    return text;
}

inline char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
}

// The ASCII-only case-insensitive search a std::string user would write.
size_t FindNoCaseStd(const std::string& text, const std::string& find, size_t start)
{
    auto it = std::search(text.begin() + ptrdiff_t(start), text.end(), find.begin(), find.end(),
        [](char a, char b) { return LowerAscii(a) == LowerAscii(b); });
    return it == text.end() ? std::string::npos : size_t(it - text.begin());
}

void StringFindNoCaseOurs(benchmark::State& state)
{
    String s(Haystack().c_str());
    int hits = 0;
    for (auto _ : state) {
        hits = 0;
        int at = 0;
        while ((at = s.FindNoCase("oak;height", at)) >= 0) {
            ++hits;
            ++at;
        }
        benchmark::DoNotOptimize(hits);
    }
    SetAnswer(state, hits);
}

void StringFindNoCaseRef(benchmark::State& state)
{
    const std::string& text = Haystack();
    const std::string find = "oak;height";
    int hits = 0;
    for (auto _ : state) {
        hits = 0;
        size_t at = 0;
        while ((at = FindNoCaseStd(text, find, at)) != std::string::npos) {
            ++hits;
            ++at;
        }
        benchmark::DoNotOptimize(hits);
    }
    SetAnswer(state, hits);
}

BENCHMARK(StringFindNoCaseOurs)->Name("StringFindNoCase/ours");
BENCHMARK(StringFindNoCaseRef)->Name("StringFindNoCase/ref");

void StringReplaceOurs(benchmark::State& state)
{
    uint32_t hash = 0;
    for (auto _ : state) {
        state.PauseTiming();
        String s(Haystack().c_str());
        state.ResumeTiming();
        int n = s.Replace("tree", "Forest tree");
        benchmark::DoNotOptimize(n);
        state.PauseTiming();
        hash = HashBytes(s.GetText(), size_t(s.GetLength()));
        state.ResumeTiming();
    }
    SetAnswer(state, hash);
}

void StringReplaceRef(benchmark::State& state)
{
    const std::string find = "tree";
    const std::string with = "Forest tree";
    uint32_t hash = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::string s = Haystack();
        state.ResumeTiming();
        std::string result;
        result.reserve(s.size() + 16);
        size_t copied = 0;
        size_t at;
        while ((at = FindNoCaseStd(s, find, copied)) != std::string::npos) {
            result.append(s, copied, at - copied);
            result += with;
            copied = at + find.size();
        }
        result.append(s, copied, std::string::npos);
        s.swap(result);
        benchmark::DoNotOptimize(s.data());
        state.PauseTiming();
        hash = HashBytes(s.data(), s.size());
        state.ResumeTiming();
    }
    SetAnswer(state, hash);
}

BENCHMARK(StringReplaceOurs)->Name("StringReplace/ours");
BENCHMARK(StringReplaceRef)->Name("StringReplace/ref");

} // namespace
