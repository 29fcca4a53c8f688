// CIArray: index insert/remove, remove-all-equal, setLength and both sorts.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "ciArray.h"

using core::CIArray;

namespace {

// Copies the elements into a vector, which GoogleTest can compare and print.
std::vector<int> items(const CIArray<int>& a) { return std::vector<int>(a.begin(), a.end()); }

// A key with a tag the comparison ignores, to see what a sort does with equal keys.
struct Tagged {
    int key;
    int tag;
    // Only > is defined, so sort() compiles for this type only while it needs no other comparison
    // operator. Two items with equal keys are neither greater nor smaller, whatever their tags.
    bool operator>(const Tagged& o) const { return key > o.key; }
};

}  // namespace

TEST(Array, IntArgumentListKeepsArgumentOrder) {
    // The first argument is the count, not an element: 4 announces the four values after it.
    CIArray<int> a(4, 7, 3, 9, 1);
    EXPECT_EQ(items(a), (std::vector<int>{7, 3, 9, 1}));
    EXPECT_EQ(a.count(), 4);
    EXPECT_TRUE(CIArray<int>(0).empty());
}

TEST(Array, IntArgumentListReadsOnlyWhatWasPassed) {
    // A count that disagrees with the arguments must not read past them.
    struct Case {
        CIArray<int> a;
        std::vector<int> expected;
    };
    // An unscoped enumerator checks that integer-like arguments are accepted besides plain int.
    enum { kCode = 12 };
    // The smaller of count and passed values decides: count 5 with two values gives two elements
    // without filling up, count 1 with two values keeps the first, and a negative count gives
    // none. In the last case 'a' arrives as 97 and the short keeps its sign.
    const Case cases[] = {
        {CIArray<int>(5), {}},
        {CIArray<int>(5, 1, 2), {1, 2}},
        {CIArray<int>(1, 1, 2), {1}},
        {CIArray<int>(-1, 3), {}},
        {CIArray<int>(3, 'a', (short)-2, kCode), {97, -2, 12}},
    };
    for (const Case& c : cases) EXPECT_EQ(items(c.a), c.expected);

    // The int list exists for int arrays and integer arguments only, and is
    // never an implicit conversion from a count.
    static_assert(!std::is_constructible<CIArray<std::string>, int, const char*>::value, "");
    // Refused although int converts to double: the list is tied to the element type int.
    static_assert(!std::is_constructible<CIArray<double>, int, int>::value, "");
    static_assert(!std::is_constructible<CIArray<int>, int, double>::value, "");
    // The constructor has to stay explicit, or a function taking an array would silently accept a
    // number.
    static_assert(!std::is_convertible<int, CIArray<int>>::value, "");
}

TEST(Array, InsertRemoveAndRemoveItem) {
    struct Case {
        const char* what;
        std::vector<int> start;
        // Each operation reads only the fields it needs; the others are 0 in the table.
        int op;  // 0 insert(index, value), 1 remove(index), 2 removeItem(value)
        int index;
        int value;
        std::vector<int> expected;
    };
    // An index equal to the count is valid for insert and appends. In {5, 6, 5, 5} removing the
    // third item moves the last 5 into its place, so a loop that stepped on regardless would skip
    // it and leave {6, 5}.
    const Case cases[] = {
        {"insert at front", {1, 2}, 0, 0, 9, {9, 1, 2}},
        {"insert in middle", {1, 2}, 0, 1, 9, {1, 9, 2}},
        {"insert at count appends", {1, 2}, 0, 2, 9, {1, 2, 9}},
        {"insert into empty", {}, 0, 0, 9, {9}},
        {"remove first", {1, 2, 3}, 1, 0, 0, {2, 3}},
        {"remove last", {1, 2, 3}, 1, 2, 0, {1, 2}},
        {"removeItem takes every copy, also adjacent ones", {5, 6, 5, 5}, 2, 0, 5, {6}},
        {"removeItem of everything", {5, 5, 5}, 2, 0, 5, {}},
        {"removeItem of a missing item", {1, 2, 3}, 2, 0, 4, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        CIArray<int> a{std::vector<int>(c.start)};
        if (c.op == 0) a.insert(c.index, c.value);
        if (c.op == 1) a.remove(c.index);
        if (c.op == 2) a.removeItem(c.value);
        EXPECT_EQ(items(a), c.expected) << c.what;
    }
}

TEST(Array, PointerArrayNeverDeletesItsPointees) {
    int x = 1, y = 2;
    CIArray<int*> a;
    a.append(&x);
    a.append(&y);
    a.append(&x);
    // Items are matched by address, not by the value pointed to, and both copies of &x go, leaving
    // &y alone.
    a.removeItem(&x);
    ASSERT_EQ(a.count(), 1);
    EXPECT_EQ(a[0], &y);
    a.clear();  // stack objects: a delete here would crash under ASan
    EXPECT_EQ(x + y, 3);
}

TEST(Array, SetLengthTruncatesOrFills) {
    struct Case {
        std::vector<int> start;
        int length;
        std::vector<int> expected;
    };
    // Growing keeps the old items and adds the fill value, so {1} at length 3 becomes {1, 0, 0}.
    // Shrinking cuts at the end, and a negative length empties the array like 0.
    const Case cases[] = {
        {{1}, 3, {1, 0, 0}},
        {{1, 2, 3, 4}, 3, {1, 2, 3}},
        {{1, 2, 3}, 3, {1, 2, 3}},
        {{1, 2}, 0, {}},
        {{}, 2, {0, 0}},
        {{1, 2}, -1, {}},
    };
    for (const Case& c : cases) {
        CIArray<int> a{std::vector<int>(c.start)};
        a.setLength(c.length, 0);
        EXPECT_EQ(items(a), c.expected) << "length " << c.length;
    }
}

TEST(Array, SortBothAlgorithmsBothOrders) {
    // Covers the shapes where a partition or swap loop tends to slip: empty, single, all equal,
    // already sorted, reversed, few keys repeated, and negative numbers.
    const std::vector<std::vector<int>> inputs = {
        {},
        {4},
        {2, 2},
        {7, 7, 7, 7, 7, 7, 7},
        {3, 1, 2},
        {1, 2, 3, 4, 5, 6},
        {6, 5, 4, 3, 2, 1},
        {5, 1, 5, 1, 5, 1, 3, 3},
        {-3, 10, 0, -3, 8, 2, 2, 9, -1},
    };
    for (int algorithm : {core::CISortQuicksort, core::CISortBubblesort}) {
        for (int order : {core::CIArraySortAscending, core::CIArraySortDescending}) {
            for (const std::vector<int>& in : inputs) {
                CIArray<int> a{std::vector<int>(in)};
                a.sort(order, algorithm);
                std::vector<int> expected = in;
                std::sort(expected.begin(), expected.end());
                // Reversing the ascending result is enough here because equal ints cannot be told
                // apart; the stability test below needs tags for that.
                if (order == core::CIArraySortDescending) std::reverse(expected.begin(), expected.end());
                EXPECT_EQ(items(a), expected) << "algorithm " << algorithm << " order " << order
                                              << " size " << in.size();
            }
        }
    }
}

TEST(Array, SortDescendingBubbleOnFloats) {
    CIArray<float> a{0.5f, 0.0f, 1.0f};
    a.sort(core::CIArraySortDescending, core::CISortBubblesort);
    EXPECT_EQ(std::vector<float>(a.begin(), a.end()), (std::vector<float>{1.0f, 0.5f, 0.0f}));
}

TEST(Array, QuicksortLargeInputsWithFewKeys) {
    // Many equal keys and presorted runs: must terminate and sort.
    std::mt19937 rng(7);
    // With one key all 4000 items are equal, so a partition that cannot split equal items would
    // recurse very deeply or never end.
    for (int keys : {1, 2, 5}) {
        CIArray<int> a;
        for (int i = 0; i < 2000; ++i) a.append((int)(rng() % keys));
        // The second half repeats the ramp 0 to keys - 1, for example 0, 1, 2, 3, 4, 0, 1 and so
        // on, which adds short presorted runs to the random half.
        for (int i = 0; i < 2000; ++i) a.append(i % keys);
        a.sort(core::CIArraySortAscending, core::CISortQuicksort);
        EXPECT_TRUE(std::is_sorted(a.begin(), a.end())) << keys << " keys";
    }
    CIArray<int> sorted;
    for (int i = 0; i < 2000; ++i) sorted.append(i);
    // Ascending input sorted in descending order has to be turned round completely, a hard case
    // for a pivot taken from the edge.
    sorted.sort(core::CIArraySortDescending, core::CISortQuicksort);
    // Read backwards, a descending array must be ascending.
    EXPECT_TRUE(std::is_sorted(sorted.rbegin(), sorted.rend()));
}

TEST(Array, BubbleSortIsStableOnEqualKeys) {
    for (int order : {core::CIArraySortAscending, core::CIArraySortDescending}) {
        // Each tag is the item's starting position, so equal keys keep their order exactly when
        // their tags still rise.
        CIArray<Tagged> a{{2, 0}, {1, 1}, {2, 2}, {1, 3}, {2, 4}, {1, 5}};
        a.sort(order, core::CISortBubblesort);
        // Ascending puts the 1s first with tags 1, 3, 5. Descending puts the 2s first with 0, 2,
        // 4, not 4, 2, 0, so sorting upwards and then reversing would fail.
        const std::vector<int> expected = order == core::CIArraySortAscending
                                              ? std::vector<int>{1, 3, 5, 0, 2, 4}
                                              : std::vector<int>{0, 2, 4, 1, 3, 5};
        std::vector<int> tags;
        for (const Tagged& t : a) tags.push_back(t.tag);
        EXPECT_EQ(tags, expected) << "order " << order;
    }
}

TEST(Array, QuicksortSubrangeAndUnknownAlgorithm) {
    CIArray<int> a{9, 5, 3, 4, 1, 0};
    // Both bounds are included: positions 1 to 4 hold 5, 3, 4, 1 and become 1, 3, 4, 5, while the
    // 9 and the 0 outside stay. With an exclusive end the 1 would not move.
    a.sortQuicksort(core::CIArraySortAscending, 1, 4);
    EXPECT_EQ(items(a), (std::vector<int>{9, 1, 3, 4, 5, 0}));

    CIArray<int> b{3, 1, 2};
    // An algorithm number that sort() does not know leaves the items as they were.
    b.sort(core::CIArraySortAscending, 2);
    EXPECT_EQ(items(b), (std::vector<int>{3, 1, 2}));
}
