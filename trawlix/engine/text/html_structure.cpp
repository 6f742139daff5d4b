/*
 * Runs the structure checks one tag code at a time. Each call wraps the caller's StructureState
 * and warning store in a short-lived Checker, so all memory of earlier tags lives in the state's
 * flags. A flag of 0 means the tag has not been seen and 1 that it has. A flag of -1 means its
 * absence was already reported, which turns a later sighting into a wrong-location warning rather
 * than a second missing-tag warning. Any false from AddDocumentWarning stops the check and is
 * returned, and EndOfDocument sums up in one warning the flags still at 0.
 */
#include "trawlix/engine/text/html_structure.h"

namespace trawlix {

namespace {

class Checker {
public:
    Checker(StructureState &state, DocumentWarningStore &store) : s(state), store_(store) {}

    bool warn(const char *text) { return store_.AddDocumentWarning(text); }

    // Reports a missing <html> only once: the first tag seen before it sets the flag to -1, and
    // later tags then pass silently.
    bool htmlCheck(const char *text)
    {
        if (s.html != 0)
            return true;
        s.html = -1;
        return warn(text);
    }

    // Both head flags still 0: the head is missing altogether.
    bool noHead()
    {
        // Both flags go to -1, so neither head check form reports this head again.
        s.head = -1;
        s.headEnd = -1;
        return warn("Document has no <head> or </head> tags!");
    }

    // Form A: only a head that was seen is reported as left open.
    bool headCheckA(const char *text)
    {
        if (s.head == 0 && s.headEnd == 0)
            return noHead();
        if (s.head == 1 && s.headEnd == 0) {
            s.headEnd = -1;
            return warn(text);
        }
        return true;
    }

    // Form B: a head seen or reported missing, and not closed.
    bool headCheckB()
    {
        if (s.head == 0 && s.headEnd == 0)
            return noHead();
        if (s.head != 0 && s.headEnd == 0) {
            s.headEnd = -1;
            return warn("Document is missing the </head> tag!");
        }
        return true;
    }

    bool check(int code);

private:
    bool endOfDocument();

    StructureState &s;
    DocumentWarningStore &store_;
};

bool Checker::check(int code)
{
    switch (code) {
    case TagOther:
    case TagLink:
    case TagTooShort:
        return htmlCheck("The document is missing the <html> tag!");
    case TagHtml:
        // Both tests read the flag before it is set to 1. A second <html> warns of a duplicate,
        // and an <html> after a missing-<html> warning warns of its place.
        if (s.html == 1 && !warn("Document has more than one <html> tag!"))
            return false;
        if (s.html == -1 && !warn("The <html> tag is in the wrong location!"))
            return false;
        s.html = 1;
        return true;
    case TagHtmlEnd:
        if (!htmlCheck("The document is missing the <html> tag!"))
            return false;
        s.htmlEnd = 1;
        return true;
    case TagHead:
        if (!htmlCheck("Document is missing the <html> tag!"))
            return false;
        // As with <html>: -1 means a missing head was reported earlier (by a </head>, base, title
        // or body check), so this <head> comes too late.
        if (s.head == -1 && !warn("The <head> tag is in the wrong location!"))
            return false;
        if (s.head == 1 && !warn("Document contains more than one <head> tag!"))
            return false;
        s.head = 1;
        return true;
    case TagHeadEnd:
        if (!htmlCheck("Document is missing the <html> tag!"))
            return false;
        // A </head> with no <head> reports the head missing and marks it -1, so later head checks
        // treat it as already reported.
        if (s.head == 0) {
            s.head = -1;
            if (!warn("Document is missing the <head> tag!"))
                return false;
        }
        if (s.headEnd == -1 && !warn("The </head> tag is in the wrong location!"))
            return false;
        if (s.headEnd == 1 && !warn("Document has more than one </head> tag!"))
            return false;
        s.headEnd = 1;
        return true;
    case TagBody:
    case TagBodyAttr:
    case TagFrameset:
    case TagFramesetAttr:
        if (!htmlCheck("Document is missing the <html> tag!"))
            return false;
        if (!headCheckA("Document has a <head> tag but is apparently missing the </head> tag!"))
            return false;
        // A body flag of -1 comes from an end tag or a content tag met before any <body> or
        // <frameset>.
        if (s.body == -1 && !warn("The <body> or <frameset> tag is in the wrong location!"))
            return false;
        if (s.body == 1 && !warn("The document has more than one <body> or <frameset> tag!"))
            return false;
        s.body = 1;
        return true;
    case TagBodyEnd:
    case TagFramesetEnd:
        if (!htmlCheck("Document is missing the <html> tag!"))
            return false;
        if (!headCheckA("Document has a <head> tag but is apparently missing the </head> tag."))
            return false;
        // An end with no start marks the body missing (-1) and leaves it there, so a later <body>
        // is reported as misplaced rather than as a duplicate.
        if (s.body == 0) {
            s.body = -1;
            if (!warn("Document is missing the <body> or <frameset> tag!"))
                return false;
        }
        s.bodyEnd = 1;
        return true;
    case TagAnchor:
    case TagImage:
    case TagMap:
    case TagArea:
    case TagFrame:
    case TagFrameAttr:
    case TagIframe:
    case TagIframeAttr:
        if (!htmlCheck("Document is missing the <html> tag!") || !headCheckB())
            return false;
        // Content tags report a missing body once; the warning's result is the answer, and no
        // further check follows here.
        if (s.body == 0) {
            s.body = -1;
            return warn("Document is missing <body> or <frameset> tag!");
        }
        return true;
    case TagComment:
        return htmlCheck("Document is missing the <html> tag!");
    case TagDoctype:
        // Any tag that went through htmlCheck first (html at 1 or at -1) makes a later doctype
        // misplaced.
        if (s.html != 0 && !warn("The <!DOCTYPE tag must be the first tag in the document!"))
            return false;
        if (s.doctype != 0 && !warn("Document has more than one <!DOCTYPE tag!"))
            return false;
        s.doctype = 1;
        return true;
    case TagBase:
    case TagTitle: {
        if (!htmlCheck("Document is missing the <html> tag!"))
            return false;
        const bool base = code == TagBase;
        // Only the first base or title seen with no head reports it, marking head -1. A base or
        // title after </head>, or after noHead set headEnd to -1, warns each time.
        if (s.head == 0) {
            s.head = -1;
            return warn(base ? "<base tag should be contained within the <head> and "
                               "</head> tags - the <head> tag is missing!"
                             : "<title> tag should be contained within the <head> and "
                               "</head> tags - the <head> tag is missing!");
        }
        if (s.headEnd != 0) {
            return warn(base ? "<base tag should be contained within the <head>  and </head> tags!"
                             : "<title> tag should be contained within the <head>  and </head> "
                               "tags!");
        }
        return true;
    }
    case EndOfDocument:
        return endOfDocument();
    default:
        return true;
    }
}

bool Checker::endOfDocument()
{
    struct Item {
        std::int16_t flag;
        const char *text;
    };
    // Example: a page with only <html>, <head> and </head> leaves htmlEnd, body and bodyEnd at 0,
    // giving "Document is missing </html>, <body>, </body> tags!". Flags at -1 were reported
    // already and are skipped.
    const Item items[] = {{s.html, "<html>"}, {s.htmlEnd, "</html>"}, {s.head, "<head>"},
                          {s.headEnd, "</head>"}, {s.body, "<body>"}, {s.bodyEnd, "</body>"}};
    std::string list;
    int count = 0;
    for (const Item &item : items) {
        if (item.flag != 0)
            continue;
        // The separator goes before every name but the first; a single name takes the singular "
        // tag!".
        if (count++ > 0)
            list.append(", ");
        list.append(item.text);
    }
    if (count == 0)
        return true;
    return store_.AddDocumentWarning("Document is missing " + list
                                     + (count == 1 ? " tag!" : " tags!"));
}

} // namespace

bool CheckDocumentStructure(StructureState &state, int tagCode, DocumentWarningStore &store)
{
    // The Checker holds only references, so each call's flag changes land in the caller's state
    // for the next tag.
    return Checker(state, store).check(tagCode);
}

} // namespace trawlix
