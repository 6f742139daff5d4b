/*
 * Builds the program's network from a default TLS trust and a SystemResolver, whatever data folder
 * is given.
 */
#include "trawlix/shell/program_network.h"

namespace trawlix {

ProgramNetwork programNetwork(const std::string &)
{
    return {suite::TlsTrust{}, std::make_shared<SystemResolver>()};
}

} // namespace trawlix
