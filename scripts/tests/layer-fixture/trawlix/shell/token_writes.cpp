// Planted raw whole-file writes, read as tokens: lines 2 to 25 that name a write are reported.
void a() { std::basic_ofstream<char> out("x"); }
void b() { std::fstream f("x", std::ios::in | std::ios::out); }
void c() { std::fstream f("x"); }
void d() { FILE *f = fopen64(p, "w"); }
void e() { FILE *f = fdopen(fd, "a+"); }
void f() { int fd = creat(p, 0644); }
void g() { int fd = ::open(p, O_WRONLY | O_CREAT |
                           O_TRUNC, 0644); }
void h() { QFile file(p); file.open(QIODevice::WriteOnly); }
void i() { QImage image(1, 1, QImage::Format_RGB32); image.save(QStringLiteral("x.png")); }
void j() { QPdfWriter writer(path); }
void k() { auto w = std::make_unique<QPdfWriter>(QStringLiteral("x.pdf")); }
void l() { QFile::copy(from, to); }
void m() { std::filesystem::copy_file(from, to); }
void n() { QSettings settings(path, QSettings::IniFormat); }
namespace fs = std::filesystem;
void o() { fs::copy(from, to); }
void p() { FILE *f = std::fopen(p, mode); }
void q() { QFile file(p); file.open(QIODevice::ReadWrite |
                                    QIODevice::Truncate); }
void r() { QFile out(p);
           out.open(QFile::Append); }
void s() { FILE *f = freopen(p,
                             "w", stdout); }
// Not raw whole-file writes: reading, devices, an exclusive create, words in comments and strings.
void t() { std::fstream f("x", std::ios::in); std::ifstream g("y"); QFile r(p); r.open(QIODevice::ReadOnly); }
void u(QIODevice &device) { image.save(&device, "PNG"); QPdfWriter writer(&device); }
void v() { int fd = ::open(p, O_WRONLY | O_CREAT | O_EXCL, 0600); FILE *f = fdopen(fd, "r"); }
void w() { const char *text = "QSettings, std::ofstream and fopen(p, \"w\") in a string"; }
/* QSaveFile, creat(p) and
   O_CREAT | O_TRUNC in a comment */
void x() { const char *raw = R"(fopen(p, "w"); QSettings s;)"; buffer.open(QIODevice::WriteOnly); }
