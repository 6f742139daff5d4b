/*
 * Keeps a set of names, compared in any ASCII case, in an open-addressing table probed linearly. A
 * name's FNV-1a hash picks the start slot. Each slot stores the hash, which serves both as a quick
 * filter before the byte comparison and for rehashing when the table grows, without rereading any
 * name. New names are appended lower-cased to one text buffer, and their numbers index names_.
 */
#include "tidyrun/core/name_index.h"

#include "tidyrun/core/file_kinds.h"

namespace tidyrun {

uint32_t NameIndex::hashOf(std::string_view name)
{
    // FNV-1a over the lower-cased bytes, then mixed so that the low bits (the slot) spread.
    uint64_t h = 1469598103934665603ull;
    for (const char c : name) {
        h ^= uint8_t(lowerAscii(c));
        h *= 1099511628211ull;
    }
    h ^= h >> 29;
    h *= 0xbf58476d1ce4e5b9ull;
    h ^= h >> 32;
    return uint32_t(h);
}

bool NameIndex::sameName(uint32_t id, std::string_view name) const
{
    const Name &n = names_[id];
    if (n.size != name.size())
        return false;
    const char *stored = text_.data() + n.at;
    for (size_t i = 0; i < name.size(); ++i)
        if (stored[i] != lowerAscii(name[i]))
            return false;
    return true;
}

size_t NameIndex::slotOf(std::string_view name, uint32_t hash) const
{
    const size_t mask = slots_.size() - 1;
    // The loop's only exit is the return. It always ends at an empty slot because add grows the
    // table before it would become more than half full.
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
        const Slot &slot = slots_[at];
        if (slot.id == none || (slot.hash == hash && sameName(slot.id, name)))
            return at;
    }
}

void NameIndex::grow(size_t slots)
{
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(slots, Slot{});
    const size_t mask = slots - 1;
    for (const Slot &slot : old) {
        if (slot.id == none)
            continue;
        size_t at = slot.hash & mask;
        // Names are not compared here, because the old slots hold distinct names; only a free slot
        // is needed.
        while (slots_[at].id != none)
            at = (at + 1) & mask;
        slots_[at] = slot;
    }
}

void NameIndex::reserve(size_t count)
{
    size_t slots = 16;
    while (slots < 2 * count)
        slots *= 2;
    if (slots > slots_.size())
        grow(slots);
    names_.reserve(count);
}

uint32_t NameIndex::find(std::string_view name) const
{
    if (slots_.empty())
        return none;
    return slots_[slotOf(name, hashOf(name))].id;
}

std::pair<uint32_t, bool> NameIndex::add(std::string_view name)
{
    // The table grows before probing. With 8 names in 16 slots, adding a ninth gives 18 > 16, so
    // the table grows to 32, even when the name proves to be a duplicate.
    if (2 * (names_.size() + 1) > slots_.size())
        grow(slots_.empty() ? 16 : 2 * slots_.size());
    const uint32_t hash = hashOf(name);
    Slot &slot = slots_[slotOf(name, hash)];
    if (slot.id != none)
        return {slot.id, false};
    // The number is the count of names before this push, which keeps numbers dense and in the
    // order added.
    slot = {hash, uint32_t(names_.size())};
    names_.push_back({text_.size(), uint32_t(name.size())});
    for (const char c : name)
        text_ += lowerAscii(c);
    return {slot.id, true};
}

} // namespace tidyrun
