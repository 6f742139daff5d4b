/*
 * Tests how CheckDocumentStructure turns a stream of tag codes into structure warnings. Each
 * sequence runs against a fresh StructureState, which carries what has been seen across calls.
 * Warnings go to a RecordingStore, which keeps them in order and can be made to refuse one.
 * Sequences are given either as codes directly or as raw tag text passed through ClassifyTag. The
 * checks compare the exact warning texts and their order, read the state flags, and test what a
 * refused warning does to the return value.
 */
#include "trawlix/engine/text/html_structure.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace trawlix {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Keeps every accepted warning in arrival order. When failAt equals the number already kept, it
// refuses that warning and returns false without storing it. So failAt = 1 keeps the first warning
// and fails the second, and the default -1 never matches a size.
class RecordingStore : public DocumentWarningStore {
public:
    bool AddDocumentWarning(const std::string &message) override
    {
        if (failAt == static_cast<int>(warnings.size()))
            return false;
        warnings.push_back(message);
        return true;
    }
    std::vector<std::string> warnings;
    int failAt = -1;
};

// Feeds the codes through one fresh state and store and expects every call to return true. When
// end is given, the final state is copied into it so a test can read the flags. Returns the
// warnings in order.
std::vector<std::string> run(std::initializer_list<int> codes, StructureState *end = nullptr)
{
    StructureState state;
    RecordingStore store;
    for (int code : codes)
        EXPECT_TRUE(CheckDocumentStructure(state, code, store));
    if (end)
        *end = state;
    return store.warnings;
}

// Wording used when a comment comes before <html>; the "other tag first" case shows that a
// TagOther first gives the different text "The document is missing the <html> tag!".
const std::string noHtml = "Document is missing the <html> tag!";

TEST(CheckDocumentStructure, TagSequences)
{
    // Each case lists the codes fed in order and the exact warnings expected in order, blanks
    // included. A sequence with no EndOfDocument never produces the closing list of missing tags.
    const struct {
        const char *what;
        std::vector<int> codes;
        std::vector<std::string> warnings;
    } cases[] = {
        {"plain text", {EndOfDocument},
         {"Document is missing <html>, </html>, <head>, </head>, <body>, </body> tags!"}},
        {"well formed",
         {TagDoctype, TagHtml, TagHead, TagTitle, TagBase, TagMeta, TagLink, TagHeadEnd,
          TagBodyAttr, TagAnchor, TagOther, TagComment, TagImage, TagBodyEnd, TagHtmlEnd,
          EndOfDocument},
         {}},
        {"comment first",
         {TagComment, TagHtml, TagDoctype},
         {noHtml, "The <html> tag is in the wrong location!",
          "The <!DOCTYPE tag must be the first tag in the document!"}},
        {"other tag first uses its own text",
         {TagOther, TagLink, TagTooShort},
         {"The document is missing the <html> tag!"}},
        {"repeated html and doctype",
         {TagDoctype, TagDoctype, TagHtml, TagHtml},
         {"Document has more than one <!DOCTYPE tag!", "Document has more than one <html> tag!"}},
        {"title outside the head",
         {TagHtml, TagTitle, TagHead},
         {"<title> tag should be contained within the <head> and </head> tags - the <head> tag "
          "is missing!",
          "The <head> tag is in the wrong location!"}},
        {"base after the head",
         {TagHtml, TagHead, TagHeadEnd, TagBase, TagTitle},
         {"<base tag should be contained within the <head>  and </head> tags!",
          "<title> tag should be contained within the <head>  and </head> tags!"}},
        {"base without any head",
         {TagHtml, TagBase},
         {"<base tag should be contained within the <head> and </head> tags - the <head> tag is "
          "missing!"}},
        {"body in the open head",
         {TagHtml, TagHead, TagBody},
         {"Document has a <head> tag but is apparently missing the </head> tag!"}},
        {"end of body in the open head",
         {TagHtml, TagHead, TagBodyEnd},
         {"Document has a <head> tag but is apparently missing the </head> tag.",
          "Document is missing the <body> or <frameset> tag!"}},
        {"anchor in the open head",
         {TagHtml, TagHead, TagAnchor},
         {"Document is missing the </head> tag!", "Document is missing <body> or <frameset> tag!"}},
        {"no head at all before the body",
         {TagHtml, TagBody, TagAnchor},
         {"Document has no <head> or </head> tags!"}},
        {"anchor after a head reported missing",
         {TagHtml, TagTitle, TagAnchor},
         {"<title> tag should be contained within the <head> and </head> tags - the <head> tag "
          "is missing!",
          "Document is missing the </head> tag!", "Document is missing <body> or <frameset> tag!"}},
        {"title after a head end reported missing",
         {TagHtml, TagHead, TagAnchor, TagTitle},
         {"Document is missing the </head> tag!", "Document is missing <body> or <frameset> tag!",
          "<title> tag should be contained within the <head>  and </head> tags!"}},
        {"body after a head reported missing (form A says nothing)",
         {TagHtml, TagTitle, TagBody},
         {"<title> tag should be contained within the <head> and </head> tags - the <head> tag "
          "is missing!"}},
        {"head end without head",
         {TagHtml, TagHeadEnd, TagHeadEnd},
         {"Document is missing the <head> tag!", "Document has more than one </head> tag!"}},
        {"head repeated",
         {TagHtml, TagHead, TagHead},
         {"Document contains more than one <head> tag!"}},
        {"late body",
         {TagHtml, TagHead, TagHeadEnd, TagImage, TagBody},
         {"Document is missing <body> or <frameset> tag!",
          "The <body> or <frameset> tag is in the wrong location!"}},
        {"frameset counts as the body",
         {TagHtml, TagHead, TagHeadEnd, TagFramesetAttr, TagFrameAttr, TagFrame,
          TagFramesetEnd, TagHtmlEnd, EndOfDocument},
         {}},
        {"nested frameset",
         {TagHtml, TagHead, TagHeadEnd, TagFrameset, TagFramesetAttr},
         {"The document has more than one <body> or <frameset> tag!"}},
        {"one tag missing at the end",
         {TagHtml, TagHead, TagHeadEnd, TagBody, TagBodyEnd, EndOfDocument},
         {"Document is missing </html> tag!"}},
        {"tags reported missing are not listed again",
         {TagComment, TagAnchor, EndOfDocument},
         {noHtml, "Document has no <head> or </head> tags!",
          "Document is missing <body> or <frameset> tag!",
          "Document is missing </html>, </body> tags!"}},
        {"codes without rules",
         {TagHtml, TagHead, TagHeadEnd, TagBody, TagMeta, TagObject, TagEmbed},
         {}},
    };
    // Each case gets its own state and store, so flags from one sequence never leak into the next.
    // A failed ASSERT_TRUE returns from the whole test body, so the remaining cases are then
    // skipped.
    for (const auto &c : cases) {
        StructureState state;
        RecordingStore store;
        for (int code : c.codes)
            ASSERT_TRUE(CheckDocumentStructure(state, code, store)) << c.what;
        // ElementsAreArray fails on an extra, missing or reordered warning, not only on different
        // text.
        EXPECT_THAT(store.warnings, ElementsAreArray(c.warnings)) << c.what;
    }
}

// Documents as the scanner meets their tags: "<html" and "<head" count with attributes too,
// written in either case; a tag that only begins like them is another tag.
TEST(CheckDocumentStructure, FrameTagsWithOrWithoutAttributes)
{
    // Raw tag texts as a scanner would meet them; each is classified by ClassifyTag before it is
    // checked.
    const struct {
        const char *what;
        std::vector<const char *> tags; // the end of the document follows the last
        std::vector<std::string> warnings;
    } cases[] = {
        {"attributes, lower case",
         {"<!doctype html>", "<html lang=\"en\">", "<head profile=x>", "<title>", "</head>",
          "<body class=x>", "<a href=x>", "</body>", "</html>"},
         {}},
        {"attributes, upper case",
         {"<HTML LANG=en>", "<HEAD ID=h>", "<TITLE>", "</HEAD>", "<BODY>", "</BODY>", "</HTML>"},
         {}},
        {"no attributes, either case",
         {"<html>", "<HEAD>", "</head>", "<BODY>", "</body>", "</HTML>"},
         {}},
        {"a second html with attributes",
         {"<html>", "<Html lang=en>", "<head>", "</head>", "<body>", "</body>", "</html>"},
         {"Document has more than one <html> tag!"}},
        {"a second head with attributes",
         {"<html lang=en>", "<head>", "<head id=h>", "</head>", "<body>", "</body>", "</html>"},
         {"Document contains more than one <head> tag!"}},
        {"header is no head",
         {"<html lang=en>", "<header class=top>", "<body>", "</body>", "</html>"},
         {"Document has no <head> or </head> tags!"}},
        {"html5 is no html",
         {"<html5>", "<head>", "</head>", "<body>", "</body>", "</html>"},
         {"The document is missing the <html> tag!"}},
    };
    for (const auto &c : cases) {
        StructureState state;
        RecordingStore store;
        // The tag text is streamed after the case name so a failure names the tag whose call
        // returned false.
        for (const char *tag : c.tags)
            ASSERT_TRUE(CheckDocumentStructure(state, ClassifyTag(tag), store)) << c.what << tag;
        // EndOfDocument is sent after the last tag; a complete document must then add nothing. In
        // the html5 case "<html5>" classifies as TagOther, so the first tag is another tag and
        // gets that case's wording, and "<header>" leaves the body with no head before it.
        ASSERT_TRUE(CheckDocumentStructure(state, EndOfDocument, store)) << c.what;
        EXPECT_THAT(store.warnings, ElementsAreArray(c.warnings)) << c.what;
    }
}

// Reads the state flags left after short sequences, as the run helper copies them out.
TEST(CheckDocumentStructure, FlagsMoveFromMissingToSeen)
{
    StructureState state;
    // The comment makes <html> be reported missing, yet the later TagHtml still leaves html at 1.
    run({TagComment, TagHtml}, &state);
    EXPECT_EQ(state.html, 1);
    // A title with no head reports the head missing and sets head to -1, while headEnd stays 0
    // because nothing has touched it yet.
    run({TagHtml, TagTitle}, &state);
    EXPECT_EQ(state.head, -1);
    EXPECT_EQ(state.headEnd, 0);
}

// With failAt = 1, the store accepts the first warning and refuses the second.
TEST(CheckDocumentStructure, FailedStoreAnswersFalseAtOnce)
{
    StructureState state;
    RecordingStore store;
    store.failAt = 1; // the second warning fails
    // TagHtml first produces no warning, so the store is not used yet.
    ASSERT_TRUE(CheckDocumentStructure(state, TagHtml, store));
    // An anchor with no head and no body warns about the head (kept), then about the body
    // (refused). The refusal makes this call return false.
    EXPECT_FALSE(CheckDocumentStructure(state, TagAnchor, store));
    // Only the head warning is kept; nothing after the refused one is recorded.
    EXPECT_THAT(store.warnings, ElementsAre("Document has no <head> or </head> tags!"));
    // The step that gave the kept warning has already marked both head and headEnd as -1 before
    // the refusal.
    EXPECT_EQ(state.head, -1);
    EXPECT_EQ(state.headEnd, -1);
}

} // namespace
} // namespace trawlix
