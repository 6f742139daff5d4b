#pragma once
// Turning a reference as written on a page into an absolute URL, against the parts of the page
// (or of its BASE HREF).

#include <string>
#include <string_view>

#include "trawlix/engine/text/url_parse.h"

namespace trawlix {

// True when the reference is taken as it stands: it begins with "http:/", or it names "://",
// "mailto:" or "news:" (ignoring case) before any "/", "?" or "#" of its own. Every other
// reference is relative, whatever scheme it names.
bool IsAbsoluteReference(std::string_view reference);

// Resolves reference against base (service, host or IP, port, path and file are used). The
// path of the result, absolute references included, has its "." and ".." segments removed
// (never climbing above "/"), so that one document has one spelling; the query, the name
// anchor and doubled slashes stay as written.
void ResolveReference(std::string_view reference, std::string &fullURL, const UrlParts &base);

} // namespace trawlix
