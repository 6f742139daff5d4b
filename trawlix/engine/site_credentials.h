#pragma once
// Basic credentials for a URL answered 401: the site ID and password of the next starting URL
// that covers it.

#include "trawlix/database/records.h"
#include "trawlix/engine/text/url_parse.h"

#include <cstddef>
#include <string>

namespace trawlix {

// The search of one URL: it starts afresh when the URL passes the exclusions.
struct CredentialSearch {
    std::size_t CredentialIndex = 0;
    bool CredentialsLeft = true;
};

// True when the starting URL's credentials may go to the URL: the entry has a site ID; the URL
// is http or https, and https when the entry is (a password given for an https site never
// travels in plain text, while one given for an http site may go to the same site over TLS);
// its host, ignoring case, or its written address equals the entry's, which is not empty; it
// reaches the entry's server (SameSitePort: the same port, or http and https each on its
// default port); and its path and file begin with the entry's path.
bool CredentialsApply(const HomeSiteEntry &entry, const UniqueURLEntry &url);

// From CredentialIndex on, finds the first entry whose credentials apply. Found: ReqCredentials
// becomes the encoded credentials and the search moves past the entry. None: CredentialsLeft
// becomes false and ReqCredentials empty. Answers whether credentials were found.
bool GetNextSiteCredentials(const HomeSiteList &homeSites, const UniqueURLEntry &url,
                            CredentialSearch &search, std::string &ReqCredentials);

} // namespace trawlix
