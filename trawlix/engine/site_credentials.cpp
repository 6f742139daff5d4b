/*
 * Finds the home-site entries whose login fits a URL and encodes them as Basic credentials, one at
 * a time. CredentialsApply matches the scheme, the host or address, the port and a path prefix.
 * GetNextSiteCredentials resumes from CredentialSearch's index, so each call offers the next entry
 * that fits and marks the search spent when none is left.
 */
#include "trawlix/engine/site_credentials.h"

#include "trawlix/engine/text/base64.h"
#include "trawlix/common/byte_text.h"


namespace trawlix {

bool CredentialsApply(const HomeSiteEntry &entry, const UniqueURLEntry &url)
{
    if (entry.SiteID.empty())
        return false;
    const bool secureURL = IsSecureService(url.ParsedService);
    if (!secureURL && !bytetext::equalsIgnoringCase(url.ParsedService, "http://"))
        return false;
    // A secure site's login is never sent to a plain http URL, while a plain site's login may go
    // to a secure one.
    if (IsSecureService(entry.Service) && !secureURL)
        return false;
    const bool sameHost =
        !entry.Host.empty() && bytetext::equalsIgnoringCase(url.ParsedHost, entry.Host);
    const bool sameAddress = !entry.IP.empty() && url.ParsedIP == entry.IP;
    if (!sameHost && !sameAddress)
        return false;
    if (!SameSitePort(url.ParsedService, EffectivePort(url.ParsedService, url.ParsedPort),
                      entry.Service, entry.Port))
        return false;
    const std::string target = url.ParsedPath + url.ParsedFile;
    // Prefix match on the path: an entry path "/private/" fits "/private/a.html" but not
    // "/pub/a.html", and an empty entry path fits every path.
    return target.compare(0, entry.Path.size(), entry.Path) == 0;
}

bool GetNextSiteCredentials(const HomeSiteList &homeSites, const UniqueURLEntry &url,
                            CredentialSearch &search, std::string &ReqCredentials)
{
    for (std::size_t i = search.CredentialIndex; i < homeSites.size(); ++i) {
        if (CredentialsApply(homeSites[i], url)) {
            ReqCredentials = EncodeBasicCredentials(homeSites[i].SiteID, homeSites[i].Password);
            search.CredentialIndex = i + 1;
            return true;
        }
    }
    search.CredentialsLeft = false;
    ReqCredentials.clear();
    return false;
}

} // namespace trawlix
