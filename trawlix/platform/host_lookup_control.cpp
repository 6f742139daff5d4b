#include "trawlix/platform/host_lookup_control.h"

#include "trawlix/platform/socket_errors.h"

#include <QtGlobal>

#include <arpa/inet.h>

#include <mutex>
#include <thread>

namespace trawlix {

// What a worker thread shares with the control: the control while it lives. The worker posts
// its answer under the lock, and the destructor clears the pointer under the same lock, so no
// answer is ever posted to a control that is going away; answers posted before that are
// discarded with the control's other pending events.
struct HostLookupControl::Link {
    std::mutex mutex;
    HostLookupControl *control = nullptr;
};

HostLookupControl::HostLookupControl(std::shared_ptr<const HostResolver> resolver, QObject *parent)
    : HostLookup(parent), resolver_(std::move(resolver)), link_(std::make_shared<Link>())
{
    link_->control = this;
}

HostLookupControl::~HostLookupControl()
{
    std::lock_guard lock(link_->mutex);
    link_->control = nullptr;
}

std::string HostLookupControl::winsockInfo() const
{
    return std::string("TCP/IP sockets through Qt Network ") + qVersion() + ", IPv4 host look-ups";
}

std::string HostLookupControl::winsockStatus() const
{
    return winsockLoaded_ ? "Running" : "Not loaded";
}

void HostLookupControl::setHostName(const std::string &name)
{
    winsockLoaded_ = true;
    const std::uint64_t id = ++requestId_;
    pendingId_ = id;
    hostName_ = name;
    hostAddress_.clear();

    if (name.empty() || name.size() > MaxNameLength || name.find('\0') != std::string::npos) {
        refuse(id, SocketErrors::HostNotFound);
        return;
    }
    in_addr dotted{};
    if (inet_pton(AF_INET, name.c_str(), &dotted) == 1) {
        const LookupAnswer answer{0, name, "OK"};
        QMetaObject::invokeMethod(
            this, [this, id, answer] { deliver(id, answer); }, Qt::QueuedConnection);
        return;
    }

    std::thread([link = link_, resolver = resolver_, name, id] {
        const LookupAnswer answer = resolver->resolve(name);
        std::lock_guard lock(link->mutex);
        if (HostLookupControl *control = link->control) {
            QMetaObject::invokeMethod(
                control, [control, id, answer] { control->deliver(id, answer); },
                Qt::QueuedConnection);
        }
    }).detach();
}

void HostLookupControl::refuse(std::uint64_t id, int code)
{
    QMetaObject::invokeMethod(
        this,
        [this, id, code] {
            if (id != pendingId_)
                return;
            pendingId_ = 0;
            emit error(id, code, SocketErrors::errorText(code));
        },
        Qt::QueuedConnection);
}

void HostLookupControl::deliver(std::uint64_t id, const LookupAnswer &answer)
{
    if (id != pendingId_)
        return;
    pendingId_ = 0;
    hostAddress_ = answer.status == 0 ? answer.address : std::string();
    std::string description = answer.description;
    if (description.empty())
        description = answer.status == 0 ? "OK" : SocketErrors::errorText(answer.status);
    emit requestComplete(id, answer.status, description);
}

} // namespace trawlix
