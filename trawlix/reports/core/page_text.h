#pragma once
// Text as it goes into report pages: every page is UTF-8; outside bytes are shown as UTF-8 when
// they form it, else as Windows-1252; texts from outside are escaped, in attributes too; marker
// comments keep their values but can never end early.

#include <string>

namespace trawlix {

// "<", ">", "&" and the double quote as entities; everything else unchanged.
std::string EscapeHTML(const std::string &value);
// Stored bytes as UTF-8 text for a page.
std::string pageText(const std::string &bytes);
// Stored bytes as escaped UTF-8 text: the form of every outside text in page content.
std::string htmlText(const std::string &bytes);
// A marker comment's value: line breaks become blanks and the comment closers "-->" and
// "--!>" lose their meaning ("-- >", "--! >"), so the value stays on its line inside the
// comment and reads back as written otherwise.
std::string markerValue(const std::string &text);
// The text without leading and trailing blanks.
std::string trimmedText(const std::string &text);

} // namespace trawlix
