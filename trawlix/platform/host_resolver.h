#pragma once
// Turns a host name into its first IPv4 address. A resolver blocks, so the host-lookup control
// only ever calls it on a worker thread; it may be called from several threads at once.

#include <string>

namespace trawlix {

struct LookupAnswer {
    int status = 0;           // 0, or a socket error number (11001 not found, 11002 try again,
                              // 11003 non-recoverable, 11004 no address of the family asked for)
    std::string address;      // dotted IPv4 address when status is 0
    std::string description;  // "OK", or the text of the error
};

class HostResolver {
public:
    virtual ~HostResolver() = default;
    virtual LookupAnswer resolve(const std::string &name) const = 0;
};

// The machine's resolver (getaddrinfo, IPv4 only).
class SystemResolver : public HostResolver {
public:
    LookupAnswer resolve(const std::string &name) const override;
};

} // namespace trawlix
