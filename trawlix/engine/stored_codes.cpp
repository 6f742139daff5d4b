#include "trawlix/engine/stored_codes.h"

#include "trawlix/database/records.h"
#include "trawlix/engine/result_codes.h"
#include "trawlix/engine/text/html_tags.h"
#include "trawlix/common/result_texts.h"

#include <algorithm>

namespace trawlix {

namespace {

std::vector<StoredCode> makeTable()
{
    std::vector<StoredCode> t = {
        {UrlCode::Empty, "The URL is empty", ResultBroken},
        {UrlCode::NoScheme, "Scheme (such as http:) not found in URL", ResultBroken},
        {UrlCode::MisformedScheme,
         "Scheme (such as http:) misformed in URL (possibly missing '/')", ResultBroken},
        {UrlCode::Ftp, "Can't check 'ftp:' - not supported", ResultCant},
        {UrlCode::Gopher, "Can't check 'gopher:' - not supported", ResultCant},
        {UrlCode::Mailto, "Can't check 'mailto:' - not supported", ResultCant},
        {UrlCode::News, "Can't check 'news:' - not supported", ResultCant},
        {UrlCode::Nntp, "Can't check 'nntp:' - not supported", ResultCant},
        {UrlCode::Telnet, "Can't check 'telnet:' - not supported", ResultCant},
        {UrlCode::Wais, "Can't check 'wais:' - not supported", ResultCant},
        {UrlCode::File, "Can't check 'file:' - not supported", ResultCant},
        {UrlCode::Prospero, "Can't check 'prospero:' - not supported", ResultCant},
        {UrlCode::NothingAfterScheme, "This URL is empty", ResultBroken},
        {UrlCode::NoHost, "No host was found in URL", ResultBroken},
        {UrlCode::PortNotNumeric, "The port number in this URL is not numeric", ResultBroken},
        {UrlCode::BadHost, "The host string in this URL is bad", ResultBroken},
        {UrlCode::BadIPAddress, "The form of the IP address in this URL is bad", ResultBroken},
        {UrlCode::CgiScript, "This is probably a 'cgi' script URL", ResultCant},
        {ResultCodes::CannotConnect, std::string(ResultTexts::CannotConnect), ResultBroken},
        {ResultCodes::NoResponse, std::string(ResultTexts::NoResponse), ResultBroken},
        {ResultCodes::Unrecognisable, std::string(ResultTexts::NotIdentified), ResultBroken},
        {ResultCodes::Unrecognisable, std::string(ResultTexts::BadStatusLine), ResultBroken},
        {2004, std::string(ResultTexts::OldStyleReply), ResultBroken},
        {ResultCodes::Skipped, std::string(ResultTexts::Skipped), ResultSkipped},
        {ResultCodes::RobotsExcluded, std::string(ResultTexts::RobotsExcluded), ResultSkipped},
        {2007, std::string(ResultTexts::NotHomeSite), ResultSkipped},
        {ResultCodes::BadRedirect, std::string(ResultTexts::BadRedirect), ResultBroken},
        {ResultCodes::AnchorNotFound, std::string(ResultTexts::AnchorNotFound), ResultBroken},
        {3002, std::string(ResultTexts::TagNotEnded), ResultWarning},
        {3002, std::string(ResultTexts::TagTooLong), ResultWarning},
        {3003, std::string(ResultTexts::Garbage), ResultWarning},
        {ResultCodes::DocumentWarning, "<a warning about the page as a whole>", ResultWarning},
        {AttributeCode::MissingEquals, "<name> is missing the '=' sign", ResultBroken},
        {AttributeCode::MissingOpeningQuote, "<name> is missing the opening quote", ResultBroken},
        {AttributeCode::MissingClosingQuote, "<name> is missing the closing quote", ResultBroken},
        {AttributeCode::Unquoted, "<name> is missing opening and closing quote", ResultWarning},
        {AttributeCode::Empty, "<name> does not contain anything", ResultBroken},
        {AttributeCode::Empty, std::string(ResultTexts::OnlyHash), ResultBroken},
        {3011, std::string(ResultTexts::AnchorWithoutTarget), ResultWarning},
        {3012, std::string(ResultTexts::IncompleteBase), ResultBroken},
        {3012, std::string(ResultTexts::BadBase) + "<what is wrong with it>", ResultBroken},
    };
    // Socket errors of a connection or a host lookup; a lookup that found no address is stored
    // with the test's own words.
    for (const int status : SocketErrors::knownStatuses()) {
        const int code = SocketErrors::storedCode(status);
        t.push_back({code,
                     ResultCodes::isLookupFailure(code) ? ResultCodes::lookupFailureText(code)
                                                        : SocketErrors::errorText(status),
                     ResultBroken});
    }
    std::stable_sort(t.begin(), t.end(),
                     [](const StoredCode &a, const StoredCode &b) { return a.code < b.code; });
    return t;
}

} // namespace

const std::vector<StoredCode> &StoredResultCodes()
{
    static const std::vector<StoredCode> table = makeTable();
    return table;
}

} // namespace trawlix
