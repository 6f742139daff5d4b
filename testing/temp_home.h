#pragma once
// A temporary home for one test: a fresh folder, with HOME and the XDG folders pointed into it
// for the test's lifetime, removed afterwards.

#include <filesystem>
#include <string>

namespace wst {

class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome &) = delete;
    TempHome &operator=(const TempHome &) = delete;

    const std::filesystem::path &path() const { return root_; }
    // A path inside the home (nothing is created).
    std::string file(const std::string &name) const { return (root_ / name).string(); }

private:
    std::filesystem::path root_;
    std::string savedHome_, savedData_, savedConfig_;
    bool hadHome_ = false, hadData_ = false, hadConfig_ = false;
};

} // namespace wst
