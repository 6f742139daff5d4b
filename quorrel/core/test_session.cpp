/*
 * Ties a profile, a prompter, the results log, a link tester and a private temporary folder into
 * the program's commands. Each command reads or writes the log, stores its choices in the profile,
 * and emits commandStateChanged when command availability may change. A re-test writes a page into
 * the temporary folder, builds a RetestOrigin chained to the previous one, clears the window and
 * tests that page. Repair goes through repairLog, which maps re-test results back to the user's
 * pages and refuses when a page still lies in a private folder. clearWindow, newDocument and
 * openDocument reset retestOrigin_, so no later log is traced through an origin it did not come
 * from.
 */
#include "quorrel/core/test_session.h"

#include "quorrel/core/log_files.h"
#include "quorrel/core/recent_files.h"
#include "quorrel/core/temp_folder.h"
#include "suite/durable_write.h"
#include "suite/regular_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace quorrel {

namespace {

// Whether path names a file of a program's private folder: this session's own, one of the same
// name that another run of the program made beside it, or a re-test page of a program that has
// ended (its folder "quorrel-XXXXXX" is gone, wherever it was).
bool inPrivateFolder(const QString &path, const QString &ownFolder)
{
    static const QRegularExpression privateName(QStringLiteral("^quorrel-[A-Za-z0-9]{6}$"));
    const QFileInfo file(path);
    // canonicalFilePath is empty when the folder no longer exists. Such a path is then judged by
    // names alone: an "urltmp~" file in a folder named like a private one.
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    if (folder.isEmpty())
        return file.fileName().startsWith(QLatin1String("urltmp~")) &&
               privateName.match(QFileInfo(file.absolutePath()).fileName()).hasMatch();
    // Both sides are canonical, so a path reached through a symlink still matches the session's
    // own folder.
    if (!ownFolder.isEmpty() && folder == QFileInfo(ownFolder).canonicalFilePath())
        return true;
    const QFileInfo info(folder);
    // Another run's folder counts only when it sits directly in the system temporary folder.
    return privateName.match(info.fileName()).hasMatch() &&
           QFileInfo(info.absolutePath()).canonicalFilePath() == QFileInfo(QDir::tempPath()).canonicalFilePath();
}

const char *const RetestNotRepaired = "The window lists the results of a re-test, not of your pages.\n"
                                      "Nothing was repaired.";
const char *const RetestStopped = "The re-test was stopped before its end: the window lists no finished re-test.\n"
                                  "Nothing was repaired.";
const char *const RetestUntraced = "The links of this re-test came from a test that was stopped: none of them can be "
                                   "traced to your pages.\nNothing was repaired.";

} // namespace

TestSession::TestSession(Profile &profile, Prompter &prompter, HostLookup &lookup, QObject *parent)
    : QObject(parent), profile_(profile), prompter_(prompter), log_(this), tester_(log_, lookup, prompter, this),
      temp_(std::make_unique<PrivateTempFolder>())
{
    // The filter and timeout are read once here; applySettings updates both later.
    tester_.setFilter(readFilter(profile_, prompter_));
    timeoutSeconds_ = readTimeout(profile_);
    tester_.setHostTimeoutMs(timeoutSeconds_ * 1000);
    connect(&log_, &ResultsLog::hasTextChanged, this, &TestSession::commandStateChanged);
    connect(&tester_, &LinkTester::runningChanged, this, [this](bool running) {
        // Starting a test means the window no longer shows a log opened from a file, so
        // confirmRepair stops listing pages for confirmation.
        if (running)
            logFromFile_ = false;
        emit commandStateChanged();
    });
    connect(&tester_, &LinkTester::testFinishedChanged, this, &TestSession::commandStateChanged);
}

TestSession::~TestSession() = default;

QString TestSession::tempFolder() const
{
    return temp_->isValid() ? temp_->path() : QString();
}

QString TestSession::tempFile(const QString &suffix) const
{
    return tempFolder() + QStringLiteral("/urltmp~") + suffix;
}

bool TestSession::selectFiles(const QString &path, bool recurse, bool allFiles)
{
    // Only a regular file is a starting page: a FIFO or a device is refused without waiting on it.
    if (!suite::notReadableFile(path).isEmpty()) {
        prompter_.message(QStringLiteral("The chosen file does not exist"));
        return false;
    }
    // The choices are stored before the test starts, so they persist even if the test is stopped.
    profile_.writeEntries(QStringLiteral("FileSel"), {{QStringLiteral("Starter"), path},
                                                      {QStringLiteral("Recurse"), QString::number(recurse ? 1 : 0)},
                                                      {QStringLiteral("AllFiles"), QString::number(allFiles ? 1 : 0)}});
    tester_.startTest(path, recurse, allFiles);
    return true;
}

void TestSession::clearWindow()
{
    // Dropping the origin keeps later tracing from treating these results as a re-test.
    retestOrigin_ = RetestOrigin();
    log_.clear();
    tester_.clearTestFinished();
    emit commandStateChanged();
}

void TestSession::newDocument()
{
    retestOrigin_ = RetestOrigin();
    log_.setText(std::string());
}

bool TestSession::openDocument(const QString &path)
{
    std::string bytes;
    if (!suite::readWholeFile(path, bytes))
        return false;
    retestOrigin_ = RetestOrigin();
    log_.setText(bytes);
    // Marks the log as opened from a file, so Repair lists the pages it will change and asks
    // before going on.
    logFromFile_ = true;
    RecentFileList(profile_).add(path);
    return true;
}

suite::FileWrite TestSession::saveDocument(const QString &path)
{
    suite::FileWrite written = suite::writeFileDurably(suite::nativePath(path), log_.text());
    if (written)
        RecentFileList(profile_).add(path);
    return written;
}

bool TestSession::exportResults(const QString &path, int format)
{
    // Looked at without waiting on it: what is no regular file is refused by the write below.
    if (QFileInfo::exists(path) && suite::notReadableFile(path).isEmpty() &&
        !prompter_.askYesNo(QStringLiteral("%1\nThis file already exists\n\nReplace existing file?").arg(path)))
        return false;
    profile_.writeEntries(QStringLiteral("XportSel"),
                          {{QStringLiteral("Starter"), path}, {QStringLiteral("Text"), QString::number(format)}});
    // Format 0 writes the raw log bytes. Any other format exports HTML, with each link written in
    // the charset its test used.
    const std::string bytes =
        format == 0 ? log_.text()
                    : exportHtml(log_.text(), QDateTime::currentDateTime(), retestOrigin_.linkCharsets(log_.text()));
    if (const suite::FileWrite written = suite::writeFileDurably(suite::nativePath(path), bytes); !written) {
        prompter_.message(fileWriteError(path, written.reason));
        return false;
    }
    return true;
}

bool TestSession::retestFailed()
{
    if (!canRetest())
        return false;
    if (tempFolder().isEmpty()) {
        prompter_.message(fileWriteError({}, QStringLiteral("There is no temporary folder")));
        return false;
    }
    // The results stay in the window until the page that re-tests them is whole on the disk.
    const QString page = tempFile(QStringLiteral("1"));
    const std::string text = retestPage(log_.text());
    // The page is written before clearWindow, so a failed write leaves the results in the window.
    if (const suite::FileWrite written = suite::writeFileDurably(suite::nativePath(page), text); !written) {
        prompter_.message(fileWriteError(page, written.reason));
        return false;
    }
    // The origin is built from the exact bytes written, with the current origin as earlier. It
    // must come before clearWindow, which resets retestOrigin_.
    RetestOrigin origin(text, page, retestOrigin_, retestTests_);
    clearWindow();
    retestOrigin_ = std::move(origin);
    // The charsets make each link be requested in its source page's charset.
    tester_.startTest(page, false, false, retestOrigin_.charsets());
    return true;
}

std::string TestSession::repairLog(QString &refusal) const
{
    refusal.clear();
    std::string log = log_.text();
    const QString own = tempFolder();
    const RetestOrigin::Tracing tracing = retestOrigin_.tracing(log);
    // This applies only when the log has tests of the current re-test's page; otherwise the log is
    // used as it stands.
    if (tracing.listed) {
        // A stopped re-test has no results to repair; one whose every link came from a stopped
        // test has none that lead back to a page. Neither is "all repaired".
        if (!tracing.finished) {
            refusal = QString::fromLatin1(RetestStopped);
            return {};
        }
        // Refusal needs every link untraced: 3 untraced of 3 refuses, while 2 of 3 passes and
        // sourceLog drops the two. A finished re-test with no links passes.
        if (tracing.links > 0 && tracing.untraced == tracing.links) {
            refusal = QString::fromLatin1(RetestUntraced);
            return {};
        }
        log = retestOrigin_.sourceLog(log);
    }
    // Checked after mapping: any page still in a private folder refuses the whole repair, as for a
    // log of an older re-test opened from a file.
    for (const QString &page : pagesInLog(log)) {
        if (inPrivateFolder(page, own)) {
            refusal = QString::fromLatin1(RetestNotRepaired);
            return {};
        }
    }
    return log;
}

bool TestSession::confirmRepair()
{
    QString refusal;
    const std::string log = repairLog(refusal);
    if (!refusal.isEmpty()) {
        prompter_.message(refusal);
        return false;
    }
    if (tester_.unknownCode() &&
        !prompter_.askYesNo(QStringLiteral("The testing found at least one URL\n"
                                           "with an UNKNOWN ERROR!\n"
                                           "(See the window text.)\n\n"
                                           "Are you sure you want to repair now?")))
        return false;
    if (logFromFile_) {
        QString text = QStringLiteral("The window holds a log opened from a file.\n"
                                      "Repair will change these pages:\n");
        for (const QString &page : pagesInLog(log))
            text += page + QLatin1Char('\n');
        text += QStringLiteral("\nAre you sure you want to repair now?");
        if (!prompter_.askYesNo(text))
            return false;
    }
    return true;
}

bool TestSession::repair(int type)
{
    // The chosen type is stored even when the repair is then refused.
    profile_.writeInt(QStringLiteral("Repair"), QStringLiteral("Type"), type);
    QString refusal;
    const std::string log = repairLog(refusal);
    if (!refusal.isEmpty()) {
        prompter_.message(refusal);
        return false;
    }
    PageRepair repair(prompter_);
    // Type 1 replaces the URL; any other value disables the line.
    return repair.run(log, type == 1 ? RepairType::ReplaceUrl : RepairType::DisableLine);
}

void TestSession::applySettings(int timeoutSeconds, const std::string &filter)
{
    // The raw value is stored; only the value put to use is clamped.
    profile_.writeEntries(QStringLiteral("Settings"), {{QStringLiteral("Timeout"), QString::number(timeoutSeconds)},
                                                       {QStringLiteral("Filter"), QString::fromStdString(filter)}});
    // For example, 0 becomes DefaultTimeoutSeconds, and anything above MaxTimeoutSeconds becomes
    // that maximum.
    timeoutSeconds_ = timeoutSeconds < 1 ? DefaultTimeoutSeconds
                                         : (timeoutSeconds > MaxTimeoutSeconds ? MaxTimeoutSeconds : timeoutSeconds);
    tester_.setHostTimeoutMs(timeoutSeconds_ * 1000);
    tester_.setFilter(filter);
}

} // namespace quorrel
