#pragma once
// The HTML scanner: walks the tags of a fetched home-site page, queues every reference with a
// label naming its tag and attribute, stores name anchors, the title and the page's HTML
// problems, and runs the structure checks on every tag. Where a tag, a comment or the text of
// script, style, title and their kin begins and ends is the suite tokenizer's reading, a
// browser's. The page is read in views that move on through the parse window, so that a page
// of any length is scanned with bounded memory: what a view holds is one stretch of the page and
// the token in hand (a single tag, comment or doctype is kept whole, however long).

#include <cstdint>
#include <string>
#include <string_view>

#include "suite/text/html_tokenizer.h"
#include "trawlix/engine/text/html_structure.h"
#include "trawlix/engine/text/html_tags.h"
#include "suite/text/page_charset.h"
#include "trawlix/engine/text/parse_buffer.h"
#include "trawlix/engine/text/scan_sink.h"
#include "trawlix/engine/text/url_parse.h"

namespace trawlix {

// The page being scanned: its URL, the parsed parts of its URL record and the reply's
// Content-Type (whose charset, where it names one, says how the page's names are read).
struct ScanPage {
    std::string URL;
    UrlParts parts;
    std::string contentType;
};

class HtmlScanner : private DocumentWarningStore {
public:
    // Longest URL that the link queue and the URL records take.
    static constexpr std::size_t MaxURLLength = 1275;
    // Display updates between tags come at most this often; the last one always comes.
    static constexpr std::int64_t DisplayIntervalMs = 50;

    // clock may be null: the steady clock is used.
    HtmlScanner(ParseBuffer &buffer, ScanSink &sink, ScanClock *clock = nullptr);
    HtmlScanner(const HtmlScanner &) = delete;
    HtmlScanner &operator=(const HtmlScanner &) = delete;

    // The test's DoCGI setting, used when a BASE HREF is parsed.
    void setDoCgi(bool doCgi) { doCgi_ = doCgi; }

    // Scans the document from where the window stands (the start of the body). True when it was
    // scanned to its end or to a tag after "</html>"; false when a read of the parse window or a
    // store failed (both have been reported).
    bool ParseHTMLDocument(const ScanPage &page);
    // The reduced scan of a page fetched to verify a name anchor: name anchors only.
    bool CollectNameAnchors(const ScanPage &page);

    // Reads reference (as written in the page) as a browser reads a link, resolves it against the
    // current base and queues it under label, with reference as written. A URL too long for the
    // link queue becomes a document warning instead.
    bool AddPageReference(const std::string &label, std::string_view reference);
    // Stores a page problem, broken (type 4) or a warning (type 6), and counts it.
    bool AddReferenceProblem(bool broken, const std::string &label, std::string_view tagText,
                             int code, std::string_view message);
    // Stores a document warning (code 3004, type 6) and counts it.
    bool AddDocumentWarning(const std::string &message) override;

    // State of the scan in hand (or of the last one), for tests and the caller.
    const UrlParts &base() const { return base_; }
    const StructureState &structure() const { return structure_; }
    const std::string &pageTitle() const { return entry_.PageTitle; }

private:
    using Token = suite::html::Token;

    // Starts a scan: reads the first view of the page and decides its charset.
    bool begin(const ScanPage &page);
    // A tokenizer over the first view, told whether the view holds the page's end.
    suite::html::Tokenizer pageTokens() const;
    // The next token into token_, moving the view on where the tokenizer needs more of the page.
    // False at the page's end, or with failed set after a read error of the parse window
    // (reported).
    bool nextToken(suite::html::Tokenizer &tokenizer, bool &failed);
    // Moves the view on: drops what lies before keepFrom (less where an open title's text must
    // stay in view) and reads the next stretch; dropped tells how much was dropped.
    bool readOn(std::size_t keepFrom, std::size_t &dropped);
    // Bytes of the page from `at` in the view to the page's end.
    std::int64_t bytesLeftFrom(std::size_t at) const;
    // Whether a '<' follows `from` anywhere in the rest of the page (bytesLeft_ then counts from
    // it). False after a read error.
    bool markupFollows(std::size_t from, bool &found);
    // The open title's text up to `end` in the view: the text itself, or its first
    // TitleHeadSize bytes where the view has moved past its start.
    std::string_view titleText(std::size_t end);
    // One markup token of the full scan; false when a store failed.
    bool scanMarkup(const Token &token);
    // The "<>" written in a run of ordinary text: each is a bad tag.
    bool scanText(const Token &token);
    // The title's text has ended at `end` (its end tag, or the end of the page).
    bool endTitle(std::size_t end, bool endTagFound);
    // The tag's text as the tag table reads it (tag_): runs of CR, LF and TAB outside quoted
    // values folded into one blank, in tagText_; the page's own bytes where nothing needs
    // folding. Answers what keeps it from being read: a character below a blank, more than the
    // scan limit, or the end of the page.
    ScanStatus readTag(std::string_view written, bool closed);
    // readTag's folding into tagText_, for tags that hold a character below a blank or run long.
    ScanStatus foldTag(std::string_view written, bool closed);
    // Stores the problem of a tag that readTag could not read (not ended, too long, garbage).
    bool storeTagProblem(ScanStatus status);
    // Whether the tag just read (`written`, taken as it stands) is the current start tag
    // written plainly: each attribute a blank, its name and ="value". In such a tag
    // GetAttributeValue finds what the tokenizer found.
    bool isPlainTag(std::string_view written) const;
    bool doTagAction(TagCode code, std::string_view tagText);
    bool doAnchor(std::string_view tagText);
    bool doBase(std::string_view tagText);
    bool doComment(const Token &token);
    bool doMeta(std::string_view tagText);
    bool doObject(std::string_view tagText);
    // GetAttributeValue of the tag in hand, where the tokenizer found such an attribute in it;
    // absent (0, empty) where it found none.
    int readAttribute(std::string_view name, std::string_view tagText, std::string &value,
                      std::string &message) const;
    // Takes one attribute: stores its problem under label and queues a non-empty value.
    bool takeReference(const char *attribute, const std::string &label, std::string_view tag);
    // Stores the problem of an attribute just read; false when the store failed.
    bool storeAttributeProblem(int code, const std::string &label, std::string_view tag);
    // Stores the name anchor an attribute value (as written) names on the page.
    bool storeNameAnchor(const std::string &written, bool warnWhenTooLong);
    // An id attribute names an anchor of the page as a name attribute does.
    bool takeIdAnchor(std::string_view tagText, const std::string &nameTaken, bool fullScan);
    // A value as written, as a browser reads it before it is resolved: the page's charset
    // decoded (the query aside, which a browser sends in the page's own bytes), character
    // references decoded, blanks at the ends and line breaks dropped.
    std::string readAsBrowser(std::string_view written) const;
    // A name as written, in UTF-8 where the page's charset says how to read it.
    std::string decodePage(std::string_view written) const;
    void updateDisplay(bool force, bool withCounts);

    ParseBuffer &buffer_;
    ScanSink &sink_;
    SteadyScanClock steadyClock_;
    ScanClock &clock_;
    bool doCgi_ = false;

    std::string pageURL_;
    UrlParts pageParts_;
    UrlParts base_;
    // The view of the page in hand: its bytes from pageOffset_ on, as the parse window gives them.
    std::string_view page_;
    std::int64_t pageOffset_ = 0;
    std::int64_t pageSize_ = 0; // the page's length, from where the scan began
    // A title whose text runs on past this many bytes is judged by them alone.
    static constexpr std::size_t TitleHeadSize = ParseBuffer::ScanLimit + 2;
    // The first TitleHeadSize bytes of the open title, kept once the view moved past its start.
    std::string titleHead_;
    bool titleMoved_ = false;
    suite::PageCharset charset_ = suite::PageCharset::Unknown;
    // A <title> has begun and its text runs from titleStart_ to its end tag.
    bool titleOpen_ = false;
    std::size_t titleStart_ = 0;
    // Whether reading as a browser does leaves the page's URL, and the base, as they are.
    bool pageURLAsRead_ = true;
    bool baseAsRead_ = true;
    ScanSiteEntry entry_;
    StructureState structure_;
    std::int64_t bytesLeft_ = 0;
    std::int64_t lastDisplayMs_ = 0;
    bool displayedOnce_ = false;

    // Scratch texts reused from tag to tag.
    std::string tagText_;
    std::string_view tag_;  // the tag in hand as read: the page's bytes or tagText_
    bool plainTag_ = false; // what isPlainTag said of tag_
    std::string value_;
    std::string message_;
    std::string read_;
    std::string fullURL_;
    Token token_;
};

} // namespace trawlix
