#pragma once
// Displays for the display check's tests, each on this machine only: an X server on 127.0.0.1
// that completes a connection or refuses it (as a wrong cookie is refused), Wayland sockets that
// answer a round trip or accept and never answer, and a plugin folder in which Qt seems to have
// its Wayland plugin. (testing/silent_display.h is the X server that never answers.)

#include <string>
#include <thread>

namespace wst {

// An X server at a free display number on 127.0.0.1 that answers each connection's set-up at
// once: with success (an X connection is made) or with a refusal and its reason.
class FakeXServer {
public:
    enum class Answer { Accept, Refuse };
    explicit FakeXServer(Answer answer);
    ~FakeXServer();
    FakeXServer(const FakeXServer &) = delete;
    FakeXServer &operator=(const FakeXServer &) = delete;

    bool ok() const { return !display_.empty(); }
    const std::string &display() const { return display_; } // "127.0.0.1:N"
    static const char *refusal() { return "Invalid MIT-MAGIC-COOKIE-1 key"; }

private:
    void serve();

    Answer answer_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::string display_;
    std::thread thread_;
};

// A Wayland compositor's socket at `path`. Silent, it accepts connections (the kernel queues
// them) and never says a word, as a stopped compositor does. Answering, it replies to a sync
// request with the callback's done event, as every compositor does.
class FakeCompositor {
public:
    enum class Answer { Silent, Answering };
    FakeCompositor(const std::string &path, Answer answer);
    ~FakeCompositor();
    FakeCompositor(const FakeCompositor &) = delete;
    FakeCompositor &operator=(const FakeCompositor &) = delete;

    bool ok() const { return ok_; }

private:
    void serve();

    int listener_ = -1;
    int wake_[2] = {-1, -1};
    bool ok_ = false;
    std::thread thread_;
};

// A folder to give as QT_PLUGIN_PATH (its "platforms" holds a plugin whose metadata names
// "wayland" and "wayland-egl"), and that "platforms" folder, to give as
// QT_QPA_PLATFORM_PLUGIN_PATH.
std::string fakeWaylandPluginPath();
std::string fakeWaylandPlatformPluginPath();

} // namespace wst
