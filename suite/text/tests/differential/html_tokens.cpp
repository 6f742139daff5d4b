// Prints the tokens of each page named on the command line as a browser's tokenizer would hand
// them to its tree builder, one line each, so that another HTML reader's tokens can be compared
// with them line by line (see tokenizer_differential.py, which prints the same format):
//   "=== <file>"                      before each page
//   "S\t<name>\t<attr>=<value>..."    a start tag ("S/" when self-closing), duplicates dropped
//   "E\t<name>"                       an end tag
//   "C\t<data>"                       a comment
//   "D\t<name>"                       a doctype
//   "T\t<text>"                       text (and CDATA), adjacent runs joined, references decoded
//                                     in ordinary text and in textarea and title
// As a browser does before it tokenizes, "\r\n" and "\r" read as "\n" (before references are
// decoded, so "&#13;" stays a CR, in text and in values alike); a NUL byte reads as U+FFFD
// everywhere but in ordinary text (in CDATA too, where the tree builder would replace it). A tag
// the page ends inside is dropped, as is "</>". Bytes below 0x20, 0x7F and '\' are written as
// escapes; every other byte as it is.

#include "suite/text/html_tokenizer.h"
#include "suite/text/url_reading.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

using namespace suite::html;

namespace {

std::string normalised(std::string_view text, bool keepNul)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else if (c == '\0' && !keepNul) {
            out += "\xEF\xBF\xBD";
        } else {
            out += c;
        }
    }
    return out;
}

// An attribute's value as a browser's tree builder gets it. The tokenizer reads the page as
// written, so its value holds a raw CR as a CR; a browser has turned it into a line feed before
// tokenizing, and only then decoded the references. A value with a raw CR is therefore read
// again from its text, normalised first and decoded after; any other is the tokenizer's own.
std::string valueAsBrowser(const Attribute &attribute, std::string_view page)
{
    const std::string_view written = attribute.valueRange.in(page);
    if (written.find('\r') == std::string_view::npos)
        return attribute.value;
    return suite::decodeCharacterReferences(normalised(written, false));
}

std::string escaped(std::string_view text)
{
    std::string out;
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (u < 0x20 || u == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", u);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

void printPage(const std::string &page, std::ostream &out)
{
    Tokenizer tokenizer(page);
    Token token;
    std::string text;
    auto flushText = [&] {
        if (!text.empty())
            out << "T\t" << escaped(text) << '\n';
        text.clear();
    };
    while (tokenizer.next(token)) {
        std::string_view content = token.content.in(page);
        switch (token.kind) {
        case TokenKind::Text:
        case TokenKind::CData:
            if (token.kind == TokenKind::CData) {
                text += normalised(content, false);
            } else if (token.textKind == TextKind::Data) {
                text += suite::decodeTextCharacterReferences(normalised(content, true));
            } else if (token.textKind == TextKind::EscapableRawText) {
                text += suite::decodeTextCharacterReferences(normalised(content, false));
            } else {
                text += normalised(content, false);
            }
            continue;
        case TokenKind::StartTag:
            if (!token.closed)
                continue;
            flushText();
            out << (token.selfClosing ? "S/\t" : "S\t") << escaped(normalised(token.name, false));
            for (const Attribute &attribute : token.attributes) {
                if (!attribute.duplicate) {
                    out << '\t' << escaped(normalised(attribute.name, false)) << '='
                        << escaped(valueAsBrowser(attribute, page));
                }
            }
            out << '\n';
            continue;
        case TokenKind::EndTag:
            if (!token.closed)
                continue;
            flushText();
            out << "E\t" << escaped(normalised(token.name, false)) << '\n';
            continue;
        case TokenKind::Comment:
            if (token.range.in(page) == "</>")
                continue;
            flushText();
            out << "C\t" << escaped(normalised(content, false)) << '\n';
            continue;
        case TokenKind::Doctype:
            flushText();
            out << "D\t" << escaped(normalised(token.name, false)) << '\n';
            continue;
        }
    }
    flushText();
}

} // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        std::ifstream file(argv[i], std::ios::binary);
        if (!file) {
            std::cerr << "cannot read " << argv[i] << '\n';
            return 2;
        }
        std::string page((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        std::cout << "=== " << argv[i] << '\n';
        printPage(page, std::cout);
    }
    return 0;
}
