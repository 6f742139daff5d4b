// Prepares the demo's test database (see demo_database.h).
// Usage: demo_test_database <database file> <port> <report folder>
// A failure is written to standard error as its box, and the exit status is 1.
#include "examples/demo_database.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char **argv)
{
    char *end = nullptr;
    const long port = argc == 4 ? std::strtol(argv[2], &end, 10) : 0;
    if (argc != 4 || *end != '\0' || port < 1 || port > 65535) {
        std::fprintf(stderr, "usage: demo_test_database <database file> <port> <report folder>\n");
        return 2;
    }
    trawlix::UnattendedPrompter prompter;
    return examples::createDemoTestDatabase(prompter, argv[1], std::uint16_t(port), argv[3]) ? 0 : 1;
}
