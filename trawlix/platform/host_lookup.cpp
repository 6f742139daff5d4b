// The interface's signals are generated from host_lookup.h; nothing else lives here.
#include "trawlix/platform/host_lookup.h"
