#include "features/SampleStats.h"

#include "foundation/String.h"

#include <cstring>
#include <new>

namespace {

int CompareSampleValues(const RealPair* a, const RealPair* b)
{
    return CompareReal(&a->first, &b->first);
}

int CompareSampleTexts(char* const* a, char* const* b)
{
    return CompareText(*a, *b, false);
}

// Rebuilds the frequency list from the runs, largest count first.
bool SortFrequencies(const Array<ValueCount>& runs, Array<ValueCount>& frequencies)
{
    if (runs.GetCount() == 0) {
        frequencies.Clear();
        return true;
    }
    Array<ValueCount> copy;
    if (!copy.Reserve(runs.GetCount()))
        return false;
    copy.Assign(runs);
    copy.Sort(0, copy.GetCount() - 1, CompareValueCountDescending);
    frequencies = std::move(copy);
    return true;
}

bool SameText(const char* a, const char* b)
{
    if (!a || !b)
        return !a && !b;
    return CompareText(a, b, false) == 0;
}

// The runs of equal neighbours of n sorted samples (sameAsNext(k): sample
// k + 1 equals sample k; take(run, k) stores sample k as the run's value),
// then the runs again, largest count first. Both lists are replaced only
// when all of it worked.
template <typename SameAsNext, typename Take>
bool CountRuns(int n, SameAsNext sameAsNext, Take take, Array<ValueCount>& runs, Array<ValueCount>& frequencies)
{
    Array<ValueCount> newRuns;
    int start = 0;
    for (int k = 0; k < n; ++k) {
        if (k + 1 < n && sameAsNext(k))
            continue;
        ValueCount run;
        take(run, k);
        run.count = k - start + 1;
        if (!newRuns.Add(run))
            return false;
        start = k + 1;
    }
    Array<ValueCount> newFrequencies;
    if (!SortFrequencies(newRuns, newFrequencies))
        return false;
    runs = std::move(newRuns);
    frequencies = std::move(newFrequencies);
    return true;
}

} // namespace

bool NumberStats::Add(double value, double weight)
{
    RealPair pair;
    pair.first = value;
    pair.second = weight;
    if (!samples.Add(pair))
        return false;
    if (count == 0) {
        minimum = maximum = value;
    } else if (value < minimum) {
        minimum = value;
    } else if (value > maximum) {
        maximum = value;
    }
    ++count;
    frequenciesValid = false;
    sortState = NumbersUnsorted;
    sum += value;
    sumSquares += value * value;
    sumWeights += weight;
    sumProducts += value * weight;
    sumProductSquares += value * value * weight * weight;
    return true;
}

bool NumberStats::ComputeFrequencies()
{
    const int n = samples.GetCount();
    if (n == 0)
        return false;
    if (frequenciesValid)
        return true;
    if (sortState != NumbersByValue) {
        samples.Sort(0, n - 1, CompareSampleValues);
        sortState = NumbersByValue;
    }
    // A NaN differs from everything, itself included.
    const bool counted = CountRuns(
        n, [&](int k) { return samples[k + 1].first == samples[k].first; },
        [&](ValueCount& run, int k) { run.value.real = samples[k].first; }, runs, frequencies);
    if (!counted)
        return false;
    frequenciesValid = true;
    return true;
}

double NumberStats::GetFrequencyPercent(int k) const
{
    if (count <= 0 || k < 1 || k > frequencies.GetCount())
        return 0;
    return frequencies[k - 1].count * 100.0 / count;
}

void NumberStats::Clear()
{
    samples.Clear();
    runs.Clear();
    frequencies.Clear();
    count = 0;
    sortState = NumbersUnsorted;
    frequenciesValid = false;
    minimum = maximum = 0;
    sum = sumSquares = sumWeights = sumProducts = sumProductSquares = 0;
}

bool TextStats::Add(const char* text)
{
    char* copy = nullptr;
    if (text) {
        size_t length = std::strlen(text);
        copy = new (std::nothrow) char[length + 1];
        if (!copy)
            return false;
        std::memcpy(copy, text, length + 1);
    }
    if (!texts.Add(copy)) {
        delete[] copy;
        return false;
    }
    ++count;
    frequenciesValid = false;
    sorted = false;
    return true;
}

bool TextStats::ComputeFrequencies()
{
    const int n = texts.GetCount();
    if (n == 0)
        return false;
    if (frequenciesValid)
        return true;
    if (!sorted) {
        texts.Sort(0, n - 1, CompareSampleTexts);
        sorted = true;
    }
    const bool counted = CountRuns(
        n, [&](int k) { return SameText(texts[k + 1], texts[k]); },
        [&](ValueCount& run, int k) { run.value.text = texts[k]; }, runs, frequencies);
    if (!counted)
        return false;
    frequenciesValid = true;
    return true;
}

void TextStats::ClearSamples()
{
    for (char* text : texts)
        delete[] text;
    texts.SetCount(0);
    count = 0;
    sorted = false;
    frequenciesValid = false;
}

void TextStats::Free()
{
    ClearSamples();
    texts.Clear();
    runs.Clear();
    frequencies.Clear();
}
