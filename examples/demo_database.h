#pragma once
// The test database of the demo: a new test of the sample site served on 127.0.0.1.

#include "trawlix/platform/prompter.h"

#include <cstdint>
#include <string>

namespace examples {

// Creates the test database at databasePath (which must not exist yet) with the configuration
// defaults and:
// - one starting URL, http://127.0.0.1:<port>/;
// - every request sent through the demo's server at 127.0.0.1:<port> as the proxy, which also
//   resolves host names, so that the test never looks up a host name;
// - HTML reports on, written to reportDirectory (made absolute).
// Answers false when the database cannot be made; the box has gone through prompter.
bool createDemoTestDatabase(trawlix::Prompter &prompter, const std::string &databasePath,
                            std::uint16_t port, const std::string &reportDirectory);

} // namespace examples
