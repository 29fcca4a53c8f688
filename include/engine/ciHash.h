// Open-addressing hash table with linear probing (CIHash) and the text hash ciHash.
// The table owns its keys and values; it grows when full, and a reference to a
// stored value stays valid for the table's whole life (growth moves no value).
#pragma once

#include <deque>
#include <type_traits>
#include <utility>
#include <vector>

#include "ciString.h"

namespace core
{
    // h = h * 65599 + code point over the first 15 characters, unsigned 32-bit.
    inline unsigned int ciHash(const String& text)
    {
        unsigned int h = 0;
        const int n = text.getLength() < 15 ? text.getLength() : 15;
        for (int i = 0; i < n; ++i)
            h = h * 65599u + (unsigned int)(text.charAt(i).value & 0xFFFFFFFFul);
        return h;
    }

    // Hash and equality of table keys: texts by their characters (a text without
    // buffer equals an empty one), integers and enumerations by their value.
    inline unsigned int ciHashKey(const String& key) { return ciHash(key); }

    template <class K>
    inline unsigned int ciHashKey(const K& key)
    {
        static_assert(std::is_integral<K>::value || std::is_enum<K>::value,
                      "CIHash keys are texts, integers or enumerations");
        return (unsigned int)key;
    }

    inline bool ciKeyEqual(const String& a, const String& b) { return a == b; }

    template <class K>
    inline bool ciKeyEqual(const K& a, const K& b) { return a == b; }

    template <class K, class V>
    class CIHash
    {
    public:
        struct Entry
        {
            K key = K();
            V value = V();
            bool used = false;
        };

        explicit CIHash(int capacity = 64)
            : slots(capacity > 0 ? (size_t)capacity : 1u, -1), count(0), cursor(0) {}

        // Copies are deep; a moved-from table is empty and still usable.
        CIHash(const CIHash&) = default;
        CIHash& operator=(const CIHash&) = default;
        CIHash(CIHash&& other) noexcept
            : slots(std::move(other.slots)), entries(std::move(other.entries)),
              count(other.count), cursor(other.cursor)
        {
            other.reset();
        }
        CIHash& operator=(CIHash&& other) noexcept
        {
            if (this != &other)
            {
                slots = std::move(other.slots);
                entries = std::move(other.entries);
                count = other.count;
                cursor = other.cursor;
                other.reset();
            }
            return *this;
        }

        // True when the key is stored; the cursor is left on the key's slot, or on
        // the free slot where the search ended (-1 when the table is full).
        bool contains(const K& key)
        {
            const int capacity = getCapacity();
            int slot = (int)(ciHashKey(key) % (unsigned int)capacity);
            for (int probes = 0; probes < capacity; ++probes)
            {
                const int index = slots[(size_t)slot];
                if (index < 0)
                {
                    cursor = slot;
                    return false;
                }
                if (ciKeyEqual(entries[(size_t)index].key, key))
                {
                    cursor = slot;
                    return true;
                }
                slot = (slot + 1) % capacity;
            }
            cursor = -1;
            return false;
        }

        // The value stored for the key; a missing key is inserted with a default
        // value first (a full table doubles its slots before the insertion).
        V& operator[](const K& key)
        {
            if (contains(key))
                return entries[(size_t)slots[(size_t)cursor]].value;
            if (cursor < 0)
            {
                grow();
                contains(key);
            }
            entries.emplace_back();
            Entry& entry = entries.back();
            entry.key = key;
            entry.used = true;
            slots[(size_t)cursor] = (int)entries.size() - 1;
            ++count;
            return entry.value;
        }

        int getCount() const { return count; }
        int getCapacity() const { return (int)slots.size(); }
        int getCursor() const { return cursor; }

        // Slot-order access: slots 0..getCapacity() - 1, free ones have no entry.
        bool isUsed(int slot) const { return slot >= 0 && slot < getCapacity() && slots[(size_t)slot] >= 0; }
        const Entry* getEntry(int slot) const { return isUsed(slot) ? &entries[(size_t)slots[(size_t)slot]] : nullptr; }
        Entry* getEntry(int slot) { return isUsed(slot) ? &entries[(size_t)slots[(size_t)slot]] : nullptr; }

    private:
        void reset()
        {
            slots.assign(1, -1);
            entries.clear();
            count = 0;
            cursor = 0;
        }

        // Doubles the slot array and re-places every entry; the entries themselves stay put.
        void grow()
        {
            const int capacity = getCapacity() * 2;
            slots.assign((size_t)capacity, -1);
            for (size_t i = 0; i < entries.size(); ++i)
            {
                int slot = (int)(ciHashKey(entries[i].key) % (unsigned int)capacity);
                while (slots[(size_t)slot] >= 0)
                    slot = (slot + 1) % capacity;
                slots[(size_t)slot] = (int)i;
            }
        }

        std::vector<int> slots;     // entry index per slot, -1 for a free slot
        std::deque<Entry> entries;  // in insertion order; never moved once added
        int count;
        int cursor;
    };
}
