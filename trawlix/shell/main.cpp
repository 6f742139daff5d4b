// Trawlix start-up. The main window is not built yet; for now the program says what the suite
// can do so far.
#include <cstdio>

int main(int, char **)
{
    std::puts("Trawlix Link Test 2.0 beta 4\n"
              "Built so far: the test database, the link-test engine and the progress window.\n"
              "The main window, the reports, Quorrel and Tidyrun are not built yet.");
    return 0;
}
