#pragma once
// What every program of the suite does first in main(), before anything else runs.

namespace suite {

// SIGXFSZ is caught by an empty handler, so a write past the file-size limit (ulimit -f,
// prlimit --fsize) fails with EFBIG and the program says so, instead of the signal killing it
// without a word. Caught, not ignored: a caught signal goes back to its default in the programs
// this one starts (a browser, an editor), an ignored one would carry over into them.
void setUpProcess();

} // namespace suite
