// Trawlix start-up. The main window is not built yet; for now the program says what the suite
// can do so far.
#include "trawlix/database/test_database.h"
#include "trawlix/engine/http_request.h"

#include <cstdio>

int main(int, char **)
{
    std::printf("%s %s\n", trawlix::ProgramTitle, trawlix::ProgramVersion);
    std::puts("Built so far: the test database, the link-test engine and the progress window.\n"
              "The main window, the reports, Quorrel and Tidyrun are not built yet.");
    return 0;
}
