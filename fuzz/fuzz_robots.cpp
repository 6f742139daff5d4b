// Fuzzes the robots.txt reader on a reply built from the input. The first byte chooses how often
// the body is repeated and whether a status line is put in front.

#include "trawlix/engine/text/robots_file.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

class CountingBox : public trawlix::ParseErrorBox {
public:
    void showReadError(const std::string &) override { ++count; }
    int count = 0;
};

// Keeps every entry and returns false for the failAt-th one. With failAt 0, the count after
// push_back is never 0, so no insertion fails.
class RecordingSink : public trawlix::ExclusionSink {
public:
    bool InsertIntoExclusion(const trawlix::RobotExclusion &entry) override
    {
        entries.push_back(entry);
        return entries.size() != failAt;
    }
    std::vector<trawlix::RobotExclusion> entries;
    std::size_t failAt = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t control = data[0];
    const std::string piece(reinterpret_cast<const char *>(data + 1), size - 1);
    // Control bit 0x01 puts a status line and headers in front of the body.
    std::string bytes = (control & 1) ? "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n" : "";
    const int repeats = 1 + (control >> 4);
    for (int i = 0; i < repeats; ++i)
        bytes += piece;

    trawlix::MemoryParseSource source(bytes);
    CountingBox box;
    trawlix::ParseBuffer buffer(source, box);
    RecordingSink sink;
    // Bit 0x02 makes the third insertion fail.
    sink.failAt = (control & 2) ? 3 : 0;
    const trawlix::RobotsRequest request{"http://", "10.0.0.1", "80"};

    const bool stored = trawlix::ParseRobotsFile(buffer, request, sink);
    check(!buffer.isOpen());
    check(box.count == 0);
    // Either every entry was stored, or parsing stopped at the failing insertion, so nothing was
    // added after it.
    check(stored || sink.entries.size() == sink.failAt);
    for (const trawlix::RobotExclusion &entry : sink.entries) {
        check(entry.FromRobot);
        check(entry.ServiceHost == "http://10.0.0.1:80");
        check(!entry.ExclusionURL.empty());
        for (char c : entry.ExclusionURL) {
            const auto byte = static_cast<unsigned char>(c);
            // Each excluded URL byte is above a space, is never '#' and is never an upper-case
            // ASCII letter.
            check(byte > ' ' && c != '#' && !(c >= 'A' && c <= 'Z'));
        }
    }
    return 0;
}
