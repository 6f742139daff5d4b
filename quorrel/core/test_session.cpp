#include "quorrel/core/test_session.h"

#include "quorrel/core/log_files.h"
#include "quorrel/core/recent_files.h"
#include "quorrel/core/temp_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace quorrel {

TestSession::TestSession(Profile &profile, Prompter &prompter, HostLookup &lookup, QObject *parent)
    : QObject(parent), profile_(profile), prompter_(prompter), log_(this), tester_(log_, lookup, prompter, this),
      temp_(std::make_unique<PrivateTempFolder>())
{
    tester_.setFilter(readFilter(profile_, prompter_));
    timeoutSeconds_ = readTimeout(profile_);
    tester_.setHostTimeoutMs(timeoutSeconds_ * 1000);
    connect(&log_, &ResultsLog::hasTextChanged, this, &TestSession::commandStateChanged);
    connect(&tester_, &LinkTester::runningChanged, this, [this](bool running) {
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
    QFile file(path);
    if (path.isEmpty() || QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly)) {
        prompter_.message(QStringLiteral("The chosen file does not exist"));
        return false;
    }
    file.close();
    profile_.writeString(QStringLiteral("FileSel"), QStringLiteral("Starter"), path);
    profile_.writeInt(QStringLiteral("FileSel"), QStringLiteral("Recurse"), recurse ? 1 : 0);
    profile_.writeInt(QStringLiteral("FileSel"), QStringLiteral("AllFiles"), allFiles ? 1 : 0);
    tester_.startTest(path, recurse, allFiles);
    return true;
}

void TestSession::clearWindow()
{
    log_.clear();
    tester_.clearTestFinished();
    emit commandStateChanged();
}

void TestSession::newDocument()
{
    log_.setText(std::string());
}

bool TestSession::openDocument(const QString &path)
{
    std::string bytes;
    if (!readWholeFile(path, bytes))
        return false;
    log_.setText(bytes);
    logFromFile_ = true;
    RecentFileList(profile_).add(path);
    return true;
}

bool TestSession::saveDocument(const QString &path)
{
    if (!writeWholeFile(path, log_.text()))
        return false;
    RecentFileList(profile_).add(path);
    return true;
}

bool TestSession::exportResults(const QString &path, int format)
{
    if (QFileInfo::exists(path) && QFile(path).open(QIODevice::ReadOnly) &&
        !prompter_.askYesNo(QStringLiteral("%1\nThis file already exists\n\nReplace existing file?").arg(path)))
        return false;
    profile_.writeString(QStringLiteral("XportSel"), QStringLiteral("Starter"), path);
    profile_.writeInt(QStringLiteral("XportSel"), QStringLiteral("Text"), format);
    const std::string bytes =
        format == 0 ? log_.text() : exportHtml(log_.text(), QDateTime::currentDateTime());
    if (!writeWholeFile(path, bytes)) {
        prompter_.message(QStringLiteral("file write error"));
        return false;
    }
    return true;
}

bool TestSession::retestFailed()
{
    if (!canRetest())
        return false;
    const QString page = tempFile(QStringLiteral("1"));
    if (tempFolder().isEmpty() || !writeWholeFile(page, retestPage(log_.text()))) {
        prompter_.message(QStringLiteral("file write error"));
        return false;
    }
    clearWindow();
    tester_.startTest(page, false, false);
    return true;
}

bool TestSession::confirmRepair()
{
    if (tester_.unknownCode() &&
        !prompter_.askYesNo(QStringLiteral("The testing found at least one URL\n"
                                           "with an UNKNOWN ERROR!\n"
                                           "(See the window text.)\n\n"
                                           "Are you sure you want to repair now?")))
        return false;
    if (logFromFile_) {
        QString text = QStringLiteral("The window holds a log opened from a file.\n"
                                      "Repair will change these pages:\n");
        for (const QString &page : pagesInLog(log_.text()))
            text += page + QLatin1Char('\n');
        text += QStringLiteral("\nAre you sure you want to repair now?");
        if (!prompter_.askYesNo(text))
            return false;
    }
    return true;
}

bool TestSession::repair(int type)
{
    profile_.writeInt(QStringLiteral("Repair"), QStringLiteral("Type"), type);
    PageRepair repair(prompter_);
    return repair.run(log_.text(), type == 1 ? RepairType::ReplaceUrl : RepairType::DisableLine);
}

void TestSession::applySettings(int timeoutSeconds, const std::string &filter)
{
    profile_.writeInt(QStringLiteral("Settings"), QStringLiteral("Timeout"), timeoutSeconds);
    profile_.writeString(QStringLiteral("Settings"), QStringLiteral("Filter"), QString::fromStdString(filter));
    timeoutSeconds_ = timeoutSeconds < 1 ? DefaultTimeoutSeconds
                                         : (timeoutSeconds > MaxTimeoutSeconds ? MaxTimeoutSeconds : timeoutSeconds);
    tester_.setHostTimeoutMs(timeoutSeconds_ * 1000);
    tester_.setFilter(filter);
}

} // namespace quorrel
