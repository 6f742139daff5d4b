// The URL dictionary: every URL text is stored once, in five slices of 255 characters, under a
// number that every other table uses; and the text helpers that build rows and queries.

#include "trawlix/database/table_helpers.h"
#include "trawlix/database/test_database.h"
#include "trawlix/platform/display_text.h"

namespace trawlix {

std::string TruncateWithEllipsis(const std::string &text, size_t size)
{
    // Lengths are in bytes. For example, 41 bytes with size 40 give 37 bytes plus "...". A size
    // below 3 leaves no room for the dots, so the text is simply cut.
    if (text.size() <= size)
        return text;
    if (size < 3)
        return text.substr(0, size);
    return text.substr(0, size - 3) + "...";
}

DbValue storedTitle(const std::string &title)
{
    constexpr size_t maxCharacters = 255;
    std::string text = utf8Text(title);
    // Where each character begins (UTF-8 continuation bytes are 10xxxxxx).
    std::vector<size_t> starts;
    // A byte whose top two bits are not 10 starts a character, so starts holds one byte offset per
    // character.
    for (size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            starts.push_back(i);
    // A title over 255 characters keeps its first 252 and adds "...", giving exactly 255:
    // starts[252] is the byte offset of the 253rd character.
    if (starts.size() > maxCharacters)
        text = text.substr(0, starts[maxCharacters - 3]) + "...";
    return DbUtf8Text{std::move(text)};
}

std::string titleText(const DbValue &stored) { return utf8Text(dbText(stored)); }

std::string MakeSQLSafe(const std::string &text)
{
    std::string out = text;
    for (char &c : out) {
        switch (c) {
        // These nine characters become ?, which sqlCriterion then treats as a one-character
        // wildcard, so any character matches where one of them stood. % and _ are kept.
        case '*': case ';': case '"': case '\'': case '|': case '=': case '#': case '[': case ']':
            c = '?';
            break;
        default:
            break;
        }
    }
    return out;
}

namespace {

// A pattern in which "?" stands for one character, as an escaped LIKE pattern in which "%" and
// "_" of the text match only themselves.
std::string likePattern(const std::string &pattern)
{
    std::string out;
    out.reserve(pattern.size() + 8);
    for (char c : pattern) {
        // ? is the only wildcard and becomes LIKE's _. %, _ and the backslash are escaped so they
        // match only themselves; for example a?b% becomes a_b\%.
        if (c == '?') {
            out += '_';
        } else {
            if (c == '%' || c == '_' || c == '\\')
                out += '\\';
            out += c;
        }
    }
    return out;
}

} // namespace

SqlCriterion sqlCriterion(const std::string &text, bool blankForEmpty)
{
    const std::string trimmed(trimBlanks(text));
    // Empty or all-blank text gives equality with one blank or with empty text. The blank matches
    // the " " that UpdateLongURLTable stores for an empty slice.
    if (trimmed.empty())
        return {false, blankForEmpty ? " " : ""};
    std::string safe = MakeSQLSafe(trimmed);
    // like is chosen only when the safe text holds a ?, whether from the input or from a replaced
    // character.
    return {safe.find('?') != std::string::npos, safe};
}

std::string MakeSQLCriterion(const std::string &text, bool blankForEmpty)
{
    SqlCriterion c = sqlCriterion(text, blankForEmpty);
    // The value cannot hold a double quote, since MakeSQLSafe turned it into ?, so the quotes
    // enclose it whole.
    return std::string(c.like ? "like \"" : "= \"") + c.value + "\"";
}

std::string criterionSql(const std::string &column, const SqlCriterion &c,
                         std::vector<DbValue> &params)
{
    // Each call appends one parameter, so params must be bound in the order the fragments appear
    // in the SQL.
    if (c.like) {
        params.emplace_back(likePattern(c.value));
        // The unary + keeps SQLite from using an index for this like term. The escape clause
        // matches the backslashes likePattern adds.
        return "+[" + column + "] like ? escape '\\'";
    }
    params.emplace_back(c.value);
    return "[" + column + "] = ?";
}

std::string PadResultCode(const std::string &code)
{
    // Right-aligns the code to five characters, so 304 gives "  304". Codes of five or more
    // characters are unchanged.
    return code.size() >= 5 ? code : std::string(5 - code.size(), ' ') + code;
}

std::string PadResultCode(int code)
{
    return PadResultCode(std::to_string(code));
}

bool TestDatabase::SplitURL(const std::string &callerName, const std::string &url,
                            std::string &part1, std::string &part2, std::string &part3,
                            std::string &part4, std::string &part5)
{
    std::string *parts[] = {&part1, &part2, &part3, &part4, &part5};
    // All five parts are cleared first, so a refused or short URL leaves the unused parts empty.
    for (auto *p : parts)
        p->clear();
    if (url.size() > MaxURLLength) {
        // A page can hold such a URL: refuse it, and let the caller give up as after any
        // failed table procedure, rather than ending the program.
        box({"SplitURL called from " + callerName,
             "We have encounter a URL that is too long for this program.",
             "The total lenght of the URL is " + std::to_string(url.size()),
             "We can only handle a total length of " + std::to_string(MaxURLLength),
             "The offending URL is: ", url, "Aborting test run!!!"});
        closeAfterFailure();
        return false;
    }
    // Cuts at every URLSliceLength until the text ends. For example, 600 characters give 255, 255
    // and 90, and parts four and five stay empty.
    for (size_t k = 0; k < 5 && k * URLSliceLength < url.size(); ++k)
        *parts[k] = url.substr(k * URLSliceLength, URLSliceLength);
    return true;
}

bool TestDatabase::UpdateLongURLTable(std::string &url, int32_t &number)
{
    // Copied before the body changes number and url, so failure lines show the parameters as they
    // were passed.
    const int32_t numberIn = number;
    const std::string urlIn = url;
    return guarded(
        "UpdateLongURLTable:",
        [&] {
            return Lines{"An error occurred while updating an item in the Long URL Table",
                         "Record Number Parameter: " + std::to_string(numberIn),
                         "URL Parameter: " + urlIn};
        },
        [&] {
            openDb();
            // -1 means find the text or add it. Any other number means read the text stored under
            // it into url.
            if (number == -1) {
                std::string s[5];
                if (!SplitURL("UpdateLongURLTable", url, s[0], s[1], s[2], s[3], s[4]))
                    return false;
                // Stored slices are never empty: an empty slice is kept as one blank, and the
                // query binds the same value.
                for (auto &slice : s)
                    if (slice.empty())
                        slice = " ";
                // The index compares ignoring case and only narrows the search; identity is exact.
                Statement &find = db_->cached(
                    "select LongNumber, URLPart1, URLPart2, URLPart3, URLPart4, URLPart5 "
                    "from LongURL indexed by LongURLIndex where URLPart1 = ? and URLPart2 = ? and "
                    "URLPart3 = ? and URLPart4 = ? and URLPart5 = ? "
                    "order by URLPart1, URLPart2, URLPart3, URLPart4, URLPart5, LongNumber");
                for (int i = 0; i < 5; ++i)
                    find.bind(i + 1, s[i]);
                // Rows come in part order and then by number, so among exact equals the lowest
                // number wins. Rows equal only when case is ignored are passed over.
                while (find.step()) {
                    bool equal = true;
                    for (int i = 0; i < 5 && equal; ++i)
                        equal = std::get<std::string>(find.column(i + 1)) == s[i];
                    if (equal) {
                        number = dbInt32(find.column(0));
                        // Reset before returning so the cached statement can run again.
                        find.reset();
                        return true;
                    }
                }
                find.reset();
                // The new row is added already marked used, and its rowid becomes the number
                // returned.
                Statement &add = db_->cached("insert into LongURL (URLPart1, URLPart2, URLPart3, "
                                             "URLPart4, URLPart5, URLUsed) "
                                             "values (?, ?, ?, ?, ?, 1)");
                for (int i = 0; i < 5; ++i)
                    add.bind(i + 1, s[i]);
                add.run();
                number = int32_t(db_->lastInsertRowid());
                return true;
            }

            Statement &read =
                db_->cached("select URLPart1, URLPart2, URLPart3, URLPart4, URLPart5, "
                            "URLUsed from LongURL where LongNumber = ?");
            read.bind(1, int64_t(number));
            if (!read.step()) {
                read.reset();
                box({"UpdateLongURLTable:", "Logic error updating an item in the Long URL Table",
                     "No record was found for a Record Number used as a parameter",
                     "Record Number Parameter: " + std::to_string(numberIn),
                     "URL Parameter: " + urlIn});
                closeAfterFailure();
                return false;
            }
            // Trimming each slice drops the blank fillers, and with them any blanks the text
            // itself had at slice edges.
            std::string text;
            for (int i = 0; i < 5; ++i)
                text += trimBlanks(dbText(read.column(i)));
            bool used = dbBool(read.column(5));
            read.reset();
            // The mark is written only when unset, so repeated reads add no writes.
            if (!used)
                markUrlUsed(*db_, int64_t(number));
            url = text;
            return true;
        },
        &SiteTableRS);
}

std::vector<int32_t> TestDatabase::findDictionaryRows(const std::string (&s)[5])
{
    std::vector<DbValue> params;
    std::string sql = "select LongNumber, URLPart1, URLPart2, URLPart3, URLPart4, URLPart5 "
                      "from LongURL where ";
    for (int i = 0; i < 5; ++i)
        sql += (i ? " and " : "") +
               criterionSql("URLPart" + std::to_string(i + 1), sqlCriterion(s[i], true), params);
    Statement q(*db_, sql);
    // params were appended in fragment order, so each one's position is its bind index.
    for (size_t i = 0; i < params.size(); ++i)
        q.bind(int(i + 1), params[i]);
    std::vector<int32_t> numbers;
    while (q.step()) {
        bool equal = true;
        for (int i = 0; i < 5 && equal; ++i)
            equal = trimBlanks(dbText(q.column(i + 1))) == s[i];
        if (equal)
            numbers.push_back(dbInt32(q.column(0)));
    }
    return numbers;
}

} // namespace trawlix
