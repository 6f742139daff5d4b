#pragma once
// A resolver for tests: answers from a table of names and never asks the network. A name that
// is not in the table is not found (11001). Names compare without regard to letter case.
// Thread-safe, as the host-lookup control calls it from worker threads.

#include "trawlix/platform/host_resolver.h"

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace wst {

class TableResolver : public trawlix::HostResolver {
public:
    // The name resolves to the address.
    void addHost(const std::string &name, const std::string &address);
    // The name fails with this socket error (11001, 11002, 11004, ...).
    void addFailure(const std::string &name, int status);
    // The name gives these answers, one per lookup, the last one again once they run out.
    void addSequence(const std::string &name, std::vector<trawlix::LookupAnswer> answers);
    // Each lookup takes this long (on its worker thread), to let tests overlap lookups.
    void setDelayMs(int ms);

    trawlix::LookupAnswer resolve(const std::string &name) const override;

    // The names looked up so far, in order.
    std::vector<std::string> askedNames() const;

    static trawlix::LookupAnswer found(const std::string &address);
    static trawlix::LookupAnswer failed(int status);

private:
    mutable std::mutex mutex_;
    mutable std::map<std::string, std::deque<trawlix::LookupAnswer>> table_;
    mutable std::vector<std::string> asked_;
    int delayMs_ = 0;
};

} // namespace wst
