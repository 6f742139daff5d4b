#pragma once
// What one report request asks for, and the result codes a custom selection offers and chooses.
// The report selector and the end of a completed run fill these; every report stage reads them.

#include <cstdint>
#include <string>
#include <vector>

namespace trawlix {

struct ReportRunOptions {
    // Filters: suppress the "can't check" results of a scheme, the HTML warnings (3004, 3008)
    // and the skipped results (2005 to 2007).
    bool FTP = false;
    bool File = false;
    bool Gopher = false;
    bool Mail = false;
    bool News = false;
    bool NNTP = false;
    bool Prospero = false;
    bool Telnet = false;
    bool WAIS = false;
    bool Warn = false;
    bool Skipped = false;
    // Output kinds; one production runs per chosen kind, in this order.
    bool HTMLKind = false;
    bool PrintedKind = false;
    bool OnScreenKind = false;
    // Sort: one is set; SortError is whatever the other two are not.
    bool SortPage = false;
    bool SortProblem = false;
    bool SortError = false;
    // Grouping.
    bool Separate = false;
    bool Together = false;
    std::string ReportDir{};
    bool Multi = false; // several report sets may stand in the folder
    bool CustomSelection = false;
    std::string TitleSuffix{}; // "" or " (Custom Selection)"
    bool CustomHasGood = false;
    // Grouping and sort of one production, as written into every page's "Info" marker.
    std::string Info{};
};

// One result code offered for a custom selection.
struct CustomCodeEntry {
    bool Selected = false;
    std::string Code; // as stored: five characters, right-aligned
    int16_t ResultType = 0;
    std::string Message;
};

using CustomCodeTable = std::vector<CustomCodeEntry>;

} // namespace trawlix
