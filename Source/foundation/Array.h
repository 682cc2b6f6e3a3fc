#pragma once

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

// The one growable sequence of the system. Capacity is 0 or a power of two
// from 2 upwards and never shrinks until Clear; every slot of the storage is a
// live element, so a slot beyond the count keeps what it last held and can be
// handed out again by AddEmpty without a new allocation.
//
// Growing operations report failure (false or null) and leave the array as it
// was. Get, operator[] and Sort do not check indices; their callers keep
// within the count.
template <typename T>
class Array {
public:
    // Largest capacity: the count is a signed 32-bit number.
    static constexpr int kMaxSlots = 1 << 30;

    Array() = default;
    Array(const Array& other) { Assign(other); }
    Array(Array&& other) noexcept { TakeOver(other); }
    ~Array() { FreeStorage(); }

    Array& operator=(const Array& other) { return Assign(other); }
    Array& operator=(Array&& other) noexcept
    {
        if (this != &other)
            TakeOver(other);
        return *this;
    }

    int GetCount() const { return m_count; }
    int GetCapacity() const { return m_capacity; }
    T* GetData() { return m_items; }
    const T* GetData() const { return m_items; }

    T* Get(int i) const { return m_items + i; }
    T& operator[](int i) { return m_items[i]; }
    const T& operator[](int i) const { return m_items[i]; }

    T* begin() { return m_items; }
    T* end() { return m_items + m_count; }
    const T* begin() const { return m_items; }
    const T* end() const { return m_items + m_count; }

    // Makes the capacity at least n by doubling; count and elements stay.
    bool Reserve(int n)
    {
        if (n <= m_capacity)
            return true;
        if (n > kMaxSlots)
            return false;
        int capacity = m_capacity == 0 ? 2 : m_capacity * 2;
        while (capacity < n)
            capacity *= 2;
        T* items = new (std::nothrow) T[capacity];
        if (!items)
            return false;
        if constexpr (std::is_trivially_copyable_v<T>) {
            if (m_count > 0)
                std::memcpy(static_cast<void*>(items), m_items, sizeof(T) * size_t(m_count));
        } else {
            // The old storage is freed right after, so its elements may be moved.
            for (int k = 0; k < m_count; ++k)
                items[k] = std::move(m_items[k]);
        }
        delete[] m_items;
        m_items = items;
        m_capacity = capacity;
        return true;
    }

    // Appends a copy; the parameter is the array's own copy of the caller's
    // object, so adding an element of this same array is safe.
    bool Add(T element)
    {
        if (m_count >= m_capacity && !Reserve(m_count + 1))
            return false;
        m_items[m_count] = std::move(element);
        ++m_count;
        return true;
    }

    // One more element; the slot keeps whatever it last held.
    T* AddEmpty()
    {
        if (m_count >= m_capacity && !Reserve(m_count + 1))
            return nullptr;
        return &m_items[m_count++];
    }

    bool SetCount(int n)
    {
        if (n < 0 || !Reserve(n))
            return false;
        m_count = n;
        return true;
    }

    void Clear()
    {
        FreeStorage();
        m_items = nullptr;
        m_count = 0;
        m_capacity = 0;
    }

    // Copies other's elements; slots beyond the new count keep their content.
    Array& Assign(const Array& other)
    {
        if (this == &other)
            return *this;
        if (other.m_count == 0) {
            Clear();
            return *this;
        }
        if (!Reserve(other.m_count))
            return *this;
        CopyElements(m_items, other.m_items, other.m_count);
        m_count = other.m_count;
        return *this;
    }

    // Moves one element to index to, shifting those between by one place.
    bool Move(int from, int to)
    {
        if (from < 0 || to < 0 || from >= m_count || to >= m_count)
            return false;
        if (from < to)
            std::rotate(m_items + from, m_items + from + 1, m_items + to + 1);
        else if (from > to)
            std::rotate(m_items + to, m_items + from, m_items + from + 1);
        return true;
    }

    // Appends, then moves the new element to index. An index outside
    // 0..old count leaves the element appended and reports false.
    bool Insert(T element, int index)
    {
        if (!Add(std::move(element)))
            return false;
        return Move(m_count - 1, index);
    }

    // Quicksort that follows the pivot element when it is swapped, so the
    // pivot is a position, not a copy. Not stable. The range must be valid.
    // compare(a, b) gets pointers to two elements and returns <0, 0 or >0.
    template <typename Compare>
    void Sort(int first, int last, Compare compare)
    {
        while (first < last) {
            int p = first + (last - first) / 2;
            int i = first;
            int j = last;
            for (;;) {
                while (compare(&m_items[i], &m_items[p]) < 0)
                    ++i;
                while (compare(&m_items[j], &m_items[p]) > 0)
                    --j;
                if (i >= j)
                    break;
                SwapSlots(i, j);
                if (p == i)
                    p = j;
                else if (p == j)
                    p = i;
                ++i;
                --j;
            }
            // Recurse into the smaller side and loop on the larger one to keep
            // the stack shallow; the halves are disjoint, so the order of work
            // does not change the result.
            if (j - first < last - j - 1) {
                if (first < j)
                    Sort(first, j, compare);
                first = j + 1;
            } else {
                if (j + 1 < last)
                    Sort(j + 1, last, compare);
                last = j;
            }
        }
    }

    // Index of an element equal to key in an array sorted by compare; -1 when
    // none compares equal.
    template <typename Compare>
    int BinarySearch(const T& key, Compare compare) const
    {
        int lo = 0;
        int hi = m_count - 1;
        while (hi >= lo) {
            int mid = lo + (hi - lo) / 2;
            int c = compare(&m_items[mid], &key);
            if (c == 0)
                return mid;
            if (c < 0)
                lo = mid + 1;
            else
                hi = mid - 1;
        }
        return -1;
    }

    int IndexOf(const T& value) const
    {
        for (int k = 0; k < m_count; ++k) {
            if (m_items[k] == value)
                return k;
        }
        return -1;
    }

    bool Append(const Array& other)
    {
        int n = other.m_count;
        if (n == 0)
            return true;
        if (n > kMaxSlots - m_count || !Reserve(m_count + n))
            return false;
        // other may be this array: its storage is read after the reserve.
        CopyElements(m_items + m_count, other.m_items, n);
        m_count += n;
        return true;
    }

    // Inserts other's elements before element index (0 <= index < count).
    bool InsertArray(int index, const Array& other)
    {
        if (index < 0 || index >= m_count)
            return false;
        int old = m_count;
        if (!Append(other))
            return false;
        std::rotate(m_items + index, m_items + old, m_items + m_count);
        return true;
    }

    // Removes n elements from index; the removed ones end up beyond the count.
    bool Remove(int index, int n)
    {
        if (index < 0 || n < 0 || index > m_count || n > m_count - index)
            return false;
        std::rotate(m_items + index, m_items + index + n, m_items + m_count);
        m_count -= n;
        return true;
    }

    void Reverse()
    {
        for (int k = 0; k < m_count - 1 - k; ++k)
            SwapSlots(k, m_count - 1 - k);
    }

    // Frees this storage and takes other's; other becomes empty.
    void TakeOver(Array& other)
    {
        if (this == &other)
            return;
        FreeStorage();
        m_items = other.m_items;
        m_count = other.m_count;
        m_capacity = other.m_capacity;
        other.m_items = nullptr;
        other.m_count = 0;
        other.m_capacity = 0;
    }

protected:
    void FreeStorage() { delete[] m_items; }

    static void CopyElements(T* to, const T* from, int n)
    {
        if constexpr (std::is_trivially_copyable_v<T>) {
            std::memmove(static_cast<void*>(to), from, sizeof(T) * size_t(n));
        } else {
            for (int k = 0; k < n; ++k)
                to[k] = from[k];
        }
    }

    void SwapSlots(int a, int b)
    {
        using std::swap;
        swap(m_items[a], m_items[b]);
    }

    int m_count = 0;
    int m_capacity = 0;
    T* m_items = nullptr;
};

// Ascending order of integers, for Sort and BinarySearch.
inline int CompareIntAscending(const int* a, const int* b)
{
    return *a < *b ? -1 : (*a > *b ? 1 : 0);
}
