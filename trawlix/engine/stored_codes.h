#pragma once
// Every result code the link test stores besides the HTTP status of a reply, with the text it
// stores beside it and the result type it files it under: the one list of them, from which the
// help page's table of result codes is checked. Where the stored text varies, the entry gives
// its form, the varying part in angle brackets ("<name> is missing the '=' sign"). A code stored
// with several fixed texts has an entry for each.

#include <string>
#include <vector>

namespace trawlix {

struct StoredCode {
    int code;
    std::string text;
    int resultType; // ResultBroken, ResultCant, ResultSkipped or ResultWarning
};

// In ascending order of code.
const std::vector<StoredCode> &StoredResultCodes();

// Whether a stored code is the end of a secure handshake or its certificate check (27001 to
// 27006, 27008, 27009). Such a result depends on the name the connection asked for (the server
// may pick its certificate by it), so a host row keeps it for that name alone; a refused or
// silent server, or a proxy's refusal, holds for every name of the address.
bool IsNameBoundResult(int code);

} // namespace trawlix
