// An append log, listed in the check as no whole-file write.
void a() { FILE *f = std::fopen(path, "ab"); }
