#pragma once
// Turning a reference as written on a page into an absolute URL, against the parts of the page
// (or of its BASE HREF).

#include <string>
#include <string_view>

#include "trawlix/engine/text/url_parse.h"

namespace trawlix {

// True when the reference is taken as it stands: it begins with "http:/", it begins with a
// scheme other than http:, https: and shttp: ("tel:", "data:", "javascript:"), or it names
// "://", "mailto:" or "news:" (ignoring case) before any "/", "?" or "#" of its own.
bool IsAbsoluteReference(std::string_view reference);

// Resolves reference against base (service, host or IP, port, path and file are used). In a
// web URL, or a relative one against a web page, "\" reads as "/" before the query or the
// name anchor. An empty reference names the page itself, and so does "#" (never its folder). The result, absolute references
// included, is given in its one spelling (CanonicalURL).
void ResolveReference(std::string_view reference, std::string &fullURL, const UrlParts &base);

// One URL has one spelling. In a URL that names a server ("scheme://..."), the scheme and the
// host are lower-cased, the port loses its leading zeros and is dropped where it is the
// scheme's default (80 for http, 443 for https), and the path's "." and ".." segments (also
// written "%2e") are removed, never climbing above "/". The query, the name anchor, doubled
// slashes and other URLs stay as written.
void CanonicalURL(std::string &url);

} // namespace trawlix
