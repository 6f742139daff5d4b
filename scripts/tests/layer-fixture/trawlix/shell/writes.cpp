// Planted raw whole-file writes: lines 2 to 9 must each be reported.
#include <QSaveFile>
void a() { std::ofstream out("x"); }
void b() { FILE *f = std::fopen("x", "wb"); }
void c() { FILE *f = fopen(p, "a"); }
void d() { FILE *f = fopen(p, "r+"); }
void e() { int fd = ::open(p, O_WRONLY | O_CREAT | O_TRUNC, 0644); }
void f() { int fd = open(p, O_TRUNC | O_CREAT | O_RDWR); }
using std::ofstream;
// Not raw whole-file writes: reading, an exclusive create, words in comments.
void g() { FILE *f = fopen(p, "rb"); std::ifstream in("x"); }
void h() { int fd = open(p, O_WRONLY | O_CREAT | O_EXCL, 0600); }
// QSaveFile's commit, std::ofstream and fopen(p, "w") are named in this comment only.
void i() { int fd = open(p, O_RDONLY); } // O_CREAT and O_TRUNC in a comment
