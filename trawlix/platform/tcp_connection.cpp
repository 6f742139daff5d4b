// The interface's signals are generated from tcp_connection.h; nothing else lives here.
#include "trawlix/platform/tcp_connection.h"
