// Fuzzes the HTML scanner: both scans run over the input held in memory (the full scan also
// with the input placed across a refill of the parse window), and the tag helpers run on the
// input as one tag text. What the scanner hands over must fit the link queue.

#include "trawlix/engine/text/html_scanner.h"
#include "trawlix/engine/text/html_tags.h"
#include "trawlix/engine/text/resolve_reference.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

class NoBox : public trawlix::ParseErrorBox {
public:
    void showReadError(const std::string &) override { std::abort(); }
};

// A null sink that checks what reaches it.
class CheckingSink : public trawlix::NullScanSink {
public:
    bool newSiteEntry(trawlix::ScanSiteEntry &entry) override
    {
        check(entry.FullRefURL.size() <= trawlix::HtmlScanner::MaxURLLength);
        check(entry.RecNumber == 0 && !entry.ReferenceType.empty());
        return NullScanSink::newSiteEntry(entry);
    }
    bool insertPageProblem(const trawlix::PageProblem &problem) override
    {
        check(problem.ResultType == 4 || problem.ResultType == 6);
        check(!problem.Message.empty());
        return true;
    }
    bool storeNameAnchor(const std::string &anchorURL, const std::string &name) override
    {
        check(anchorURL.size() <= trawlix::HtmlScanner::MaxURLLength);
        check(!name.empty() && anchorURL.size() > name.size());
        return true;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char *>(data), size);

    trawlix::ScanPage page;
    page.URL = "http://example.com/dir/page.html";
    std::string message;
    check(trawlix::ParseURL(page.URL, page.parts, message, false) == 0);

    trawlix::MemoryParseSource source(input);
    NoBox box;
    trawlix::ParseBuffer buffer(source, box);
    CheckingSink sink;
    trawlix::HtmlScanner scanner(buffer, sink);
    check(buffer.OpenParseFile());
    check(scanner.ParseHTMLDocument(page));
    check(buffer.OpenParseFile());
    check(scanner.CollectNameAnchors(page));

    // Again with the input straddling the first refill of the parse window, read as a page
    // in ISO-8859-1.
    source.setBytes(std::string(trawlix::ParseBuffer::WindowSize - 7, 'x') + input);
    page.contentType = "text/html; charset=iso-8859-1";
    check(buffer.OpenParseFile());
    check(scanner.ParseHTMLDocument(page));

    // The input as a URL: its one spelling is stable.
    std::string canonical = input;
    trawlix::CanonicalURL(canonical);
    std::string again = canonical;
    trawlix::CanonicalURL(again);
    check(again == canonical);

    // The input as one tag text, attribute names and references.
    const std::string_view text(input);
    const int code = trawlix::ClassifyTag(text);
    check(code >= trawlix::TagOther && code <= trawlix::TagTooShort);
    std::string value;
    for (const char *name : {"href", "name", "content", "id"}) {
        const int problem = trawlix::GetAttributeValue(name, text, value, message);
        check(problem == 0 || (problem >= 3005 && problem <= 3009));
        check(value.empty() || problem == 0 || problem == 3008);
        check(value.size() <= text.size());
        check(problem == 0 || message.rfind(name, 0) == 0);
    }
    std::string target;
    if (trawlix::GetRefreshTarget(text, target))
        check(target.size() <= text.size());
    std::string full;
    trawlix::ResolveReference(text, full, page.parts);
    check(full.size() <= text.size() + page.URL.size());
    return 0;
}
