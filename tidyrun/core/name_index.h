#pragma once
// A set of names compared in any ASCII letter case, each known by a dense number (0, 1, 2, ... in
// the order added). A run holds hundreds of thousands of file names: they are kept lower-cased
// one after another in one buffer, and the table is one array probed in place, so a look-up
// allocates nothing and touches few cache lines.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tidyrun {

class NameIndex {
public:
    static constexpr uint32_t none = UINT32_MAX;

    // Room for `count` names without growing.
    void reserve(size_t count);
    // The number of `name`; none when it is not in the set.
    uint32_t find(std::string_view name) const;
    // The number of `name`, added when new; `second` is true when it was added.
    std::pair<uint32_t, bool> add(std::string_view name);
    size_t size() const { return names_.size(); }
    // The name of a number, lower case.
    std::string_view name(uint32_t id) const { return {text_.data() + names_[id].at, names_[id].size}; }

private:
    struct Slot {
        uint32_t hash;
        uint32_t id = none;
    };
    struct Name {
        size_t at;
        uint32_t size;
    };

    static uint32_t hashOf(std::string_view name);
    bool sameName(uint32_t id, std::string_view name) const;
    // The slot that holds `name`, or the empty slot where it would go.
    size_t slotOf(std::string_view name, uint32_t hash) const;
    void grow(size_t slots);

    std::vector<Slot> slots_; // a power of two, at most half full
    std::vector<Name> names_;
    std::string text_;
};

} // namespace tidyrun
