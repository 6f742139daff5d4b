/*
 * Maps result codes to their texts and decides whether a filter string reports a code. Position p
 * in the main table is governed by character p of the filter. Secure-connection failures are
 * looked up first in their own array for their text. For filtering they borrow the table position
 * of CantConnectToHost.
 */
#include "quorrel/core/result_codes.h"

namespace quorrel {

// Order here is the filter's character order: 200 is position 0, 404 is 10 and 10004 is 19.
// Inserting or moving an entry shifts which filter character governs every later code.
const std::array<ResultCode, CodeCount> ResultCodes = {{
    {200, "HTTP Code 200 OK"},
    {201, "HTTP Code 201 Created"},
    {202, "HTTP Code 202 Accepted"},
    {204, "HTTP Code 204 No Content"},
    {301, "HTTP Code 301 Moved Permanently"},
    {302, "HTTP Code 302 Moved Temporarily"},
    {304, "HTTP Code 304 Not Modified"},
    {400, "HTTP Code 400 Bad Request"},
    {401, "HTTP Code 401 Unauthorized"},
    {403, "HTTP Code 403 Forbidden"},
    {404, "HTTP Code 404 Not Found"},
    {500, "HTTP Code 500 Internal Server Error"},
    {501, "HTTP Code 501 Not Implemented"},
    {502, "HTTP Code 502 Bad Gateway"},
    {503, "HTTP Code 503 Service Unavailable"},
    {10000, "Unspecified Socket Error"},
    {10001, "Request for Invalid Port or Name"},
    {10002, "Can't Find Named Host"},
    {10003, "Can't Establish Socket"},
    {10004, "Can't Connect to Host"},
    {10005, "Host Took Too Long to Respond"},
}};

const std::array<ResultCode, 8> SecureConnectionCodes = {{
    {CertificateSelfSigned, "Certificate Is Self-Signed"},
    {CertificateExpired, "Certificate Has Expired or Is Not Yet Valid"},
    {CertificateWrongHost, "Certificate Is for Another Host Name"},
    {CertificateUntrusted, "Certificate Is Not from a Trusted Issuer"},
    {SecureHandshakeFailed, "Secure Connection Handshake Failed"},
    {ClosedInSecureHandshake, "Host Closed During the Secure Handshake"},
    {CertificateWeak, "Certificate Is Weak (a Short Key or a SHA-1 Signature)"},
    {ClientCertificateRequired, "Host Requires a Client Certificate"},
}};

namespace {

// A linear search over the eight secure-connection entries. The pointer it returns points into the
// static array, so it stays valid for the whole run.
const ResultCode *secureCode(unsigned code)
{
    for (const ResultCode &c : SecureConnectionCodes)
        if (c.code == code)
            return &c;
    return nullptr;
}

} // namespace

const char *const UnknownReasonText = "--------------> UNKNOWN REASON !!!!!";
const char *const FilterTypeA = "011111111111111111111";
const char *const FilterTypeB = "000000011110000001000";

int codePosition(unsigned code)
{
    // Returns the first match's index, so a code is looked up by its place in the table; for
    // example, 503 gives 14 and 10005 gives 20.
    for (int i = 0; i < CodeCount; ++i)
        if (ResultCodes[i].code == code)
            return i;
    return -1;
}

bool isKnownCode(unsigned code)
{
    return codePosition(code) >= 0 || secureCode(code) != nullptr;
}

std::string codeText(unsigned code)
{
    // Secure codes have texts of their own even though they share a filter position with another
    // code.
    if (const ResultCode *secure = secureCode(code))
        return secure->text;
    const int p = codePosition(code);
    return p < 0 ? UnknownReasonText : ResultCodes[p].text;
}

bool filterAllows(const std::string &filter, unsigned code)
{
    // A secure failure such as 10012 is filtered as 10004, so filter character 19 decides it.
    const int p = codePosition(secureCode(code) ? unsigned(CantConnectToHost) : code);
    // A code in neither list is always reported, whatever the filter says.
    if (p < 0)
        return true;
    // Only a literal '0' suppresses a code, and a filter too short to reach position p reports it.
    // An empty filter therefore reports every code.
    return static_cast<std::size_t>(p) >= filter.size() || filter[p] != '0';
}

} // namespace quorrel
