#pragma once
// A parse window over bytes in memory, with the read-error boxes it showed.

#include "trawlix/engine/text/parse_buffer.h"

#include <string>
#include <vector>

namespace trawlix::testsupport {

class RecordingErrorBox : public ParseErrorBox {
public:
    void showReadError(const std::string &text) override { texts.push_back(text); }
    std::vector<std::string> texts;
};

struct MemoryWindow {
    explicit MemoryWindow(std::string bytes) : source(std::move(bytes)) {}
    MemoryParseSource source;
    RecordingErrorBox errors;
    ParseBuffer buffer{source, errors};
};

} // namespace trawlix::testsupport
