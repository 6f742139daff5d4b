#pragma once
// What the program's network controls trust for https and how they look host names up. The
// program is linked with one of two answers: system_network.cpp (the installed program: the
// system's trusted certificates alone and the machine's resolver) or, in the test-only build
// trawlix_testbed, testbed/testbed_network.cpp (see there).

#include "suite/net/secure_channel.h"
#include "trawlix/platform/host_resolver.h"

#include <memory>
#include <string>

namespace trawlix {

struct ProgramNetwork {
    suite::TlsTrust trust;
    std::shared_ptr<HostResolver> resolver;
};

ProgramNetwork programNetwork(const std::string &dataDirectory);

} // namespace trawlix
