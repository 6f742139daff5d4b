/*
 * Serves a loopback X display that accepts connections and never replies. listenAsXDisplay finds a
 * free display port, and the constructor then starts a guard thread on it, with a pipe for
 * stopping it. The guard polls the pipe, the listener and every accepted client. It reads and
 * drops what clients send, and shuts a client down once its deadline, guardMs after acceptance,
 * has passed, which also sets guardClosed_. The destructor writes one byte to the pipe and joins
 * the thread before closing the descriptors. If no port is free or the pipe fails, display_ stays
 * empty and no thread starts.
 */
#include "testing/silent_display.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <vector>

namespace wst {

int listenAsXDisplay(int first, int last, std::string &display)
{
    // With first 40 and last 240 the ports tried run from 6040 to 6239; a port in use makes bind
    // fail, and the next number is tried.
    for (int number = first; number < last; ++number) {
        // A socket failure ends the whole search at once rather than trying further numbers.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return -1;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(6000 + number));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0 &&
            ::listen(fd, 16) == 0) {
            display = "127.0.0.1:" + std::to_string(number);
            return fd;
        }
        ::close(fd);
    }
    return -1;
}

SilentDisplay::SilentDisplay(int guardMs)
{
    listener_ = listenAsXDisplay(40, 240, display_);
    // Clearing display_ makes ok() false; guard_ stays unjoinable, so the destructor only closes
    // what was opened.
    if (listener_ < 0 || ::pipe2(wake_, O_CLOEXEC) != 0) {
        display_.clear();
        return;
    }
    guard_ = std::thread([this, guardMs] { guard(guardMs); });
}

SilentDisplay::~SilentDisplay()
{
    if (guard_.joinable()) {
        const char stop = 0;
        // Retried on EINTR so the stop byte surely reaches the guard before join waits on it.
        while (::write(wake_[1], &stop, 1) < 0 && errno == EINTR) {
        }
        guard_.join();
    }
    for (const int fd : {listener_, wake_[0], wake_[1]})
        if (fd >= 0)
            ::close(fd);
}

void SilentDisplay::guard(int guardMs)
{
    using Clock = std::chrono::steady_clock;
    struct Held {
        int fd;
        Clock::time_point until;
    };
    std::vector<Held> held;
    // shutdown ends the connection even where a forked child holds a copy of the descriptor.
    auto drop = [](const Held &h) {
        ::shutdown(h.fd, SHUT_RDWR);
        ::close(h.fd);
    };
    for (;;) {
        // The order is fixed: index 0 is the wake pipe, 1 the listener, and i + 2 the i-th held
        // client, which the loop below relies on.
        std::vector<pollfd> fds{{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
        for (const Held &h : held)
            fds.push_back({h.fd, POLLIN, 0});
        // With no clients poll waits without limit; otherwise it waits until the earliest
        // deadline, clamped at 0, so a deadline 5 ms past gives a timeout of 0.
        int timeout = -1;
        if (!held.empty()) {
            const auto first = std::min_element(held.begin(), held.end(), [](const Held &a, const Held &b) {
                return a.until < b.until;
            });
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(first->until - Clock::now());
            timeout = int(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
        }
        const int n = ::poll(fds.data(), fds.size(), timeout);
        if (n < 0 && errno == EINTR)
            continue;
        // A poll failure other than EINTR, or any event on the wake pipe including its hang-up,
        // ends the loop.
        if (n < 0 || fds[0].revents)
            break;
        // What the clients send is read and dropped; a client that has gone is let go.
        std::vector<Held> kept;
        for (size_t i = 0; i < held.size(); ++i) {
            bool gone = false;
            if (fds[i + 2].revents) {
                char buffer[512];
                // A read of 0 (the client closed) or an error marks the client gone; the bytes
                // read are discarded.
                gone = ::read(held[i].fd, buffer, sizeof buffer) <= 0;
            }
            // Only a client still connected at its deadline counts as one the guard had to close.
            if (!gone && Clock::now() >= held[i].until) {
                guardClosed_ = true;
                gone = true;
            }
            if (gone)
                drop(held[i]);
            else
                kept.push_back(held[i]);
        }
        held = std::move(kept);
        // A client accepted after pruning is polled from the next round on, with a deadline
        // guardMs from now.
        if (fds[1].revents & POLLIN) {
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0)
                held.push_back({client, Clock::now() + std::chrono::milliseconds(guardMs)});
        }
    }
    for (const Held &h : held)
        drop(h);
}

} // namespace wst
