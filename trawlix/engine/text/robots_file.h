#pragma once
// Turns the rules of a robots.txt reply for this program's robot token, or else for "*", into
// exclusions handed to a sink.

#include "trawlix/engine/text/http_reply.h"
#include "trawlix/engine/text/parse_buffer.h"

#include <string>
#include <string_view>

namespace trawlix {

// The program's own robot token, matched against the names of "User-agent:" lines.
inline constexpr std::string_view RobotToken = "trawlix";

// One exclusion made from a robots.txt rule.
struct RobotExclusion {
    std::string ServiceHost;  // service, address, ":" and port of the server
    std::string ExclusionURL; // the excluded path prefix, lower-cased
    bool FromRobot = true;

    bool operator==(const RobotExclusion &) const = default;
};

// Where the exclusions go (the exclusion table and the in-memory list).
class ExclusionSink {
public:
    virtual ~ExclusionSink() = default;
    // Stores one exclusion; false when storing failed (the failure has been reported).
    virtual bool InsertIntoExclusion(const RobotExclusion &entry) = 0;
};

// The request the robots.txt reply answers: ReqService, ReqHostIP and ReqPort.
struct RobotsRequest {
    std::string service;
    std::string hostIP;
    std::string port;
};

// Parses the robots.txt reply in the parse file (a GET) and stores its exclusions. A read error,
// a status other than "200", an empty body or an empty Disallow make no exclusion at all. The
// window is closed at the end. Answers false only when the sink failed to store one; the run
// then aborts.
bool ParseRobotsFile(ParseBuffer &buffer, const RobotsRequest &request, ExclusionSink &sink,
                     ParseProgress *progress = nullptr);

} // namespace trawlix
