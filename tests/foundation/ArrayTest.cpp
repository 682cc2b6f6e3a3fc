#include "foundation/Array.h"
#include "foundation/ListEntries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

Array<int> Make(std::initializer_list<int> values)
{
    Array<int> a;
    for (int v : values)
        a.Add(v);
    return a;
}

std::vector<int> Items(const Array<int>& a)
{
    return std::vector<int>(a.begin(), a.end());
}

const std::vector<int> kFive = { 5, 3, 7, 2, 1 };

} // namespace

TEST(Array, GrowsByDoublingFromTwo)
{
    Array<int> a;
    EXPECT_EQ(a.GetCount(), 0);
    EXPECT_EQ(a.GetCapacity(), 0);
    EXPECT_EQ(a.GetData(), nullptr);
    std::vector<int> capacities;
    for (int v : kFive) {
        ASSERT_TRUE(a.Add(v));
        capacities.push_back(a.GetCapacity());
    }
    EXPECT_EQ(capacities, (std::vector<int> { 2, 2, 4, 4, 8 }));
    EXPECT_EQ(a.IndexOf(1), 4);
    EXPECT_EQ(a.IndexOf(7), 2);
    EXPECT_EQ(a.IndexOf(9), -1);

    Array<int> b;
    ASSERT_TRUE(b.Reserve(3));
    EXPECT_EQ(b.GetCapacity(), 4);
    EXPECT_EQ(b.GetCount(), 0);
    ASSERT_TRUE(b.Reserve(17));
    EXPECT_EQ(b.GetCapacity(), 32);
}

TEST(Array, RefusesImpossibleSizesAndLeavesItselfAlone)
{
    Array<int> a = Make({ 1, 2 });
    EXPECT_FALSE(a.Reserve((1 << 30) + 1));
    EXPECT_FALSE(a.SetCount(-1));
    EXPECT_FALSE(a.SetCount((1 << 30) + 1));
    EXPECT_EQ(Items(a), (std::vector<int> { 1, 2 }));
    EXPECT_EQ(a.GetCapacity(), 2);
}

TEST(Array, AppendAndInsertArrayIncludingItself)
{
    Array<int> a = Make({ 5, 3, 7, 2, 1 });
    Array<int> copy(a);
    ASSERT_TRUE(copy.Append(copy));
    EXPECT_EQ(Items(copy), (std::vector<int> { 5, 3, 7, 2, 1, 5, 3, 7, 2, 1 }));

    ASSERT_TRUE(a.InsertArray(3, a));
    EXPECT_EQ(Items(a), (std::vector<int> { 5, 3, 7, 5, 3, 7, 2, 1, 2, 1 }));
    ASSERT_TRUE(a.Remove(3, 5));
    EXPECT_EQ(Items(a), kFive);

    // Out-of-range requests change nothing.
    Array<int> other = Make({ 9 });
    EXPECT_FALSE(a.InsertArray(5, other));
    EXPECT_FALSE(a.InsertArray(-1, other));
    EXPECT_FALSE(a.Remove(3, 3));
    EXPECT_FALSE(a.Remove(-1, 1));
    EXPECT_EQ(Items(a), kFive);
}

TEST(Array, MoveAndInsert)
{
    Array<int> a = Make({ 5, 3, 7, 2, 1 });
    ASSERT_TRUE(a.Move(1, 4));
    EXPECT_EQ(Items(a), (std::vector<int> { 5, 7, 2, 1, 3 }));
    ASSERT_TRUE(a.Move(4, 1));
    EXPECT_EQ(Items(a), kFive);
    EXPECT_TRUE(a.Move(2, 2));
    EXPECT_EQ(Items(a), kFive);
    EXPECT_FALSE(a.Move(0, 5));
    EXPECT_FALSE(a.Move(-1, 0));
    EXPECT_EQ(Items(a), kFive);

    EXPECT_TRUE(a.Insert(8, 5));
    EXPECT_EQ(Items(a), (std::vector<int> { 5, 3, 7, 2, 1, 8 }));
    EXPECT_TRUE(a.Insert(4, 0));
    EXPECT_EQ(Items(a), (std::vector<int> { 4, 5, 3, 7, 2, 1, 8 }));
    // Past the end: the element stays appended and false is reported.
    EXPECT_FALSE(a.Insert(6, 8));
    EXPECT_EQ(Items(a), (std::vector<int> { 4, 5, 3, 7, 2, 1, 8, 6 }));
}

TEST(Array, SortSearchReverse)
{
    Array<int> a = Make({ 5, 3, 7, 2, 1 });
    a.Sort(0, a.GetCount() - 1, CompareIntAscending);
    EXPECT_EQ(Items(a), (std::vector<int> { 1, 2, 3, 5, 7 }));
    EXPECT_EQ(a.BinarySearch(5, CompareIntAscending), 3);
    a.Reverse();
    EXPECT_EQ(Items(a), (std::vector<int> { 7, 5, 3, 2, 1 }));

    Array<int> pairs = Make({ 2, 1, 2, 1 });
    pairs.Sort(0, 3, CompareIntAscending);
    EXPECT_EQ(Items(pairs), (std::vector<int> { 1, 1, 2, 2 }));

    Array<int> same = Make({ 4, 4, 4, 4, 4, 4, 4 });
    same.Sort(0, 6, CompareIntAscending);
    EXPECT_EQ(Items(same), (std::vector<int>(7, 4)));
}

TEST(Array, SortMatchesStdSortOnRandomAndAdversarialInput)
{
    std::mt19937 random(7);
    std::vector<std::vector<int>> inputs;
    for (int n : { 2, 3, 10, 1000, 20000 }) {
        std::vector<int> v(n);
        for (int& x : v)
            x = int(random() % 50);
        inputs.push_back(v);
        std::sort(v.begin(), v.end());
        inputs.push_back(v); // sorted
        std::reverse(v.begin(), v.end());
        inputs.push_back(v); // reversed
    }
    for (const auto& input : inputs) {
        Array<int> a;
        for (int x : input)
            a.Add(x);
        a.Sort(0, a.GetCount() - 1, [](const int* x, const int* y) { return *x - *y; });
        std::vector<int> expected = input;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Items(a), expected);
        for (int k : { 0, int(input.size()) / 2, int(input.size()) - 1 }) {
            int at = a.BinarySearch(expected[size_t(k)], CompareIntAscending);
            ASSERT_GE(at, 0);
            EXPECT_EQ(a[at], expected[size_t(k)]);
        }
    }
}

TEST(Array, TakeOverAndAssign)
{
    Array<int> source = Make({ 5, 3, 7, 2, 1 });
    const int* storage = source.GetData();
    Array<int> target = Make({ 9 });
    target.TakeOver(source);
    EXPECT_EQ(source.GetCount(), 0);
    EXPECT_EQ(source.GetCapacity(), 0);
    EXPECT_EQ(source.GetData(), nullptr);
    EXPECT_EQ(target.GetData(), storage);
    EXPECT_EQ(target.GetCapacity(), 8);
    EXPECT_EQ(Items(target), kFive);

    Array<int> shorter = Make({ 1, 2 });
    target.Assign(shorter);
    EXPECT_EQ(Items(target), (std::vector<int> { 1, 2 }));
    EXPECT_EQ(target.GetCapacity(), 8);
    target.Assign(target);
    EXPECT_EQ(Items(target), (std::vector<int> { 1, 2 }));
    target.Assign(Array<int>());
    EXPECT_EQ(target.GetCapacity(), 0);
    EXPECT_EQ(target.GetData(), nullptr);
}

TEST(Array, SlotsBeyondTheCountKeepTheirContent)
{
    Array<NamedInt> list;
    NamedInt* first = list.AddEmpty();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->text.IsEmpty());
    first->text.Set("Alfa");
    first->value = 3;
    NamedInt second;
    second.text.Set("Beta");
    second.value = 4;
    ASSERT_TRUE(list.Add(second));
    ASSERT_TRUE(list.SetCount(0));
    NamedInt* reused = list.AddEmpty();
    EXPECT_EQ(reused, first);
    EXPECT_STREQ(reused->text.GetText(), "Alfa");

    // Elements with owned data are copied, not shared.
    Array<NamedInt> copy(list);
    copy[0].text.Set("Gama");
    EXPECT_STREQ(list[0].text.GetText(), "Alfa");
    // Adding an element of the same array survives the growth it causes.
    ASSERT_EQ(list.GetCapacity(), 2);
    list.Add(list[0]);
    list.Add(list[0]);
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_STREQ(list[2].text.GetText(), "Alfa");
}

TEST(Array, SortsNamedEntriesAndCountsWithTheirOrders)
{
    Array<NamedInt> names;
    for (const char* text : { "beta", "Alfa", "gama", "ALFB" }) {
        NamedInt* entry = names.AddEmpty();
        entry->text.Set(text);
    }
    names.Sort(0, names.GetCount() - 1, CompareNamedInt);
    std::vector<std::string> order;
    for (const NamedInt& entry : names)
        order.push_back(entry.text.GetText());
    EXPECT_EQ(order, (std::vector<std::string> { "Alfa", "ALFB", "beta", "gama" }));

    Array<KeyedText> keyed;
    for (int key : { 30, 10, 20 }) {
        KeyedText* entry = keyed.AddEmpty();
        entry->key = key;
        entry->text.SetInt(key);
    }
    keyed.Sort(0, keyed.GetCount() - 1, CompareKeyedText);
    KeyedText wanted;
    wanted.key = 20;
    int at = keyed.BinarySearch(wanted, CompareKeyedText);
    ASSERT_EQ(at, 1);
    EXPECT_STREQ(keyed[at].text.GetText(), "20");
    EXPECT_STREQ(keyed[0].text.GetText(), "10");

    Array<ValueCount> counts;
    for (int c : { 3, 9, 1, 5 }) {
        ValueCount* entry = counts.AddEmpty();
        entry->value.real = c * 1.5;
        entry->count = c;
    }
    counts.Sort(0, counts.GetCount() - 1, CompareValueCountDescending);
    std::vector<int> countOrder;
    for (const ValueCount& entry : counts)
        countOrder.push_back(entry.count);
    EXPECT_EQ(countOrder, (std::vector<int> { 9, 5, 3, 1 }));
}
