// The list of stored result codes says what the engine's own parts store: every URL-parse code
// with its message and result type, the attribute problems in the form the scanner words them.

#include "trawlix/database/records.h"
#include "trawlix/engine/result_codes.h"
#include "trawlix/engine/stored_codes.h"
#include "trawlix/engine/text/html_tags.h"
#include "trawlix/engine/text/url_parse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace trawlix {
namespace {

// True only when one entry matches code, text and result type together; an entry with the right
// code but another message or type counts as not listed.
bool listed(int code, const std::string &text, int type)
{
    const auto &codes = StoredResultCodes();
    return std::any_of(codes.begin(), codes.end(), [&](const StoredCode &c) {
        return c.code == code && c.text == text && c.resultType == type;
    });
}

// Every sample must fail to parse, and together the samples must cover every code from
// UrlCode::Empty to UrlCode::OtherScheme; the loop at the end treats that range as consecutive
// integers.
TEST(StoredCodes, EveryUrlParseCodeIsListedWithTheMessageParseUrlGives)
{
    const char *urls[] = {
        "",  "www.site.test/",      "http:/site.test/",    "ftp://site.test/f",
        "gopher://site.test/",      "mailto:me@site.test", "news:comp.lang",
        "nntp://site.test/g",       "telnet://site.test/", "wais://site.test/",
        "file:///tmp/x.html",       "prospero://site.test/", "http://",
        "http:///path",             "http://site.test:8o/", "http://:80/",
        "http://10.0.0.999/",       "http://site.test/cgi-bin/run", "Tel:+15551234",
    };
    std::set<int> seen;
    for (const char *url : urls) {
        UrlParts parts;
        std::string message;
        const int code = ParseURL(url, parts, message, false);
        ASSERT_NE(code, UrlCode::Ok) << url;
        // The expected type follows from the code: codes that ResultCodes::isCantCheck accepts are
        // stored as ResultCant, and all others as ResultBroken.
        const int type = ResultCodes::isCantCheck(code) ? ResultCant : ResultBroken;
        // The scheme a 1019 names stands as "<scheme>:" in the list.
        if (code == UrlCode::OtherScheme)
            message.replace(message.find("tel:"), 4, "<scheme>:");
        EXPECT_TRUE(listed(code, message, type)) << url << ": " << code << " " << message;
        seen.insert(code);
    }
    for (int code = UrlCode::Empty; code <= UrlCode::OtherScheme; ++code)
        EXPECT_TRUE(seen.count(code)) << "no sample gives " << code;
}

// Each malformed tag must give a non-Ok code and a message that starts with "href ". The list
// holds that message with "<name>" in place of the attribute name, so "href X" is looked up as
// "<name> X".
TEST(StoredCodes, AttributeProblemsAreListedInTheFormTheScannerWordsThem)
{
    const struct {
        const char *tag;
        // The expected stored type: in these cases only the unquoted value "<a href=x>" is a
        // warning.
        int type;
    } cases[] = {
        {"<a href>", ResultBroken},           {"<a href=x\"y>", ResultBroken},
        {"<a href=\"x>", ResultBroken},        {"<a href=x>", ResultWarning},
        {"<a href=\"\">", ResultBroken},
    };
    for (const auto &c : cases) {
        std::string value, message;
        const int code = GetAttributeValue("href", c.tag, value, message);
        ASSERT_NE(code, AttributeCode::Ok) << c.tag;
        ASSERT_EQ(message.rfind("href ", 0), 0u) << message;
        EXPECT_TRUE(listed(code, "<name>" + message.substr(4), c.type)) << c.tag << ": " << message;
    }
}

TEST(StoredCodes, AreInOrderAndLookupFailuresCarryTheTestsOwnWords)
{
    const auto &codes = StoredResultCodes();
    // Sorted ascending by code; with "<" as the order, equal neighbouring codes still pass.
    EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end(),
                               [](const StoredCode &a, const StoredCode &b) { return a.code < b.code; }));
    EXPECT_TRUE(listed(ResultCodes::HostNotFound, "Host not found", ResultBroken));
    EXPECT_TRUE(listed(ResultCodes::NoDns, "No DNS for host", ResultBroken));
    // This entry is keyed by the stored code that SocketErrors::storedCode gives for
    // ConnectionRefused.
    EXPECT_TRUE(listed(SocketErrors::storedCode(SocketErrors::ConnectionRefused),
                       "Connection refused", ResultBroken));
}

} // namespace
} // namespace trawlix
