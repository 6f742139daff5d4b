#include "testing/silent_display.h"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace wst {

SilentDisplay::SilentDisplay(int guardMs)
{
    // X display N listens on TCP port 6000 + N; the first number free here is taken.
    for (int number = 40; number < 240 && fd_ < 0; ++number) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(6000 + number));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0 &&
            ::listen(fd, 16) == 0) {
            fd_ = fd;
            display_ = "127.0.0.1:" + std::to_string(number);
        } else {
            ::close(fd);
        }
    }
    if (fd_ < 0)
        return;
    guard_ = std::thread([this, guardMs] {
        std::unique_lock lock(mutex_);
        if (!stop_.wait_for(lock, std::chrono::milliseconds(guardMs), [this] { return stopping_; })) {
            guardClosed_ = true;
            lock.unlock();
            closeListener();
        }
    });
}

SilentDisplay::~SilentDisplay()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stop_.notify_all();
    if (guard_.joinable())
        guard_.join();
    closeListener();
}

bool SilentDisplay::guardClosed()
{
    std::lock_guard lock(mutex_);
    return guardClosed_;
}

void SilentDisplay::closeListener()
{
    std::lock_guard lock(mutex_);
    if (fd_ < 0)
        return;
    // A forked child may hold the listener too, so closing this descriptor alone would keep it
    // listening; shutdown stops the socket itself and resets the connections it holds.
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    fd_ = -1;
}

} // namespace wst
