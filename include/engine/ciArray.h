// Growable array used for every list in the engine: a std::vector with index
// insert/remove, remove-all-equal and sorting. An array of pointers owns nothing.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <type_traits>
#include <utility>
#include <vector>

namespace core {

// Sort direction.
typedef int CIArraySort;
enum { CIArraySortAscending = 0, CIArraySortDescending = 1 };

// Sort algorithm.
typedef int CISortAlgorithm;
enum { CISortQuicksort = 0, CISortBubblesort = 1 };

template <class T>
class CIArray : public std::vector<T> {
public:
    typedef std::vector<T> Base;
    using Base::insert;

    CIArray() {}
    CIArray(std::initializer_list<T> items) : Base(items) {}
    explicit CIArray(const Base& items) : Base(items) {}

    // Array of ints from `count` further integer arguments, in argument order:
    // CIArray<int>(3, a, b, c). Only for T = int; only the arguments actually
    // passed are read (a larger count takes them all, a smaller one the first).
    template <class... Ints, class U = T,
              typename std::enable_if<std::is_same<U, int>::value &&
                                          ((std::is_integral<Ints>::value || std::is_enum<Ints>::value) && ...),
                                      int>::type = 0>
    explicit CIArray(int count, Ints... values) {
        const int given[] = {0, static_cast<int>(values)...};  // leading 0: never empty
        const int n = count < (int)sizeof...(Ints) ? count : (int)sizeof...(Ints);
        for (int i = 0; i < n; ++i) Base::push_back(given[i + 1]);
    }

    void append(const T& item) { Base::push_back(item); }
    int count() const { return (int)Base::size(); }

    // Inserts before `index`; index == count() appends.
    void insert(int index, T item) { Base::insert(Base::begin() + index, std::move(item)); }

    // Removes the element at `index`; later elements move down.
    void remove(int index) { Base::erase(Base::begin() + index); }

    // Removes every element equal to `item`.
    void removeItem(T item) {
        for (int i = count() - 1; i >= 0; --i)
            if ((*this)[i] == item) remove(i);
    }

    // Truncates, or grows by appending copies of `fill`; a negative length empties.
    void setLength(int length, T fill) {
        if (length < 0) length = 0;
        if (length == count()) return;
        Base::resize((std::size_t)length, fill);
    }

    // Sorts with T's operator> only; any other algorithm value does nothing.
    void sort(CIArraySort order, CISortAlgorithm algorithm) {
        if (algorithm == CISortQuicksort)
            sortQuicksort(order, 0, count() - 1);
        else if (algorithm == CISortBubblesort)
            sortBubblesort(order);
    }

    // Sorts the inclusive range [first, last]. Not stable.
    void sortQuicksort(CIArraySort order, int first, int last) {
        T* a = Base::data();
        while (first < last) {
            const T pivot = a[first];
            int i = first + 1;
            int j = last;
            for (;;) {
                while (i <= j && lessInOrder(order, a[i], pivot)) ++i;
                while (i <= j && lessInOrder(order, pivot, a[j])) --j;
                if (i >= j) break;
                std::swap(a[i], a[j]);
                ++i;
                --j;
            }
            std::swap(a[first], a[j]);
            // Recurse into the smaller part so the depth stays logarithmic.
            if (j - first < last - j) {
                sortQuicksort(order, first, j - 1);
                first = j + 1;
            } else {
                sortQuicksort(order, j + 1, last);
                last = j - 1;
            }
        }
    }

    // Stable: equal neighbours are never swapped.
    void sortBubblesort(CIArraySort order) {
        const int n = count();
        T* a = Base::data();
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n - i - 1; ++j)
                if (lessInOrder(order, a[j + 1], a[j])) std::swap(a[j], a[j + 1]);
    }

private:
    // True when `x` comes strictly before `y` in the requested order.
    static bool lessInOrder(CIArraySort order, const T& x, const T& y) {
        return order == CIArraySortDescending ? (x > y) : (y > x);
    }
};

}  // namespace core
