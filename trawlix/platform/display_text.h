#pragma once
// Turning stored bytes into text for a person: valid UTF-8 is shown as UTF-8, anything else as
// Windows-1252.

#include <QString>
#include <string>

namespace trawlix {

QString displayText(const std::string &bytes);
// The same reading in UTF-8 bytes: valid UTF-8 as it stands, anything else from Windows-1252.
std::string utf8Text(const std::string &bytes);

} // namespace trawlix
