#pragma once
// The command-line options of the benchmark programs: `--name=N`, a whole number.

#include <cstdlib>
#include <cstring>

namespace wstbench {

// The value of `--name=N` among the arguments, or fallback when it is not given.
inline int option(int argc, char **argv, const char *name, int fallback)
{
    const std::size_t n = std::strlen(name);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], name, n) == 0 && argv[i][n] == '=')
            return std::atoi(argv[i] + n + 1);
    return fallback;
}

} // namespace wstbench
