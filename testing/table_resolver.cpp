/*
 * Implements the table resolver as a mutex-guarded map from lower-cased names to queues of
 * answers. Each resolve takes one answer from a name's queue, records the name asked, and may
 * sleep. Adding a name replaces its whole queue.
 */
#include "testing/table_resolver.h"

#include "trawlix/platform/socket_errors.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace wst {

namespace {

std::string lowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        // ASCII-only folding that does not depend on the locale: "Site.TEST" becomes "site.test".
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    });
    return text;
}

} // namespace

trawlix::LookupAnswer TableResolver::found(const std::string &address)
{
    return trawlix::LookupAnswer{0, address, "OK"};
}

trawlix::LookupAnswer TableResolver::failed(int status)
{
    // The address is empty and the message is the socket-error text for the status.
    return trawlix::LookupAnswer{status, std::string(), trawlix::SocketErrors::errorText(status)};
}

void TableResolver::addHost(const std::string &name, const std::string &address)
{
    addSequence(name, {found(address)});
}

void TableResolver::addFailure(const std::string &name, int status)
{
    addSequence(name, {failed(status)});
}

void TableResolver::addSequence(const std::string &name, std::vector<trawlix::LookupAnswer> answers)
{
    std::lock_guard lock(mutex_);
    // Assigning replaces any earlier answers for the name; an empty vector leaves an empty queue,
    // which resolve treats as not found.
    table_[lowerCase(name)] = std::deque<trawlix::LookupAnswer>(answers.begin(), answers.end());
}

void TableResolver::setDelayMs(int ms)
{
    std::lock_guard lock(mutex_);
    delayMs_ = ms;
}

trawlix::LookupAnswer TableResolver::resolve(const std::string &name) const
{
    int delay = 0;
    trawlix::LookupAnswer answer = failed(trawlix::SocketErrors::HostNotFound);
    {
        std::lock_guard lock(mutex_);
        // The name is recorded as given, before lower-casing.
        asked_.push_back(name);
        delay = delayMs_;
        auto it = table_.find(lowerCase(name));
        if (it != table_.end() && !it->second.empty()) {
            answer = it->second.front();
            // The last answer is never popped, so with answers A, B lookups give A, B, B, ...
            if (it->second.size() > 1)
                it->second.pop_front();
        }
    }
    // Sleeping outside the lock lets concurrent lookups overlap instead of queueing behind one
    // another.
    if (delay > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    return answer;
}

std::vector<std::string> TableResolver::askedNames() const
{
    std::lock_guard lock(mutex_);
    return asked_;
}

} // namespace wst
