// The process set-up every program runs first: SIGXFSZ caught, so a write past the file-size
// limit fails with EFBIG and the process lives on; the programs it starts get the default back.

#include "suite/process_setup.h"

#include "testing/temp_home.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

namespace {

// Puts the signal's disposition and the file-size limit back after the test.
class ProcessSetUpTest : public testing::Test {
protected:
    ProcessSetUpTest()
    {
        ::sigaction(SIGXFSZ, nullptr, &savedAction_);
        ::getrlimit(RLIMIT_FSIZE, &savedLimit_);
        ::signal(SIGXFSZ, SIG_DFL);
    }
    ~ProcessSetUpTest() override
    {
        ::setrlimit(RLIMIT_FSIZE, &savedLimit_);
        ::sigaction(SIGXFSZ, &savedAction_, nullptr);
    }

private:
    struct sigaction savedAction_ = {};
    rlimit savedLimit_ = {};
};

TEST_F(ProcessSetUpTest, AWritePastTheLimitFailsWithEfbigAndTheProcessLivesOn)
{
    suite::setUpProcess();
    struct sigaction now = {};
    ASSERT_EQ(::sigaction(SIGXFSZ, nullptr, &now), 0);
    EXPECT_NE(now.sa_handler, SIG_IGN) << "ignored: the programs started would inherit that";
    EXPECT_NE(now.sa_handler, SIG_DFL) << "the default ends the process";

    wst::TempHome home;
    const int fd = ::open(home.file("big").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    rlimit limit = {};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    const std::vector<char> block(8192, 'x');
    EXPECT_EQ(::write(fd, block.data(), 4096), 4096);
    errno = 0;
    EXPECT_EQ(::write(fd, block.data(), block.size()), -1);
    EXPECT_EQ(errno, EFBIG);
    ::close(fd);
}

// A program started after the set-up (a browser, an editor, as QProcess starts them) has the
// signal at its default, neither ignored nor caught: its own writes past a limit end it as usual.
TEST_F(ProcessSetUpTest, ProgramsStartedAfterwardsGetTheDefaultBack)
{
    suite::setUpProcess();
    QProcess child;
    child.start(QStringLiteral("/bin/cat"), {QStringLiteral("/proc/self/status")});
    ASSERT_TRUE(child.waitForFinished(30000));
    const std::string status = child.readAllStandardOutput().toStdString();
    const unsigned long long bit = 1ull << (SIGXFSZ - 1);
    for (const char *mask : {"SigIgn:", "SigCgt:"}) {
        const size_t at = status.find(mask);
        ASSERT_NE(at, std::string::npos) << status;
        const unsigned long long value = std::stoull(status.substr(at + std::string(mask).size()), nullptr, 16);
        EXPECT_EQ(value & bit, 0u) << mask << " of the started program";
    }
}

} // namespace
