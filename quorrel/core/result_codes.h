#pragma once
// The 21 result codes a link test reports, their texts, and the 21-character filter that says
// which of them are written to the log. Position p of the table is character p of a filter.
//
// Beside the table stand the failures of a secure (https) connection. They have texts of their
// own but no position of their own: the filter reports them as it reports "Can't Connect to
// Host", so the filter, the settings' list and the profile keep their 21 places.

#include <array>
#include <string>

namespace quorrel {

constexpr int CodeCount = 21;

// The engine's own failure codes (the others are HTTP status codes).
enum FailureCode : unsigned {
    UnspecifiedSocketError = 10000,
    InvalidPortOrName = 10001,
    CantFindNamedHost = 10002,
    CantEstablishSocket = 10003,
    CantConnectToHost = 10004,
    HostTookTooLong = 10005,
    // A secure connection that could not be made.
    CertificateSelfSigned = 10010,
    CertificateExpired = 10011,
    CertificateWrongHost = 10012,
    CertificateUntrusted = 10013,
    SecureHandshakeFailed = 10014,
    ClosedInSecureHandshake = 10015,
    CertificateWeak = 10016,
    ClientCertificateRequired = 10017,
};

struct ResultCode {
    unsigned code;
    const char *text;
};

extern const std::array<ResultCode, CodeCount> ResultCodes;
extern const std::array<ResultCode, 8> SecureConnectionCodes;

// Text of a code outside the table.
extern const char *const UnknownReasonText;

// Filter presets: Type A reports every code except 200, Type B only the worst offenders.
extern const char *const FilterTypeA;
extern const char *const FilterTypeB;

// Position of the code in the table, or -1 for an unknown code.
int codePosition(unsigned code);

// Whether the code is one of the table or of the secure-connection failures.
bool isKnownCode(unsigned code);

// The code's text; UnknownReasonText for a code that is not known.
std::string codeText(unsigned code);

// Whether the filter reports the code: position p is reported unless character p is '0'; a
// secure-connection failure goes by the position of "Can't Connect to Host"; a code not known is
// always reported.
bool filterAllows(const std::string &filter, unsigned code);

} // namespace quorrel
