#pragma once
// The host-lookup control: each lookup runs the resolver on a worker thread of its own and
// queues the answer back to the control's thread. A dotted IPv4 address is answered without the
// resolver. The control can be destroyed while lookups run: their answers are then dropped.

#include "trawlix/platform/host_lookup.h"
#include "trawlix/platform/host_resolver.h"

#include <memory>

namespace trawlix {

class HostLookupControl : public HostLookup {
    Q_OBJECT

public:
    // Longest name the control looks up (the limit of a host name in the name system).
    static constexpr std::size_t MaxNameLength = 255;

    explicit HostLookupControl(std::shared_ptr<const HostResolver> resolver,
                               QObject *parent = nullptr);
    ~HostLookupControl() override;

    bool winsockLoaded() const override { return winsockLoaded_; }
    void setWinsockLoaded(bool loaded) override { winsockLoaded_ = loaded; }
    std::string winsockInfo() const override;
    std::string winsockStatus() const override;

    std::string hostName() const override { return hostName_; }
    void setHostName(const std::string &name) override;
    std::string hostAddress() const override { return hostAddress_; }

    std::uint64_t requestId() const override { return requestId_; }

private:
    struct Link;

    void deliver(std::uint64_t id, const LookupAnswer &answer);
    void refuse(std::uint64_t id, int code);

    std::shared_ptr<const HostResolver> resolver_;
    std::shared_ptr<Link> link_;
    std::uint64_t requestId_ = 0;
    std::uint64_t pendingId_ = 0;
    bool winsockLoaded_ = true;
    std::string hostName_;
    std::string hostAddress_;
};

} // namespace trawlix
