#pragma once
// The host-lookup control as the link checker drives it: setting `HostName` starts one
// asynchronous IPv4 lookup and never fails on the spot; the answer comes later, on the thread
// that owns the control, as exactly one event:
//   requestComplete(id, status, description): status 0 with "OK", `HostAddress` then holds the
//     address; or a socket error number (11001 not found, 11002 try again, 11004 no data) with
//     its text, `HostAddress` then empty;
//   error(id, code, description): the control refused the name itself (empty, or too long to
//     be a host name) without looking it up.
// Each lookup has a request id (serial number). Setting `HostName` again before the answer
// abandons the earlier lookup: its event is never delivered.
// The owner stores a status n below 25000 as 15001 + n (trawlix/platform/socket_errors.h).

#include <QObject>

#include <cstdint>
#include <string>

namespace trawlix {

class HostLookup : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~HostLookup() override = default;

    // `WinsockLoaded`, `WinsockInfo`, `WinsockStatus`: the socket layer and a description of it.
    virtual bool winsockLoaded() const = 0;
    virtual void setWinsockLoaded(bool loaded) = 0;
    virtual std::string winsockInfo() const = 0;
    virtual std::string winsockStatus() const = 0;

    // `HostName`: setting it starts a lookup of that name.
    virtual std::string hostName() const = 0;
    virtual void setHostName(const std::string &name) = 0;
    // `HostAddress`: the dotted address found by the last completed lookup, else empty.
    virtual std::string hostAddress() const = 0;

    // Request id of the lookup started last (0 before the first).
    virtual std::uint64_t requestId() const = 0;

signals:
    void requestComplete(std::uint64_t requestId, int status, const std::string &description);
    void error(std::uint64_t requestId, int code, const std::string &description);
};

} // namespace trawlix
