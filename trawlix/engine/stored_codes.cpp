/*
 * Builds the table of stored result codes once, on first use. It starts from a fixed list, adds
 * one entry for each known socket status under the code it is stored as, and sorts the whole table
 * by code. The sort is stable, so entries that share a code keep the order they were added in.
 * IsNameBoundResult works apart from the table: it removes the event status base from a stored
 * code and matches what is left against the handshake and certificate statuses.
 */
#include "trawlix/engine/stored_codes.h"

#include "trawlix/database/records.h"
#include "trawlix/engine/result_codes.h"
#include "trawlix/engine/text/html_tags.h"
#include "trawlix/common/result_texts.h"

#include <algorithm>
#include <string_view>

namespace trawlix {

namespace {

// An attribute problem in the form it is stored, the attribute's name standing as "<name>".
std::string named(std::string_view problem)
{
    // Nothing goes between the placeholder and the problem text, so the stored form is the problem
    // text joined straight onto the attribute's name.
    return "<name>" + std::string(problem);
}

std::vector<StoredCode> makeTable()
{
    // Codes with several fixed texts (Unrecognisable, 3002, AttributeCode::Empty, 3012) appear
    // once per text, in the order the stable sort below keeps.
    std::vector<StoredCode> t = {
        {UrlCode::Empty, std::string(ResultTexts::UrlEmpty), ResultBroken},
        {UrlCode::NoScheme, std::string(ResultTexts::NoScheme), ResultBroken},
        {UrlCode::MisformedScheme, std::string(ResultTexts::MisformedScheme), ResultBroken},
        {UrlCode::Ftp, std::string(ResultTexts::CantCheckFtp), ResultCant},
        {UrlCode::Gopher, std::string(ResultTexts::CantCheckGopher), ResultCant},
        {UrlCode::Mailto, std::string(ResultTexts::CantCheckMailto), ResultCant},
        {UrlCode::News, std::string(ResultTexts::CantCheckNews), ResultCant},
        {UrlCode::Nntp, std::string(ResultTexts::CantCheckNntp), ResultCant},
        {UrlCode::Telnet, std::string(ResultTexts::CantCheckTelnet), ResultCant},
        {UrlCode::Wais, std::string(ResultTexts::CantCheckWais), ResultCant},
        {UrlCode::File, std::string(ResultTexts::CantCheckFile), ResultCant},
        {UrlCode::Prospero, std::string(ResultTexts::CantCheckProspero), ResultCant},
        {UrlCode::NothingAfterScheme, std::string(ResultTexts::NothingAfterScheme), ResultBroken},
        {UrlCode::NoHost, std::string(ResultTexts::NoHost), ResultBroken},
        {UrlCode::PortNotNumeric, std::string(ResultTexts::PortNotNumeric), ResultBroken},
        {UrlCode::BadHost, std::string(ResultTexts::BadHost), ResultBroken},
        {UrlCode::BadIPAddress, std::string(ResultTexts::BadIPAddress), ResultBroken},
        {UrlCode::CgiScript, std::string(ResultTexts::CgiScript), ResultCant},
        {UrlCode::OtherScheme,
         std::string(ResultTexts::CantCheckOpening) + "<scheme>:" +
             std::string(ResultTexts::CantCheckClosing),
         ResultCant},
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
        {AttributeCode::MissingEquals, named(ResultTexts::MissingEquals), ResultBroken},
        {AttributeCode::MissingOpeningQuote, named(ResultTexts::MissingOpeningQuote), ResultBroken},
        {AttributeCode::MissingClosingQuote, named(ResultTexts::MissingClosingQuote), ResultBroken},
        {AttributeCode::Unquoted, named(ResultTexts::Unquoted), ResultWarning},
        {AttributeCode::Empty, named(ResultTexts::EmptyValue), ResultBroken},
        {AttributeCode::Empty, std::string(ResultTexts::OnlyHash), ResultWarning},
        {3011, std::string(ResultTexts::AnchorWithoutTarget), ResultWarning},
        {3012, std::string(ResultTexts::IncompleteBase), ResultBroken},
        {3012, std::string(ResultTexts::BadBase) + "<what is wrong with it>", ResultBroken},
    };
    // Socket errors of a connection or a host lookup, and the failures of a secure connection or
    // a proxy's tunnel; a lookup that found no address is stored with the test's own words.
    for (const int status : SocketErrors::knownStatuses()) {
        // The stored code comes from the socket status. The text depends on that code: a lookup
        // failure takes the test's own lookup wording, and any other status takes the socket error
        // text.
        const int code = SocketErrors::storedCode(status);
        std::string text = ResultCodes::isLookupFailure(code) ? ResultCodes::lookupFailureText(code)
                                                              : SocketErrors::errorText(status);
        // A refused tunnel is stored with the proxy's own status line after the words.
        if (status == SocketErrors::TunnelRefused)
            text += ": <the proxy's status line>";
        // Every socket entry is filed as broken. These entries are added after the fixed list, so
        // they are in no particular order until the sort.
        t.push_back({code, text, ResultBroken});
    }
    // Sorts ascending by code with ties kept in insertion order. A socket code equal to a code in
    // the fixed list would therefore land after the fixed entries.
    std::stable_sort(t.begin(), t.end(),
                     [](const StoredCode &a, const StoredCode &b) { return a.code < b.code; });
    return t;
}

} // namespace

const std::vector<StoredCode> &StoredResultCodes()
{
    // A function-local static, built once on the first call; C++ makes that first build
    // thread-safe. Every call returns a reference to the same vector.
    static const std::vector<StoredCode> table = makeTable();
    return table;
}

bool IsNameBoundResult(int code)
{
    using namespace SocketErrors;
    // Stored socket codes are statuses offset by EventStatusBase. For example, EventStatusBase +
    // HandshakeFailed matches a case and answers true. Any code whose difference matches none of
    // these cases, including any code that is not a socket code, answers false.
    switch (code - EventStatusBase) {
    case CertificateSelfSigned:
    case CertificateExpired:
    case CertificateWrongHost:
    case CertificateUntrusted:
    case HandshakeFailed:
    case ClosedInHandshake:
    case CertificateWeak:
    case ClientCertificateRequired:
        return true;
    default:
        return false;
    }
}

} // namespace trawlix
