// Fuzzes the suite's HTML tokenizer: with scripting on and off, its tokens must tile the input
// (each begins where the last ended, none is empty, the last ends at the input's end), every
// inner range must lie inside its token, and attribute ranges must follow each other in order.

#include "suite/text/html_tokenizer.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void checkTokens(std::string_view page, bool scripting)
{
    using namespace suite::html;
    Tokenizer tokenizer(page, TokenizerOptions{.scripting = scripting});
    Token token;
    std::size_t at = 0;
    while (tokenizer.next(token)) {
        check(token.range.begin == at && token.range.end > at && token.range.end <= page.size());
        check(tokenizer.position() == token.range.end);
        check(token.range.begin <= token.content.begin);
        check(token.content.begin <= token.content.end && token.content.end <= token.range.end);
        std::size_t previous = token.content.end;
        for (const Attribute &attribute : token.attributes) {
            check(previous <= attribute.nameRange.begin);
            check(attribute.nameRange.begin < attribute.nameRange.end);
            check(attribute.nameRange.end <= attribute.valueRange.begin);
            check(attribute.valueRange.begin <= attribute.valueRange.end);
            check(attribute.valueRange.end <= token.range.end);
            check(attribute.hasValue || attribute.valueRange.empty());
            check(!attribute.name.empty());
            previous = attribute.valueRange.end;
        }
        bool isTag = token.kind == TokenKind::StartTag || token.kind == TokenKind::EndTag;
        check(isTag || token.attributes.empty());
        check(!isTag || !token.name.empty());
        at = token.range.end;
    }
    check(at == page.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::string_view page(reinterpret_cast<const char *>(data), size);
    checkTokens(page, true);
    checkTokens(page, false);
    return 0;
}
