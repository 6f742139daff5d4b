/*
 * Installs a do-nothing SIGXFSZ handler, no signals masked and no flags set; the previous action
 * is discarded.
 */
#include "suite/process_setup.h"

#include <signal.h>

namespace suite {

void setUpProcess()
{
    struct sigaction onFileSizeLimit = {};
    onFileSizeLimit.sa_handler = [](int) {};
    sigemptyset(&onFileSizeLimit.sa_mask);
    sigaction(SIGXFSZ, &onFileSizeLimit, nullptr);
}

} // namespace suite
