// The suite's library is where whole files are written.
void a() { int fd = ::open(p, O_WRONLY | O_CREAT | O_TRUNC, 0600); }
