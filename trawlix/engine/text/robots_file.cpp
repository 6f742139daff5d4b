/*
 * Reads a robots exclusion file from the parse window and stores the Disallow paths that apply to
 * this robot as exclusions of the requested host. ParseRobotsFile lets ParseHTTPResponse take the
 * reply head, then feeds lower-cased lines from ReadRobotsLine to RuleCollector until an empty
 * line (the end of the file) or the end of the robot's own record. The collector keeps the rules
 * of records naming "*" and replaces them with those of a record naming RobotToken. A read failure
 * or a status other than 200 leaves no exclusions and still answers true; false comes only from
 * the sink refusing an insert.
 */
#include "trawlix/engine/text/robots_file.h"

#include "trawlix/common/byte_text.h"

#include <vector>

namespace trawlix {

namespace {

using namespace bytetext;

// Lines reach the collector lower-cased, so the keys are written in lower case.
constexpr std::string_view UserAgentKey = "user-agent:";
constexpr std::string_view DisallowKey = "disallow:";

// The blank-separated words of text.
std::vector<std::string_view> words(std::string_view text)
{
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ')
            ++i;
        const std::size_t begin = i;
        while (i < text.size() && text[i] != ' ')
            ++i;
        if (i > begin)
            out.push_back(text.substr(begin, i - begin));
    }
    return out;
}

// Collects the rules that apply to this robot, record by record.
class RuleCollector {
public:
    // Takes one lower-cased line; false once the own token's record has ended.
    bool take(std::string_view line)
    {
        line = trimBlanks(line);
        if (line.empty())
            return true;
        if (line.starts_with(UserAgentKey))
            return takeUserAgent(trimBlanks(line.substr(UserAgentKey.size())));
        // Any other line ends a run of User-agent lines, so the next User-agent line starts a new
        // record.
        afterUserAgent_ = false;
        // Any line of the own record counts as its rules, not only a Disallow line.
        if (ownRecord_)
            ownRulesSeen_ = true;
        if (line.starts_with(DisallowKey) && recordApplies_) {
            const std::string_view value = trimBlanks(line.substr(DisallowKey.size()));
            if (value.empty()) {
                // An empty Disallow is kept as an empty rule, which later allows everything.
                rules_.emplace_back();
            } else {
                for (std::string_view rule : words(value))
                    rules_.emplace_back(rule);
            }
        }
        return true;
    }

    const std::vector<std::string> &rules() const { return rules_; }

private:
    bool takeUserAgent(std::string_view value)
    {
        // In the own record, a further User-agent line before any rule continues it; one after its
        // rules ends the reading.
        if (ownRecord_)
            return !ownRulesSeen_; // a further name before its rules is skipped
        // Consecutive User-agent lines form one record; only the first resets recordApplies_.
        if (!afterUserAgent_)
            recordApplies_ = false; // a new record starts
        afterUserAgent_ = true;
        bool namesOwn = false;
        bool namesAll = false;
        for (std::string_view name : words(value)) {
            namesOwn = namesOwn || name == RobotToken;
            namesAll = namesAll || name == "*";
        }
        if (namesOwn) {
            // Rules gathered from earlier "*" records are dropped: a "*" record with /a and then
            // an own record with /b leave only /b. Reading stops at the end of the own record, so
            // later "*" records are never read.
            rules_.clear();
            ownRecord_ = true;
            recordApplies_ = true;
        } else if (namesAll) {
            recordApplies_ = true;
        }
        return true;
    }

    std::vector<std::string> rules_;
    bool recordApplies_ = false;
    bool afterUserAgent_ = false;
    bool ownRecord_ = false;
    bool ownRulesSeen_ = false;
};

} // namespace

bool ParseRobotsFile(ParseBuffer &buffer, const RobotsRequest &request, ExclusionSink &sink,
                     ParseProgress *progress)
{
    auto showBytes = [&](const std::string &text) {
        if (progress)
            progress->showBytesCount(text);
    };

    HttpReply reply;
    // Without a reply head or with a status other than 200 there are no exclusions.
    if (!ParseHTTPResponse(buffer, "GET", reply, progress) || reply.statusCode != "200") {
        showBytes("");
        buffer.CloseParseFile();
        return true;
    }
    // A reply with no body gives no rules either.
    if (buffer.atEnd()) {
        showBytes("");
        buffer.CloseParseFile();
        return true;
    }

    RuleCollector collector;
    std::string line;
    for (;;) {
        if (!buffer.ReadRobotsLine(line)) {
            showBytes("");
            return true; // the read-error box has been shown: no exclusions
        }
        // Shows how many bytes of the source are still unread as progress.
        showBytes(std::to_string(buffer.UnreadBytes()));
        if (line.empty() || !collector.take(lower(line)))
            break;
    }
    buffer.CloseParseFile();
    showBytes("");

    const std::vector<std::string> &rules = collector.rules();
    for (const std::string &rule : rules) {
        if (rule.empty())
            return true; // an empty Disallow allows everything
    }
    // The port is always written after a colon, default ports included.
    const std::string serviceHost = request.service + request.hostIP + ":" + request.port;
    for (const std::string &rule : rules) {
        // The first refused insert ends the loop; exclusions inserted before it stay.
        if (!sink.InsertIntoExclusion(RobotExclusion{serviceHost, rule, true}))
            return false;
    }
    return true;
}

} // namespace trawlix
