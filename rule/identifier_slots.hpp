// Identifiers interned to dense slots 0, 1, 2, ... in order of first sight,
// without copying their bytes: the table keeps views, and its user keeps
// the bytes of every new identifier alive and unchanged for as long as the
// table is used. Placed by the keyed hash, so no choice of identifiers
// makes lookups slow.
//
// Callers pass whole strings, so two different identifiers seen at once
// never start at the same address: a view that starts where a kept one does
// is that identifier, found without reading its bytes again (the usual
// case, where the same string object names a voter throughout).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "keyed_hash.hpp"

namespace quorin::detail {

class IdentifierSlots {
public:
    static constexpr std::uint32_t absent = 0xFFFFFFFFu;

    IdentifierSlots() { rebuild(capacity_for(0)); }

    // Makes room for `count` identifiers without rehashing.
    void reserve(std::size_t count) {
        sizes_.reserve(count);
        if (capacity_for(count) > cells_.size()) {
            rebuild(capacity_for(count));
        }
    }

    std::size_t size() const { return sizes_.size(); }

    // The slot of `id`, or absent.
    std::uint32_t find(std::string_view id) const {
        const auto tag = static_cast<std::uint32_t>(keyed_hash(id));
        for (std::size_t i = home(tag);; i = next(i)) {
            const Cell& cell = cells_[i];
            if (cell.slot == absent) {
                return absent;
            }
            if (matches(cell, tag, id)) {
                return cell.slot;
            }
        }
    }

    // The slot of `id`; a new identifier takes the next slot, and then
    // `is_new` is set and the table holds a view of `id`'s bytes.
    std::uint32_t intern(std::string_view id, bool& is_new) {
        Cell& seen = seen_[seen_index(id.data())];
        if (seen.data == id.data() && seen.slot != absent && sizes_[seen.slot] == id.size()) {
            is_new = false;
            return seen.slot;
        }
        const auto tag = static_cast<std::uint32_t>(keyed_hash(id));
        std::size_t i = home(tag);
        for (;; i = next(i)) {
            const Cell& cell = cells_[i];
            if (cell.slot == absent) {
                break;
            }
            if (matches(cell, tag, id)) {
                is_new = false;
                return cell.slot;
            }
        }
        if (sizes_.size() == absent - 1) {
            throw std::length_error("more than 2^32 - 2 distinct identifiers");
        }
        const auto slot = static_cast<std::uint32_t>(sizes_.size());
        sizes_.push_back(id.size());
        cells_[i] = {id.data(), tag, slot};
        seen = cells_[i];
        is_new = true;
        if (capacity_for(sizes_.size()) > cells_.size()) {
            rebuild(capacity_for(2 * sizes_.size()));
        }
        return slot;
    }

private:
    // 16 bytes: the low half of the hash is enough to place and to filter.
    struct Cell {
        const char* data;
        std::uint32_t tag;
        std::uint32_t slot;  // absent where empty
    };

    bool matches(const Cell& cell, std::uint32_t tag, std::string_view id) const {
        return cell.tag == tag &&
               (cell.data == id.data() ||
                std::string_view(cell.data, sizes_[cell.slot]) == id);
    }

    // At most three quarters full; any size, so that a table sized for the
    // voters wastes little memory.
    static std::size_t capacity_for(std::size_t count) { return count + count / 3 + 16; }

    std::size_t home(std::uint32_t tag) const {
        return static_cast<std::size_t>((static_cast<std::uint64_t>(tag) * cells_.size()) >> 32);
    }
    std::size_t next(std::size_t i) const { return i + 1 == cells_.size() ? 0 : i + 1; }

    void rebuild(std::size_t capacity) {
        std::vector<Cell> old(capacity, Cell{nullptr, 0, absent});
        old.swap(cells_);
        for (const Cell& cell : old) {
            if (cell.slot != absent) {
                std::size_t i = home(cell.tag);
                while (cells_[i].slot != absent) {
                    i = next(i);
                }
                cells_[i] = cell;
            }
        }
        size_seen(capacity);
    }

    // Where each kept identifier starts, by a hash of that address alone:
    // the same string object met again is found without hashing its bytes.
    // One entry per place, the last kept there; a miss costs a lookup.
    // Only kept views enter, so an address found is still that identifier.
    std::size_t seen_index(const char* data) const {
        const auto address = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(data));
        return static_cast<std::size_t>(((address >> 4) * 0x9E3779B97F4A7C15u) >> seen_shift_);
    }
    void size_seen(std::size_t capacity) {
        unsigned bits = 4;
        while ((std::size_t{1} << bits) < capacity) {
            ++bits;
        }
        if (seen_.size() < (std::size_t{1} << bits)) {
            seen_.assign(std::size_t{1} << bits, Cell{nullptr, 0, absent});
            seen_shift_ = 64 - bits;
            for (const Cell& cell : cells_) {
                if (cell.slot != absent) {
                    seen_[seen_index(cell.data)] = cell;
                }
            }
        }
    }

    std::vector<Cell> cells_;
    std::vector<Cell> seen_;
    unsigned seen_shift_ = 60;
    std::vector<std::size_t> sizes_;  // by slot
};

}  // namespace quorin::detail
