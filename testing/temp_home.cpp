/*
 * Creates a fresh temporary home with .local/share and .config, saves HOME, XDG_DATA_HOME and
 * XDG_CONFIG_HOME, and points each of them into it. The destructor restores each variable,
 * unsetting one that was absent, then deletes the folder.
 */
#include "testing/temp_home.h"

#include <cstdlib>
#include <stdexcept>

namespace wst {

namespace {

void save(const char *name, std::string &value, bool &had)
{
    const char *v = std::getenv(name);
    // Absence is recorded apart from the value, so an unset variable is told from one set to an
    // empty string.
    had = v != nullptr;
    if (had)
        value = v;
}

void restore(const char *name, const std::string &value, bool had)
{
    if (had)
        setenv(name, value.c_str(), 1);
    else
        unsetenv(name);
}

} // namespace

TempHome::TempHome()
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "wst-home-XXXXXX").string();
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("cannot make a temporary home");
    root_ = tmpl;
    std::filesystem::create_directories(root_ / ".local/share");
    std::filesystem::create_directories(root_ / ".config");
    // Saved before setenv overwrites them, or the originals would be lost.
    save("HOME", savedHome_, hadHome_);
    save("XDG_DATA_HOME", savedData_, hadData_);
    save("XDG_CONFIG_HOME", savedConfig_, hadConfig_);
    setenv("HOME", root_.c_str(), 1);
    setenv("XDG_DATA_HOME", (root_ / ".local/share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ / ".config").c_str(), 1);
}

TempHome::~TempHome()
{
    restore("HOME", savedHome_, hadHome_);
    restore("XDG_DATA_HOME", savedData_, hadData_);
    restore("XDG_CONFIG_HOME", savedConfig_, hadConfig_);
    std::error_code ec;
    // The error_code overload keeps a removal failure from throwing out of the destructor.
    std::filesystem::remove_all(root_, ec);
}

} // namespace wst
