// Identifiers interned to dense slots 0, 1, 2, ... in order of first sight,
// without copying their bytes: the table keeps views, and its user keeps
// the bytes of every new identifier alive and unchanged for as long as the
// table is used. Placed by the keyed hash, so no choice of identifiers
// makes lookups slow.
//
// Callers pass whole strings, so two different identifiers seen at once
// never start at the same address: a view that starts where a kept one does,
// and is as long, is that identifier, found without reading its bytes
// again (the usual case, where the same string object names a voter
// throughout).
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
        ids_.reserve(count);
        if (capacity_for(count) > cells_.size()) {
            rebuild(capacity_for(count));
        }
    }

    std::size_t size() const { return ids_.size(); }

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
        std::uint32_t& seen = seen_[seen_index(id.data())];
        if (seen != absent && ids_[seen].data() == id.data() && ids_[seen].size() == id.size()) {
            is_new = false;
            return seen;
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
        if (ids_.size() == absent - 1) {
            throw std::length_error("more than 2^32 - 2 distinct identifiers");
        }
        const auto slot = static_cast<std::uint32_t>(ids_.size());
        ids_.push_back(id);
        cells_[i] = {tag, slot};
        seen = slot;
        is_new = true;
        if (capacity_for(ids_.size()) > cells_.size()) {
            rebuild(capacity_for(2 * ids_.size()));
        }
        return slot;
    }

private:
    // 8 bytes: the low half of the hash is enough to place and to filter.
    struct Cell {
        std::uint32_t tag;
        std::uint32_t slot;  // absent where empty
    };

    bool matches(const Cell& cell, std::uint32_t tag, std::string_view id) const {
        if (cell.tag != tag) {
            return false;
        }
        const std::string_view kept = ids_[cell.slot];
        return (kept.data() == id.data() && kept.size() == id.size()) || kept == id;
    }

    // At most three quarters full; any size, so that a table sized for the
    // voters wastes little memory.
    static std::size_t capacity_for(std::size_t count) { return count + count / 3 + 16; }

    // Places a 32-bit value among the table's cells.
    std::size_t place(std::uint32_t value) const {
        return static_cast<std::size_t>((static_cast<std::uint64_t>(value) * cells_.size()) >> 32);
    }
    std::size_t home(std::uint32_t tag) const { return place(tag); }
    std::size_t next(std::size_t i) const { return i + 1 == cells_.size() ? 0 : i + 1; }

    // The last kept identifier that starts at an address, by a hash of the
    // address alone: the same string object met again is found without
    // hashing its bytes. A miss only costs the lookup. Only kept views
    // enter, and they stay alive, so an address found is still its
    // identifier.
    std::size_t seen_index(const char* data) const {
        const auto address = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(data));
        return place(static_cast<std::uint32_t>(((address >> 4) * 0x9E3779B97F4A7C15u) >> 32));
    }

    void rebuild(std::size_t capacity) {
        std::vector<Cell> old(capacity, Cell{0, absent});
        old.swap(cells_);
        seen_.assign(capacity, absent);
        for (const Cell& cell : old) {
            if (cell.slot == absent) {
                continue;
            }
            std::size_t i = home(cell.tag);
            while (cells_[i].slot != absent) {
                i = next(i);
            }
            cells_[i] = cell;
            seen_[seen_index(ids_[cell.slot].data())] = cell.slot;
        }
    }

    std::vector<Cell> cells_;
    std::vector<std::uint32_t> seen_;  // slots, by seen_index
    std::vector<std::string_view> ids_;  // by slot
};

}  // namespace quorin::detail
