#pragma once
// A scripted host-lookup control for tests of its owners: it records the names it is given and
// answers only when the test says so (or, with a table, by itself through the event loop), so a
// test decides when, and whether, the event comes.

#include "trawlix/platform/host_lookup.h"

#include <string>
#include <vector>

namespace wst {

class TableResolver;

class FakeHostLookup : public trawlix::HostLookup {
    Q_OBJECT

public:
    using trawlix::HostLookup::HostLookup;

    bool winsockLoaded() const override { return winsockLoaded_; }
    void setWinsockLoaded(bool loaded) override { winsockLoaded_ = loaded; }
    std::string winsockInfo() const override { return "Fake socket layer"; }
    std::string winsockStatus() const override { return winsockLoaded_ ? "Running" : "Not loaded"; }

    std::string hostName() const override { return hostName_; }
    void setHostName(const std::string &name) override;
    std::string hostAddress() const override { return hostAddress_; }
    std::uint64_t requestId() const override { return requestId_; }

    // With a table, each lookup is answered from it through the event loop; without one (the
    // default) the test answers with complete() or fail(). The table must outlive the fake.
    void answerFrom(const TableResolver *table) { table_ = table; }

    // Answers the current lookup (or the one with the given id).
    void complete(int status, const std::string &address = {}, const std::string &description = {},
                  std::uint64_t id = 0);
    void fail(int code, const std::string &description = {}, std::uint64_t id = 0);

    const std::vector<std::string> &names() const { return names_; }

private:
    const TableResolver *table_ = nullptr;
    bool winsockLoaded_ = true;
    std::uint64_t requestId_ = 0;
    std::string hostName_;
    std::string hostAddress_;
    std::vector<std::string> names_;
};

} // namespace wst
