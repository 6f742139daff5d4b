/*
 * Runs the link test as a state machine driven by two timers. Each tick of the step timer calls
 * testStep, which ends the test, starts the next link, or loads the next file's links into three
 * parallel deques (url, anchor, charset) that are always popped together. Each link gets a fresh
 * LinkSocket, whose events lead to evaluateReply, or to failUrl on an error code or when the host
 * timer fires. While socket_ is set or requestPending_ holds, ticks only blink, so one link is in
 * hand at a time. An errors_ of -1 marks that no file has started yet.
 */
#include "quorrel/core/link_tester.h"

#include "quorrel/core/link_socket.h"
#include "quorrel/core/result_codes.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTimer>

namespace quorrel {

namespace {

const char *const Crlf = "\r\n";
// Only the first 512 bytes of a reply are kept, and the status line is read from them.
constexpr std::size_t ReplyLimit = 512;

// File paths go to the log in the platform's file-name encoding.
std::string pathBytes(const QString &path)
{
    const QByteArray bytes = QFile::encodeName(path);
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Latin-1 maps each host byte to one character, whatever its value.
QString hostText(const std::string &host)
{
    return QString::fromLatin1(host.data(), static_cast<qsizetype>(host.size()));
}

// The first line of the reply that holds anything, without its line end.
std::string firstLine(const std::string &reply)
{
    // Leading empty lines are skipped, so "\r\nHTTP/1.0 200 OK\r\n" gives "HTTP/1.0 200 OK".
    std::size_t start = reply.find_first_not_of("\r\n");
    if (start == std::string::npos)
        return {};
    std::size_t end = reply.find('\n', start);
    std::string line = reply.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Trailing CR and NUL bytes are stripped, so a padded line yields just its text.
    while (!line.empty() && (line.back() == '\r' || line.back() == '\0'))
        line.pop_back();
    return line;
}

// The status code of a reply line: the number after its first token. A line without one gives
// 0, which the table does not know.
unsigned statusCode(const std::string &line)
{
    // Skips blanks, the first token, then blanks, and reads the digits: "HTTP/1.0 404 Not Found"
    // gives 404.
    std::size_t i = 0;
    auto space = [&](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };
    while (i < line.size() && space(line[i]))
        ++i;
    while (i < line.size() && !space(line[i]))
        ++i;
    while (i < line.size() && space(line[i]))
        ++i;
    unsigned long long value = 0;
    bool any = false;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
        any = true;
        value = value * 10 + static_cast<unsigned>(line[i++] - '0');
        // A value past 32 bits gives 0 rather than wrapping around.
        if (value > 0xFFFFFFFFull)
            return 0;
    }
    return any ? static_cast<unsigned>(value) : 0;
}

} // namespace

std::string logTime(const QDateTime &moment)
{
    // The C locale keeps weekday and month names in English whatever the system's locale.
    return QLocale::c().toString(moment, QStringLiteral("dddd, MMMM d, yyyy HH:mm:ss")).toStdString();
}

LinkTester::LinkTester(ResultsLog &log, HostLookup &lookup, Prompter &prompter, QObject *parent)
    : QObject(parent), log_(log), lookup_(lookup), prompter_(prompter),
      clock_([] { return QDateTime::currentDateTime(); }), stepTimer_(new QTimer(this)),
      hostTimer_(new QTimer(this)), filter_(FilterTypeA)
{
    // A precise timer asks Qt for millisecond accuracy instead of the default coarse timer's.
    stepTimer_->setInterval(100);
    stepTimer_->setTimerType(Qt::PreciseTimer);
    connect(stepTimer_, &QTimer::timeout, this, [this] {
        // Counts every tick, including ones testStep returns from at once.
        ++stepsFired_;
        testStep();
    });
    // Restarted for each link in testUrl. When it fires, the link in hand fails with
    // HostTookTooLong, whether it is still looking up, connecting or waiting for a reply.
    hostTimer_->setSingleShot(true);
    connect(hostTimer_, &QTimer::timeout, this, [this] {
        stopHostTimer();
        failUrl(HostTookTooLong);
    });
}

LinkTester::~LinkTester()
{
    stopStepTimer();
    stopHostTimer();
    if (socket_) {
        socket_->close();
        delete socket_;
        socket_ = nullptr;
    }
}

void LinkTester::setDisplay(TestDisplay *display)
{
    // A null display falls back to the do-nothing one, so display_ is never null.
    display_ = display ? display : &nullDisplay_;
}

void LinkTester::setStepInterval(int ms)
{
    stepTimer_->setInterval(ms);
}

void LinkTester::setFinished(bool finished)
{
    // Emits only on a real change.
    if (testFinished_ == finished)
        return;
    testFinished_ = finished;
    emit testFinishedChanged(finished);
}

void LinkTester::clearTestFinished()
{
    setFinished(false);
}

void LinkTester::startTest(const QString &path, bool recurse, bool allFiles,
                           std::vector<suite::PageCharset> linkCharsets)
{
    // Refused while the step timer runs.
    if (stepTimerOn_)
        return;
    fileList_.clear();
    linkCharsets_.clear();
    if (!recurse && !allFiles) {
        fileList_.push_back(path);
        // Given charsets apply only to a single-file test. For a folder, the path only names the
        // folder, and each link uses its page's charset.
        linkCharsets_ = std::move(linkCharsets);
    } else {
        const QString folder = QFileInfo(path).absolutePath();
        QStringList files;
        if (recurse)
            addHtmlFilesRecursive(files, folder);
        else
            addHtmlFilesInDir(files, folder);
        fileList_.assign(files.cbegin(), files.cend());
    }
    filesAtStart_ = static_cast<int>(fileList_.size());
    display_->progressOpen(filesAtStart_);
    progressOpen_ = true;
    // With -1, no results line is written until a file has set errors_ to 0.
    errors_ = -1;
    setFinished(false);
    unknownCode_ = false;
    stepsFired_ = 0;
    log_.appendText("Start of test " + logTime(clock_()) + Crlf + Crlf);
    stepTimerOn_ = true;
    // The first step comes one interval later, not at once.
    stepTimer_->start();
    emit runningChanged(true);
}

void LinkTester::stopStepTimer()
{
    // Guarded so that runningChanged is emitted once per stop.
    if (!stepTimerOn_)
        return;
    stepTimer_->stop();
    stepTimerOn_ = false;
    emit runningChanged(false);
}

void LinkTester::stopHostTimer()
{
    hostTimer_->stop();
}

void LinkTester::testStep()
{
    // Keeps a tick that arrives while a step still runs from starting a second one.
    if (inStep_)
        return;
    inStep_ = true;
    // The count runs upward: at 10 the bar turns on and the count drops to -10; at 0 it turns off.
    // After the first round the bar is on for 10 ticks and off for 10.
    ++blink_;
    if (blink_ == 10) {
        display_->setActivity(true);
        blink_ = -10;
    } else if (blink_ == 0) {
        display_->setActivity(false);
    }

    // A link in hand holds the test. This includes a peer-closed link whose requestPending_ stays
    // set until the host timer fires.
    if (socket_ || requestPending_) {
        inStep_ = false;
        return;
    }
    if (fileList_.empty() && urlList_.empty()) {
        stopStepTimer();
        stopHostTimer();
        resetTest();
        // The last file's results line is written here, since no next file will write it.
        if (errors_ != -1)
            appendResultsLine();
        log_.appendText("End of test: " + logTime(clock_()) + Crlf + Crlf);
        display_->setConnectionStatus(QStringLiteral("Search Complete"));
        display_->setMethodStatus(QString());
        display_->beep();
    } else if (!urlList_.empty()) {
        testUrl();
    } else {
        if (errors_ != -1)
            appendResultsLine();
        currentFile_ = fileList_.front();
        display_->progressFile(currentFile_, filesAtStart_ - static_cast<int>(fileList_.size()) + 1,
                               filesAtStart_);
        // The file bar advances only from the second file on.
        if (errors_ != -1)
            display_->progressFileStep();
        errors_ = 0;
        std::vector<ExtractedLink> links = extractLinksFromFile(currentFile_);
        for (std::size_t i = 0; i < links.size(); ++i) {
            urlList_.push_back(std::move(links[i].url));
            anchorList_.push_back(std::move(links[i].anchor));
            // A given charset overrides the page's for the link at the same index. With 3 links
            // and 2 given charsets, links 0 and 1 use the given ones and link 2 uses its page's.
            charsetList_.push_back(i < linkCharsets_.size() ? linkCharsets_[i] : links[i].charset);
        }
        linksInFile_ = static_cast<int>(urlList_.size());
        log_.appendText("<Testing: " + pathBytes(currentFile_) + Crlf);
        fileList_.pop_front();
        // A file without links starts nothing, so its results line waits for the next tick.
        if (!urlList_.empty()) {
            display_->progressUrlRange(static_cast<int>(urlList_.size()));
            testUrl();
        }
    }
    inStep_ = false;
}

void LinkTester::appendResultsLine()
{
    log_.appendText(">Results for " + pathBytes(currentFile_) + ": URLs tested: " +
                    std::to_string(linksInFile_) + ". URL errors: " + std::to_string(errors_) + "." +
                    Crlf + Crlf);
}

void LinkTester::testUrl()
{
    const std::string &url = urlList_.front();
    // What a browser would request; the log keeps the link as the page writes it.
    requestUrl_ = requestUrl(url, charsetList_.front());
    target_ = linkTarget(requestUrl_);
    scheme_ = target_.scheme;
    display_->progressUrl(url, anchorList_.front(), linksInFile_ - static_cast<int>(urlList_.size()) + 1,
                          linksInFile_);
    // Started before the request, so it covers lookup, connect and reply together.
    hostTimer_->start(hostTimeoutMs_);
    const unsigned code = startRequest();
    if (code == 0)
        requestPending_ = true;
    else
        failUrl(code);
}

unsigned LinkTester::startRequest()
{
    // Each link gets a new socket, and any old one is released first.
    if (socket_)
        closeConnection();
    socket_ = new LinkSocket(lookup_, this);
    socket_->setTlsTrust(trust_);
    connect(socket_, &LinkSocket::connectDone, this, &LinkTester::onConnectDone);
    connect(socket_, &LinkSocket::readyRead, this, &LinkTester::onReadyRead);
    connect(socket_, &LinkSocket::closedByPeer, this, &LinkTester::onClosedByPeer);
    // A refusal after the handshake fails the link just as a failed connect does.
    connect(socket_, &LinkSocket::refusedAfterHandshake, this, &LinkTester::onConnectDone);
    reply_.clear();
    display_->setConnectionStatus(QStringLiteral("Connecting to %1").arg(hostText(target_.host)));
    display_->setMethodStatus(QString());
    const unsigned code = socket_->connectTo(target_.host, target_.port, target_.secure);
    if (code != 0)
        closeConnection();
    return code;
}

void LinkTester::onConnectDone(unsigned code)
{
    if (code != 0) {
        closeConnection();
        failUrl(code);
        return;
    }
    display_->setConnectionStatus(QStringLiteral("Connected to %1").arg(hostText(target_.host)));
    // Nothing is sent for ftp. The server's own first line finishes the link in evaluateReply,
    // which logs nothing for ftp.
    if (scheme_ != Scheme::Http) {
        display_->setMethodStatus(QString());
        return;
    }
    // For example, "GET /a HTTP/1.0\r\nHost: example.com:8080\r\n\r\n" is sent when the port is
    // 8080.
    socket_->send("GET " + target_.path + " HTTP/1.0" + Crlf + "Host: " + target_.hostHeader + Crlf + Crlf);
    display_->setMethodStatus(QStringLiteral("GET method sent to host"));
}

bool LinkTester::statusLineComplete() const
{
    // A full 512 bytes counts as complete even without a line end, so an endless first line still
    // gets evaluated.
    if (reply_.size() >= ReplyLimit)
        return true;
    const std::size_t start = reply_.find_first_not_of("\r\n");
    return start != std::string::npos && reply_.find('\n', start) != std::string::npos;
}

void LinkTester::onReadyRead()
{
    // Data arriving after the link has finished is ignored.
    if (!socket_ || !requestPending_)
        return;
    display_->setMethodStatus(QStringLiteral("Host Reply Received"));
    // Reads only the room left under ReplyLimit, so reply_ never passes 512 bytes.
    reply_ += socket_->receive(static_cast<qint64>(ReplyLimit - reply_.size()));
    if (statusLineComplete())
        evaluateReply();
}

void LinkTester::onClosedByPeer()
{
    if (!socket_)
        return;
    if (requestPending_ && reply_.size() < ReplyLimit)
        reply_ += socket_->receive(static_cast<qint64>(ReplyLimit - reply_.size()));
    // A non-empty first line, even without its line end, is enough to evaluate.
    if (requestPending_ && !firstLine(reply_).empty()) {
        evaluateReply();
        return;
    }
    // Nothing to read: the link stays pending, so the host timer reports it.
    closeConnection();
    display_->setConnectionStatus(QStringLiteral("Connection Closed by Host"));
}

void LinkTester::evaluateReply()
{
    // A second call for a finished link does nothing.
    if (!requestPending_)
        return;
    requestPending_ = false;
    stopHostTimer();
    const unsigned code = statusCode(firstLine(reply_));
    // Only http results pass the filter. A 200 the filter allows is logged too, without the
    // "Reason for Failure" prefix.
    if (scheme_ == Scheme::Http && filterAllows(filter_, code)) {
        appendLinkLine();
        log_.appendText(std::string("*") + (code == 200 ? "" : "Reason for Failure: ") + codeToText(code) + Crlf);
        // Counts every logged link, whatever its code.
        ++errors_;
    }
    // The three lists are popped together, so their fronts stay the same link.
    urlList_.pop_front();
    anchorList_.pop_front();
    charsetList_.pop_front();
    display_->progressUrlStep();
    if (socket_)
        closeConnection();
}

void LinkTester::appendLinkLine()
{
    log_.appendText("\"" + urlList_.front() + "\" >" + anchorList_.front() + "<" + Crlf);
}

void LinkTester::failUrl(unsigned code)
{
    // With no link in hand, only a message is shown.
    if (urlList_.empty()) {
        prompter_.message(QStringLiteral("empty URL list"));
    } else {
        if (filterAllows(filter_, code)) {
            appendLinkLine();
            log_.appendText("*Reason for Failure: " + codeToText(code) + Crlf);
            ++errors_;
        }
        urlList_.pop_front();
        anchorList_.pop_front();
        charsetList_.pop_front();
    }
    display_->progressUrlStep();
    if (socket_)
        closeConnection();
    stopHostTimer();
    // Cleared last, so the next tick may start the next link.
    requestPending_ = false;
}

std::string LinkTester::codeToText(unsigned code)
{
    // An unknown code sets unknownCode_ and sounds the exclamation beep, but codeText still
    // supplies its text.
    if (!isKnownCode(code)) {
        unknownCode_ = true;
        display_->exclamationBeep();
    }
    return codeText(code);
}

void LinkTester::stopTest()
{
    if (!stepTimerOn_)
        return;
    stopStepTimer();
    stopHostTimer();
    // No results line is written for the file in hand.
    resetTest();
    log_.appendText(std::string("Testing Stopped by User") + Crlf);
}

void LinkTester::closeConnection()
{
    if (!socket_)
        return;
    releaseSocket();
    display_->setConnectionStatus(QStringLiteral("No connection"));
}

// Closes the connection, if there is one, without a word to the display.
void LinkTester::releaseSocket()
{
    if (!socket_)
        return;
    // socket_ is cleared first, and disconnect(this) cuts every signal from the old socket to this
    // tester, so nothing from it reaches the next link.
    LinkSocket *s = socket_;
    socket_ = nullptr;
    s->disconnect(this);
    s->close();
    // This may run inside one of the socket's own signals: release it afterwards.
    s->deleteLater();
}

void LinkTester::resetTest()
{
    releaseSocket();
    fileList_.clear();
    urlList_.clear();
    anchorList_.clear();
    charsetList_.clear();
    // The progress dialog is closed at most once per test.
    if (progressOpen_) {
        display_->progressClose();
        progressOpen_ = false;
    }
    setFinished(true);
    display_->setActivity(false);
    requestPending_ = false;
    display_->setConnectionStatus(QStringLiteral("Connection Status"));
    display_->setMethodStatus(QStringLiteral("HTTP Method Status"));
}

} // namespace quorrel
