/*
 * Checks the URL text helpers against fixed tables. For ParseURL these cover answer codes, message
 * texts, the split parts and very long input. IsValidURL, GetURLScheme, ParseProxyHost and
 * IsHomeSiteURL's site matching have their own cases. As the expected results show, the UrlParts
 * aggregates list service, host, ip, port, path, file and name in that order. Each table loop adds
 * a SCOPED_TRACE, so a failing row names its input.
 */
#include "trawlix/engine/text/url_parse.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace trawlix {
namespace {

// Expected texts for codes 1001 to 1018. Code 1019 has no entry because its text quotes the
// scheme, so the loop builds that text itself.
const std::map<std::uint16_t, std::string> &messages()
{
    static const std::map<std::uint16_t, std::string> texts = {
        {1001, "The URL is empty"},
        {1002, "Scheme (such as http:) not found in URL"},
        {1003, "Scheme (such as http:) misformed in URL (possibly missing '/')"},
        {1004, "Can't check 'ftp:' - not supported"},
        {1005, "Can't check 'gopher:' - not supported"},
        {1006, "Can't check 'mailto:' - not supported"},
        {1007, "Can't check 'news:' - not supported"},
        {1008, "Can't check 'nntp:' - not supported"},
        {1009, "Can't check 'telnet:' - not supported"},
        {1010, "Can't check 'wais:' - not supported"},
        {1011, "Can't check 'file:' - not supported"},
        {1012, "Can't check 'prospero:' - not supported"},
        {1013, "This URL is empty"},
        {1014, "No host was found in URL"},
        {1015, "The port number in this URL is not numeric"},
        {1016, "The host string in this URL is bad"},
        {1017, "The form of the IP address in this URL is bad"},
        {1018, "This is probably a 'cgi' script URL"},
    };
    return texts;
}

// Builds the expectation for rows where only the service is compared. Every other field stays
// empty.
UrlParts serviceOnly(std::string service)
{
    UrlParts parts;
    parts.service = std::move(service);
    return parts;
}

struct UrlCase {
    std::string url;
    bool doCgi;
    std::uint16_t answer;
    UrlParts parts; // checked whole for answers 0 and 1001 to 1012; else only the service
};

TEST(ParseURL, SampleTable)
{
    const std::vector<UrlCase> cases = {
        {"HTTP://Example/Dir/Page.HTML", false, 0, {"http://", "Example", "", "", "/Dir/", "Page.HTML", ""}},
        {"http://host", false, 0, {"http://", "host", "", "", "/", "", ""}},
        {"http://host/docs", false, 0, {"http://", "host", "", "", "/docs", "", ""}},
        {"http://host/docs/", false, 0, {"http://", "host", "", "", "/docs/", "", ""}},
        {"http://host/a.html#top", false, 0, {"http://", "host", "", "", "/", "a.html", "top"}},
        {"http://host/a#b/c.html", false, 0, {"http://", "host", "", "", "/a#b/", "c.html", ""}},
        {"http://host/find.cgi?x=1", true, 0, {"http://", "host", "", "", "/", "find.cgi?x=1", ""}},
        {"http://host/search?x=1", true, 0, {"http://", "host", "", "", "/search", "?x=1", ""}},
        {"http://host/find.cgi", false, 1018, serviceOnly("http://")},
        {"http://host/specgifs/", false, 1018, serviceOnly("http://")},
        {"http://host/SpecGifs/a.gif", false, 1018, serviceOnly("http://")},
        {"http://host/search?x=1", false, 1018, serviceOnly("http://")},
        {"http://10.0.0.1:8080/", false, 0, {"http://", "", "10.0.0.1", "8080", "/", "", ""}},
        {"http://10.0.0.256/", false, 1017, serviceOnly("http://")},
        {"http://10.0.0/", false, 1017, serviceOnly("http://")},
        {"http://host:/x", false, 1015, serviceOnly("http://")},
        {"http://host:abc/", false, 1015, serviceOnly("http://")},
        {"http://:80/", false, 1016, serviceOnly("http://")},
        {"http:///x", false, 1014, serviceOnly("http://")},
        {"http://", false, 1013, serviceOnly("http://")},
        {"http:/x", false, 1003, serviceOnly("????")},
        {"ftp:x", false, 1003, serviceOnly("????")},
        {"page.html", false, 1002, serviceOnly("????")},
        // A scheme outside the table is named, in lower case, and never fetched.
        {"javascript:x", false, 1019, serviceOnly("javascript:")},
        {"TEL:+15551234", false, 1019, serviceOnly("tel:")},
        {"sms:+15551234", false, 1019, serviceOnly("sms:")},
        {"data:text/html,<a href=x>", false, 1019, serviceOnly("data:")},
        {"About:blank", false, 1019, serviceOnly("about:")},
        {"x-app.v2+go://host/", false, 1019, serviceOnly("x-app.v2+go:")},
        // Not a scheme: a name must begin with a letter and hold only letters, digits, "+",
        // "-" and ".".
        {"1x:y", false, 1002, serviceOnly("????")},
        {":x", false, 1002, serviceOnly("????")},
        {"a b:c", false, 1002, serviceOnly("????")},
        {"caf\xC3\xA9:x", false, 1002, serviceOnly("????")},
        {"mailto:someone", false, 1006, serviceOnly("mailto:")},
        {"nntp://server/group", false, 1008, serviceOnly("nntp:")},
        // The rest of the scheme table.
        {"", false, 1001, {}},
        {"FTP://host/f.txt", false, 1004, serviceOnly("ftp://")},
        {"gopher://host/", false, 1005, serviceOnly("gopher://")},
        {"news:comp.lang", false, 1007, serviceOnly("news:")},
        {"telnet://host", false, 1009, serviceOnly("telnet://")},
        {"wais://host/db", false, 1010, serviceOnly("wais://")},
        {"file:///c/x.html", false, 1011, serviceOnly("file://")},
        {"prospero://host/x", false, 1012, serviceOnly("prospero://")},
        {"HTTPS://Host/x.html", false, 0, {"https://", "Host", "", "", "/", "x.html", ""}},
        {"shttp://host/", false, 0, {"shttp://", "host", "", "", "/", "", ""}},
        // Ports and address parts are ASCII digits only; a port above 65535 never wraps.
        {"http://host:65535/", false, 0, {"http://", "host", "", "65535", "/", "", ""}},
        {"http://host:080/", false, 0, {"http://", "host", "", "080", "/", "", ""}},
        {"http://host:000/", false, 0, {"http://", "host", "", "000", "/", "", ""}},
        {"http://host:65536/", false, 1015, serviceOnly("http://")},
        {"http://host:4294967376/", false, 1015, serviceOnly("http://")},
        {"http://host:99999999999999999999999999/", false, 1015, serviceOnly("http://")},
        {"http://host:+80/", false, 1015, serviceOnly("http://")},
        {"http://host:8e1/", false, 1015, serviceOnly("http://")},
        {"http://host: 80/", false, 1015, serviceOnly("http://")},
        {"http://1.2.3.4e0/", false, 1017, serviceOnly("http://")},
        {"http://1.2.+3.4/", false, 1017, serviceOnly("http://")},
        {"http://10.0.0.1.5/", false, 1017, serviceOnly("http://")},
        {"http://1..3.4/", false, 1017, serviceOnly("http://")},
        {"http://4294967297.0.0.1/", false, 1017, serviceOnly("http://")},
        {"http://010.000.0.255/", false, 0, {"http://", "", "010.000.0.255", "", "/", "", ""}},
        // A query or name anchor right after the host ends the host.
        {"http://host?x=1", true, 0, {"http://", "host", "", "", "/", "?x=1", ""}},
        {"http://host?x=1", false, 1018, serviceOnly("http://")},
        {"http://Host#top", false, 0, {"http://", "Host", "", "", "/", "", "top"}},
        {"http://10.0.0.1:8080?q", true, 0, {"http://", "", "10.0.0.1", "8080", "/", "?q", ""}},
        {"http://host:8080#n/x.html", false, 0, {"http://", "host", "", "8080", "/#n/", "x.html", ""}},
        {"http://?x=1", true, 1014, serviceOnly("http://")},
        {"http://#top", false, 1014, serviceOnly("http://")},
        // A name that merely ends in a digit is still a name.
        {"http://www9/", false, 0, {"http://", "www9", "", "", "/", "", ""}},
        // A link as a browser reads it: what it percent-encoded is text, never a "#", "?" or
        // script mark; a query read from "&amp;" holds its "&".
        {"http://host/two%20words.html", false, 0, {"http://", "host", "", "", "/", "two%20words.html", ""}},
        {"http://host/a%23b.html", false, 0, {"http://", "host", "", "", "/", "a%23b.html", ""}},
        {"http://host/x%3Fy.html", false, 0, {"http://", "host", "", "", "/", "x%3Fy.html", ""}},
        {"http://host/d%20ir/caf%C3%A9.html#n%20m", false, 0,
         {"http://", "host", "", "", "/d%20ir/", "caf%C3%A9.html", "n%20m"}},
        {"http://host/fish&chips.html", false, 0, {"http://", "host", "", "", "/", "fish&chips.html", ""}},
        {"http://host/page.php?a=1&b=2", true, 0, {"http://", "host", "", "", "/", "page.php?a=1&b=2", ""}},
    };
    for (const UrlCase &c : cases) {
        SCOPED_TRACE(c.url + (c.doCgi ? " (DoCGI)" : ""));
        // Every field starts as "old", so each row also proves that ParseURL clears what it does
        // not set.
        UrlParts parts{"old", "old", "old", "old", "old", "old", "old"};
        // A success must leave the message empty, so it also starts filled.
        std::string message = "old";
        const std::uint16_t answer = ParseURL(c.url, parts, message, c.doCgi);
        EXPECT_EQ(answer, c.answer);
        // Answer 1019 has no fixed text. Its message quotes the lower-cased scheme that the row
        // gives as the service.
        if (c.answer == 1019)
            EXPECT_EQ(message, "Can't check '" + c.parts.service + "' - not supported");
        else
            EXPECT_EQ(message, answer == 0 ? "" : messages().at(c.answer));
        // Answers 1013 to 1018 can leave host, port or path partly filled by earlier HTTP steps,
        // and 1019 sets only the service. For these only the service is compared; lower codes must
        // match in full.
        if (c.answer == 0 || c.answer <= 1012)
            EXPECT_EQ(parts, c.parts);
        else
            EXPECT_EQ(parts.service, c.parts.service);
    }
}

// A file part of 256 characters or more is put back onto the path. At 255 characters it stays
// split off.
TEST(ParseURL, FilePartOf256CharactersStaysInThePath)
{
    const std::string longName = std::string(251, 'f') + ".html"; // 256 characters
    UrlParts parts;
    std::string message;
    // 251 "f" plus ".html" reaches the limit exactly.
    ASSERT_EQ(ParseURL("http://host/d/" + longName, parts, message, false), 0);
    EXPECT_EQ(parts.path, "/d/" + longName);
    EXPECT_EQ(parts.file, "");

    const std::string shorter = longName.substr(1); // 255 characters
    ASSERT_EQ(ParseURL("http://host/d/" + shorter, parts, message, false), 0);
    EXPECT_EQ(parts.path, "/d/");
    EXPECT_EQ(parts.file, shorter);
}

TEST(ParseURL, AnyLengthIsSafe)
{
    // At every length, including 1275, 1276 and 100000, the file part is far past 256 characters,
    // so it stays in the path. The name anchor keeps all its characters.
    for (std::size_t length : {1275u, 1276u, 100000u}) {
        SCOPED_TRACE(length);
        UrlParts parts;
        std::string message;
        // The url is built from the same length twice: a file part of length plus ".html", and an
        // anchor of length "n".
        const std::string url = "http://host/" + std::string(length, 'a') + ".html#" + std::string(length, 'n');
        EXPECT_EQ(ParseURL(url, parts, message, false), 0);
        EXPECT_EQ(parts.name.size(), length);
        EXPECT_EQ(parts.file, "");
        // An all-digit host starts and ends with a digit, so it is read as an address. It has no
        // dots and is refused.
        EXPECT_EQ(ParseURL("http://" + std::string(length, '9') + "/", parts, message, false), 1017);
        // An all-digit port of this size is over 65535 and is refused without wrapping.
        EXPECT_EQ(ParseURL("http://h:" + std::string(length, '9') + "/", parts, message, false), 1015);
    }
}

// The port check fails after host and path are split, so those fields and the bad port text are
// passed out. The file split has not run yet, so the file stays empty.
TEST(ParseURL, FailingHttpStepsPassOutWhatEarlierStepsSet)
{
    UrlParts parts;
    std::string message;
    ASSERT_EQ(ParseURL("http://host:abc/dir/x.html", parts, message, false), 1015);
    EXPECT_EQ(parts.host, "host");
    EXPECT_EQ(parts.port, "abc");
    EXPECT_EQ(parts.path, "/dir/x.html");
    EXPECT_EQ(parts.file, "");
}

// "cgi-bin" trips the cgi test, and DoCGI lifts that test. A mailto link still fails with its own
// text, because DoCGI matters only for HTTP links.
TEST(IsValidURL, FollowsParseURLAndDoCGI)
{
    std::string message;
    EXPECT_TRUE(IsValidURL("http://host/a.html", message, false));
    EXPECT_EQ(message, "");
    EXPECT_FALSE(IsValidURL("http://host/cgi-bin/x", message, false));
    EXPECT_EQ(message, "This is probably a 'cgi' script URL");
    EXPECT_TRUE(IsValidURL("http://host/cgi-bin/x", message, true));
    EXPECT_FALSE(IsValidURL("mailto:x@y", message, true));
    EXPECT_EQ(message, "Can't check 'mailto:' - not supported");
}

TEST(GetURLScheme, GivesServiceWithSlashesAndRest)
{
    std::string service = "unset";
    std::string rest = "unset";
    EXPECT_EQ(GetURLScheme("NNTP://server/group", service, rest), SchemeCode::Nntp);
    EXPECT_EQ(service, "nntp://");
    EXPECT_EQ(rest, "server/group");
    EXPECT_EQ(GetURLScheme("Mailto:someone", service, rest), SchemeCode::Mailto);
    EXPECT_EQ(service, "mailto:");
    EXPECT_EQ(rest, "someone");

    // On None or Misformed both outputs must stay as they were, so they are reset to a marker
    // first.
    service = rest = "unset";
    EXPECT_EQ(GetURLScheme("http:/", service, rest), SchemeCode::Misformed);
    EXPECT_EQ(GetURLScheme("x-http://a", service, rest), SchemeCode::None);
    EXPECT_EQ(service, "unset");
    EXPECT_EQ(rest, "unset");
}

struct ProxyCase {
    std::string entry;
    std::uint16_t answer;
    ProxyHostEntry result;
    std::string message;
};

TEST(ParseProxyHost, Cases)
{
    // Every row starts from these values, so a failing row shows which fields it leaves alone.
    const ProxyHostEntry before{"oldhost", "1.1.1.1", "1"};
    // The port is written before it is checked, so a bad or refused port stays in the entry. An
    // address that fails still leaves its port set. The message changes only on failure. "proxy9"
    // ends in a digit, so it is taken for an address and fails; an empty entry or a leading colon
    // changes nothing.
    const std::vector<ProxyCase> cases = {
        {"proxy", 0, {"proxy", "", "80"}, "unchanged"},
        {"10.1.1.1:3128", 0, {"", "10.1.1.1", "3128"}, "unchanged"},
        {"Proxy.Example:8080", 0, {"Proxy.Example", "", "8080"}, "unchanged"},
        {"proxy9", 1017, {"oldhost", "1.1.1.1", "80"}, "The form of this Proxy Host IP address is bad"},
        {"", 1001, before, "The Proxy Host name is empty!!"},
        {":3128", 1016, before, "The Proxy Host name is bad - can't start with a ':'"},
        {"proxy:abc", 1015, {"oldhost", "1.1.1.1", "abc"}, "The port number for this Proxy Host is not numeric"},
        {"proxy:", 1015, {"oldhost", "1.1.1.1", ""}, "The port number for this Proxy Host is not numeric"},
        {"proxy:65536", 1015, {"oldhost", "1.1.1.1", "65536"}, "The port number for this Proxy Host is not numeric"},
        {"proxy:-1", 1015, {"oldhost", "1.1.1.1", "-1"}, "The port number for this Proxy Host is not numeric"},
        {"10.1.1.300:80", 1017, {"oldhost", "1.1.1.1", "80"}, "The form of this Proxy Host IP address is bad"},
    };
    for (const ProxyCase &c : cases) {
        SCOPED_TRACE(c.entry);
        ProxyHostEntry proxy = before;
        std::string message = "unchanged";
        EXPECT_EQ(ParseProxyHost(c.entry, proxy, message), c.answer);
        EXPECT_EQ(proxy, c.result);
        EXPECT_EQ(message, c.message);
    }
}

struct HomeCase {
    std::string what;
    std::string service, host, ip, port, path;
    bool expected;
};

TEST(IsHomeSiteURL, Cases)
{
    // Entries give the host, address, port and path first and the service last, as the cases show.
    // Hosts are stored in lower case, because the link's host is lowered and then compared
    // exactly.
    const HomeSiteList sites = {
        {"example.com", "10.0.0.5", "80", "/docs/", "", "", "http://"},
        {"", "10.0.0.9", "8080", "/", "", "", "http://"},
        {"secure.test", "", "443", "/", "", "", "https://"},
        {"odd.test", "", "8443", "/", "", "", "https://"},
        {"plain.test", "", "80", "/", "", "", "shttp://"},
    };
    const std::string http = "http://";
    // Worked port cases. An https link with no port gets 443, the https default. The http entry's
    // 80 is the http default, so the two match. "https on port 80" fails because 80 is not the
    // https default. shttp counts as plain http, so its default is 80. Ports are compared as text,
    // so "080" differs from "80".
    const std::vector<HomeCase> cases = {
        {"path shorter than the entry's", http, "example.com", "", "", "/docs", false},
        {"path compared ignoring case", http, "example.com", "", "", "/DOCS/sub/", true},
        {"host compared in lower case", http, "Example.COM", "", "80", "/docs/a.html", true},
        {"port 080 is not 80", http, "example.com", "", "080", "/docs/", false},
        {"empty port counts as 80", http, "example.com", "", "", "/docs/", true},
        {"address matches without a host", http, "", "10.0.0.5", "80", "/docs/x", true},
        {"second entry by address", http, "", "10.0.0.9", "8080", "/any", true},
        {"second entry wrong port", http, "", "10.0.0.9", "", "/any", false},
        {"other host", http, "other.com", "", "", "/docs/", false},
        {"empty host never matches an address entry's empty host", http, "", "10.0.0.7", "8080", "/", false},
        {"empty host and address", http, "", "", "8080", "/", false},
        // http and https at their default ports are one site, either way round.
        {"https link on an http site", "https://", "example.com", "", "", "/docs/a.html", true},
        {"https link naming 443 on an http site", "https://", "example.com", "", "443", "/docs/", true},
        {"https link on an http site keeps its path", "https://", "example.com", "", "", "/other/", false},
        {"http link on an https site", http, "secure.test", "", "", "/a.html", true},
        {"https link on an https site", "https://", "Secure.Test", "", "", "/a.html", true},
        {"https on port 80 is another server", "https://", "example.com", "", "80", "/docs/", false},
        {"http on port 443 is another server", http, "secure.test", "", "443", "/", false},
        {"https on another port", "https://", "secure.test", "", "8443", "/", false},
        {"https on the entry's own port", "https://", "odd.test", "", "8443", "/", true},
        {"http on an https entry's own port", http, "odd.test", "", "8443", "/", false},
        {"http at its default to an https entry off its default", http, "odd.test", "", "", "/", false},
        {"https at the second entry's address and port", "https://", "", "10.0.0.9", "8080", "/", false},
        {"shttp is plain http on port 80", http, "plain.test", "", "", "/", true},
        {"https to an shttp site at the defaults", "https://", "plain.test", "", "", "/", true},
    };
    for (const HomeCase &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(IsHomeSiteURL(c.service, c.host, c.ip, c.port, c.path, sites), c.expected);
    }
}

// An empty address on both sides counts as no address, so a match then needs the host.
TEST(IsHomeSiteURL, EmptyAddressNeverMatchesAnEntryWithoutOne)
{
    // A host whose lookup gave nothing leaves the entry's address empty.
    const HomeSiteList sites = {{"example.com", "", "80", "/", "", "", "http://"}};
    EXPECT_FALSE(IsHomeSiteURL("http://", "other.org", "", "80", "/", sites));
    EXPECT_TRUE(IsHomeSiteURL("http://", "example.com", "", "80", "/", sites));
    // An empty site list matches nothing.
    EXPECT_FALSE(IsHomeSiteURL("http://", "example.com", "", "80", "/", {}));
}

} // namespace
} // namespace trawlix
