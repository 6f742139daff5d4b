#pragma once
// Checks of the document frame (doctype, html, head, body or frameset) while the scanner walks
// a page's tags: each departure is one document warning.

#include <cstdint>
#include <string>

#include "trawlix/engine/text/html_tags.h"

namespace trawlix {

// Per document: 0 not seen and not reported, 1 seen, -1 reported missing or misplaced.
struct StructureState {
    std::int16_t doctype = 0;
    std::int16_t html = 0;
    std::int16_t htmlEnd = 0;
    std::int16_t head = 0;
    std::int16_t headEnd = 0;
    std::int16_t body = 0; // <body> or <frameset>
    std::int16_t bodyEnd = 0;

    bool operator==(const StructureState &) const = default;
};

// Where the structure checks store their warnings.
class DocumentWarningStore {
public:
    virtual ~DocumentWarningStore() = default;
    // Stores one document warning; false when the store failed.
    virtual bool AddDocumentWarning(const std::string &message) = 0;
};

// Checks one tag (or EndOfDocument) against the frame seen so far and stores the warnings it
// gives, in order. False as soon as a store fails; flags set before that keep their values.
bool CheckDocumentStructure(StructureState &state, int tagCode, DocumentWarningStore &store);

} // namespace trawlix
