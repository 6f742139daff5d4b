/*
 * Resolves a name through getaddrinfo, limited to IPv4, and turns the outcome into a LookupAnswer:
 * the first IPv4 address in dotted form, or a socket error number with its text, taken from the
 * getaddrinfo error or from finding no usable address.
 */
#include "trawlix/platform/host_resolver.h"

#include "trawlix/platform/socket_errors.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace trawlix {

namespace {

// EAI_NODATA and EAI_ADDRFAMILY are not defined on every system, hence the guards; both mean the
// name exists but has no IPv4 address.
int statusForLookupError(int eai)
{
    using namespace SocketErrors;
    switch (eai) {
    case EAI_NONAME:
        return HostNotFound;
    case EAI_AGAIN:
        return TryAgain;
#ifdef EAI_NODATA
    case EAI_NODATA:
        return NoData;
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:
        return NoData;
#endif
    case EAI_MEMORY:
        return NoBufferSpace;
    default:
        return NoRecovery;
    }
}

LookupAnswer failure(int status)
{
    return LookupAnswer{status, std::string(), SocketErrors::errorText(status)};
}

} // namespace

LookupAnswer SystemResolver::resolve(const std::string &name) const
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Asking for one socket type keeps each address from being listed once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    const int rc = getaddrinfo(name.c_str(), nullptr, &hints, &found);
    if (rc != 0)
        return failure(statusForLookupError(rc));

    LookupAnswer answer = failure(SocketErrors::NoData);
    for (const addrinfo *a = found; a; a = a->ai_next) {
        if (a->ai_family != AF_INET || !a->ai_addr)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto *in = reinterpret_cast<const sockaddr_in *>(a->ai_addr);
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) {
            answer = LookupAnswer{0, text, "OK"};
            break;
        }
    }
    freeaddrinfo(found);
    return answer;
}

} // namespace trawlix
