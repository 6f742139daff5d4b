/*
 * Fakes the server side of an X11 display and of a Wayland compositor, far enough for a client's
 * first exchange. An answering fake runs serve() on its own thread. That thread takes one client
 * at a time, answers its first message once and closes it. Each wait polls the listener or client
 * together with the read end of a wake pipe. The destructor writes to that pipe and joins before
 * closing descriptors, so serve() never polls a closed one. A compositor that does not answer only
 * listens, so clients connect into its backlog and get no reply.
 */
#include "testing/fake_displays.h"
#include "testing/silent_display.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace wst {

namespace {

void writeAll(int fd, const std::vector<uint8_t> &bytes)
{
    // Retries EINTR. MSG_NOSIGNAL makes a closed peer return EPIPE instead of raising SIGPIPE, and
    // any error or a 0 return gives up silently.
    size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        at += size_t(n);
    }
}

// Little-endian: 0x1234 goes out as 0x34 then 0x12, and put32 writes its low half first.
void put16(std::vector<uint8_t> &bytes, uint16_t value)
{
    bytes.push_back(uint8_t(value));
    bytes.push_back(uint8_t(value >> 8));
}

void put32(std::vector<uint8_t> &bytes, uint32_t value)
{
    put16(bytes, uint16_t(value));
    put16(bytes, uint16_t(value >> 16));
}

// The server's answer to a connection set-up, little-endian as the client asks ('l').
std::vector<uint8_t> setUpAnswer(FakeXServer::Answer answer)
{
    std::vector<uint8_t> bytes;
    if (answer == FakeXServer::Answer::Refuse) {
        const std::string reason = FakeXServer::refusal();
        // The reason is zero-padded to a multiple of four: 13 bytes become 16, the length field
        // holds 4, and the answer is 8 + 16 bytes.
        const size_t padded = (reason.size() + 3) / 4 * 4;
        bytes = {0, uint8_t(reason.size())}; // failed, length of the reason
        put16(bytes, 11);
        put16(bytes, 0);
        put16(bytes, uint16_t(padded / 4));
        bytes.insert(bytes.end(), reason.begin(), reason.end());
        bytes.resize(8 + padded, 0);
        return bytes;
    }
    bytes = {1, 0}; // success
    put16(bytes, 11);
    put16(bytes, 0);
    put16(bytes, 8);          // 32 bytes follow: no vendor, no screens, no formats
    put32(bytes, 1);          // release
    put32(bytes, 0x00200000); // resource id base
    put32(bytes, 0x001fffff); // resource id mask
    put32(bytes, 0);          // motion buffer size
    put16(bytes, 0);          // vendor length
    put16(bytes, 0xffff);     // maximum request length
    bytes.insert(bytes.end(), {0, 0, 0, 0, 32, 32, 8, 255, 0, 0, 0, 0});
    return bytes;
}

// Waits for `fd` or the wake pipe; false when woken (or on an error).
bool waitFor(int fd, int wake)
{
    for (;;) {
        pollfd fds[2] = {{wake, POLLIN, 0}, {fd, POLLIN, 0}};
        const int n = ::poll(fds, 2, -1);
        if (n < 0 && errno == EINTR)
            continue;
        // Any event on the wake pipe returns false even when fd is ready too, so a stop wins. A
        // poll error other than EINTR also stops.
        return n > 0 && !fds[0].revents;
    }
}

void wakeAndJoin(std::thread &thread, int wake)
{
    if (!thread.joinable())
        return;
    // One byte is enough: the pipe is never drained, so it stays readable and every later waitFor
    // in serve() returns false.
    const char stop = 0;
    while (::write(wake, &stop, 1) < 0 && errno == EINTR) {
    }
    thread.join();
}

} // namespace

FakeXServer::FakeXServer(Answer answer) : answer_(answer)
{
    listener_ = listenAsXDisplay(240, 440, display_);
    // On failure display_ is cleared and no thread starts, so wakeAndJoin skips the join.
    if (listener_ < 0 || ::pipe2(wake_, O_CLOEXEC) != 0) {
        display_.clear();
        return;
    }
    thread_ = std::thread([this] { serve(); });
}

FakeXServer::~FakeXServer()
{
    wakeAndJoin(thread_, wake_[1]);
    for (const int fd : {listener_, wake_[0], wake_[1]})
        if (fd >= 0)
            ::close(fd);
}

void FakeXServer::serve()
{
    while (waitFor(listener_, wake_[0])) {
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        // The client's set-up request (byte order, version, its authorisation) comes first.
        if (waitFor(client, wake_[0])) {
            // A single read of up to 1024 bytes stands for the set-up request. Its content is not
            // checked, and any byte read brings the answer.
            char request[1024];
            if (::read(client, request, sizeof request) > 0)
                writeAll(client, setUpAnswer(answer_));
        }
        ::shutdown(client, SHUT_WR);
        ::close(client);
    }
}

FakeCompositor::FakeCompositor(const std::string &path, Answer answer)
{
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (listener_ < 0 || path.size() >= sizeof address.sun_path)
        return;
    // The path is copied with its terminating zero, which the size check above leaves room for.
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ok_ = ::bind(listener_, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0 &&
          ::listen(listener_, 16) == 0;
    // A compositor that is not Answering still binds and listens, so connecting succeeds but
    // nothing reads.
    if (ok_ && answer == Answer::Answering) {
        ok_ = ::pipe2(wake_, O_CLOEXEC) == 0;
        if (ok_)
            thread_ = std::thread([this] { serve(); });
    }
}

FakeCompositor::~FakeCompositor()
{
    wakeAndJoin(thread_, wake_[1]);
    for (const int fd : {listener_, wake_[0], wake_[1]})
        if (fd >= 0)
            ::close(fd);
}

void FakeCompositor::serve()
{
    while (waitFor(listener_, wake_[0])) {
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        // wl_display.sync(new id): the answer is wl_callback.done(serial) on that new object,
        // then wl_display.delete_id of it.
        uint32_t request[3] = {};
        size_t got = 0;
        // Reads until the 12 bytes of one message are in, the client hangs up or errs, or the wake
        // pipe fires.
        while (got < sizeof request && waitFor(client, wake_[0])) {
            const ssize_t n = ::read(client, reinterpret_cast<char *>(request) + got, sizeof request - got);
            if (n <= 0)
                break;
            got += size_t(n);
        }
        // Only that exact message is answered: object 1, a header word packing size 12 above
        // opcode 0 as the Wayland wire format does, and the new id as the third word.
        if (got == sizeof request && request[0] == 1 && request[1] == ((12u << 16) | 0u)) {
            std::vector<uint8_t> events;
            // Two 12-byte events follow. The first comes from the new id with opcode 0 and serial
            // 1. The second comes from object 1 with opcode 1 and carries the new id.
            put32(events, request[2]);
            put32(events, (12u << 16) | 0u);
            put32(events, 1); // serial
            put32(events, 1);
            put32(events, (12u << 16) | 1u);
            put32(events, request[2]);
            writeAll(client, events);
        }
        ::shutdown(client, SHUT_WR);
        ::close(client);
    }
}

std::string fakeWaylandPluginPath()
{
    return WST_FAKE_PLUGINS;
}

std::string fakeWaylandPlatformPluginPath()
{
    return std::string(WST_FAKE_PLUGINS) + "/platforms";
}

} // namespace wst
