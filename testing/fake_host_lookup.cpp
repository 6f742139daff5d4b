/*
 * Answers host lookups for tests. Each setHostName() starts a new request id and records the name.
 * complete() or fail() then report against the current id or a given one, and only the current
 * lookup sets or clears the address. With a table, the answer is resolved at once but emitted
 * later through the event loop, carrying the id it was made for.
 */
#include "testing/fake_host_lookup.h"

#include "testing/table_resolver.h"
#include "trawlix/platform/socket_errors.h"

namespace wst {

void FakeHostLookup::setHostName(const std::string &name)
{
    // The id moves before anything else, so an answer still queued for an earlier name arrives
    // with its old id and leaves hostAddress_ alone.
    ++requestId_;
    hostName_ = name;
    hostAddress_.clear();
    names_.push_back(name);
    if (table_) {
        const trawlix::LookupAnswer answer = table_->resolve(name);
        const std::uint64_t id = requestId_;
        QMetaObject::invokeMethod(
            this, [this, answer, id] { complete(answer.status, answer.address, answer.description, id); },
            Qt::QueuedConnection);
    }
}

void FakeHostLookup::complete(int status, const std::string &address,
                              const std::string &description, std::uint64_t id)
{
    const std::uint64_t request = id ? id : requestId_;
    if (request == requestId_)
        hostAddress_ = status == 0 ? address : std::string();
    std::string text = description;
    if (text.empty())
        text = status == 0 ? "OK" : trawlix::SocketErrors::errorText(status);
    emit requestComplete(request, status, text);
}

void FakeHostLookup::fail(int code, const std::string &description, std::uint64_t id)
{
    const std::uint64_t request = id ? id : requestId_;
    if (request == requestId_)
        hostAddress_.clear();
    emit error(request, code,
               description.empty() ? trawlix::SocketErrors::errorText(code) : description);
}

} // namespace wst
