// The settings and run data of a test, one INITable row per key, and their defaults.

#include "trawlix/database/table_helpers.h"
#include "trawlix/database/test_database.h"

#include <cmath>
#include <optional>

namespace trawlix {

namespace {

// EMail and MaxPerMin have their own kinds because reading them differs from plain text and
// integer keys.
enum class Kind { Text, Integer, Boolean, EMail, MaxPerMin, List };

// Exactly one member pointer is set for each kind. List keys use integer for the count and list
// with listPrefix for the items.
struct Key {
    const char *name;
    Kind kind;
    std::string TestConfiguration::*text = nullptr;
    int16_t TestConfiguration::*integer = nullptr;
    bool TestConfiguration::*flag = nullptr;
    const char *listPrefix = nullptr;
    std::vector<std::string> TestConfiguration::*list = nullptr;
};

using C = TestConfiguration;

// The builders fill the aggregate by position, so the order of Key's members must not change.
Key textKey(const char *n, std::string C::*m) { return {n, Kind::Text, m}; }
Key intKey(const char *n, int16_t C::*m) { return {n, Kind::Integer, nullptr, m}; }
Key boolKey(const char *n, bool C::*m) { return {n, Kind::Boolean, nullptr, nullptr, m}; }
Key listKey(const char *count, int16_t C::*m, const char *prefix, std::vector<std::string> C::*l)
{
    return {count, Kind::List, nullptr, m, nullptr, prefix, l};
}

// Every key, in the order in which the configuration is read and written.
const std::vector<Key> &keys()
{
    // Order matters: NoEMail comes before EMail, so that when EMail is read, c.NoEMail already
    // holds its stored value.
    static const std::vector<Key> all{
        textKey("TestName", &C::TestName),
        textKey("RunStarted", &C::RunStarted),
        textKey("RunFinished", &C::RunFinished),
        intKey("Minutes", &C::Minutes),
        intKey("Hours", &C::Hours),
        boolKey("FTP", &C::FTP),
        boolKey("File", &C::File),
        boolKey("Gopher", &C::Gopher),
        boolKey("Mail", &C::Mail),
        boolKey("News", &C::News),
        boolKey("NNTP", &C::NNTP),
        boolKey("Prospero", &C::Prospero),
        boolKey("Telnet", &C::Telnet),
        boolKey("WAIS", &C::WAIS),
        boolKey("Warn", &C::Warn),
        boolKey("DoCGI", &C::DoCGI),
        boolKey("Skipped", &C::Skipped),
        boolKey("HTMLReport", &C::HTMLReport),
        boolKey("PrintedReport", &C::PrintedReport),
        boolKey("SortPage", &C::SortPage),
        boolKey("SortProblem", &C::SortProblem),
        boolKey("SortError", &C::SortError),
        boolKey("SeparateReport", &C::SeparateReport),
        boolKey("TogetherReport", &C::TogetherReport),
        textKey("ReportDir", &C::ReportDir),
        boolKey("ReportMulti", &C::ReportMulti),
        boolKey("HomeSite", &C::HomeSite),
        intKey("Retries", &C::Retries),
        intKey("WaitConnect", &C::WaitConnect),
        intKey("WaitResponse", &C::WaitResponse),
        boolKey("IgnoreRobotstxt", &C::IgnoreRobotstxt),
        boolKey("NoEMail", &C::NoEMail),
        {"EMail", Kind::EMail, &C::EMail},
        boolKey("NoSpeedLimit", &C::NoSpeedLimit),
        {"MaxPerMin", Kind::MaxPerMin, nullptr, &C::MaxPerMin},
        textKey("Browser", &C::Browser),
        listKey("TestCount", &C::TestCount, "URLTest", &C::URLTest),
        listKey("SkipCount", &C::SkipCount, "URLSkip", &C::URLSkip),
        boolKey("UseProxy", &C::UseProxy),
        boolKey("ProxyDNS", &C::ProxyDNS),
        textKey("ProxyServer", &C::ProxyServer),
        listKey("DontProxyCount", &C::DontProxyCount, "DontProxy", &C::DontProxy),
    };
    return all;
}

// A number as the configuration stores it: optional sign, digits, optional fraction (rounded
// half to even). Nothing when the text is not a number.
std::optional<double> numberOf(const std::string &text)
{
    // Only the whole trimmed text may form the number. For example, " 12 " gives 12, "3.5" rounds
    // to 4, "2.5" rounds to 2, and "-", "1e3" or "12a" give nothing.
    const std::string t(trimBlanks(text));
    size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        ++i;
    size_t digits = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9')
        ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9')
            ++i, ++digits;
    }
    // digits counts the figures before and after the point together, so ".5" is accepted (as 0)
    // and "." is not.
    if (digits == 0 || i != t.size())
        return std::nullopt;
    return std::nearbyint(std::strtod(t.c_str(), nullptr));
}

// Reading an integer key failed on its stored text.
struct BadNumber {
    int code;
    const char *message;
};

// An empty value reads as 0. Text that is not a number throws code 13, and a rounded value outside
// the int16 range, such as "40000", throws code 6.
int16_t toInt16(const std::string &text)
{
    auto n = numberOf(text.empty() ? "0" : text);
    if (!n)
        throw BadNumber{13, "Type mismatch"};
    if (*n > 32767 || *n < -32768)
        throw BadNumber{6, "Overflow"};
    return int16_t(*n);
}

} // namespace

// Sets only the members listed here; TestName, Skipped, ProxyDNS, ProxyServer and the three URL
// lists keep the values they already have.
void TestDatabase::SetConfigurationDefaults()
{
    DatabaseDirectory = dataDirectory_ + "/database";
    C &c = Config;
    c.ReportDir = dataDirectory_ + "/Reports";
    c.RunStarted.clear();
    c.RunFinished.clear();
    c.Minutes = 0;
    c.Hours = 0;
    c.FTP = c.File = c.Gopher = c.Mail = c.News = c.NNTP = c.Prospero = c.Telnet = c.WAIS = false;
    c.Warn = c.DoCGI = c.HomeSite = false;
    c.HTMLReport = true;
    c.PrintedReport = false;
    c.SortPage = true;
    c.SortProblem = c.SortError = false;
    c.SeparateReport = true;
    c.TogetherReport = false;
    c.ReportMulti = true;
    c.Retries = 2;
    c.WaitConnect = 30;
    c.WaitResponse = 30;
    c.NoEMail = false;
    c.EMail.clear();
    c.NoSpeedLimit = true;
    c.MaxPerMin = 12;
    c.IgnoreRobotstxt = false;
    c.TestCount = c.SkipCount = c.DontProxyCount = 0;
    c.UseProxy = false;
    c.Browser.clear();
}

// Stored as the text "True" or "False".
bool TestDatabase::PutINIBoolean(const std::string &key, bool flag)
{
    return UpdateINI(key, flag ? "True" : "False");
}

bool TestDatabase::GetINIBoolean(const std::string &key, bool &flag)
{
    std::string value;
    if (!RetrieveFromINI(key, value))
        return false;
    // Any casing of "true" gives true; any other text, including an empty one, gives false.
    flag = bytetext::equalsIgnoringCase(value, "true");
    return true;
}

// Opens the INITable cursor and reads every key in keys() order into Config. A failed
// RetrieveFromINI returns false at once, so the keys before it are already in Config. A bad number
// shows a box naming the "retrieving from" step.
bool TestDatabase::GetINIDBData()
{
    std::string step = "opening";
    // step says which phase failed. The cursor is closed on failure, but the connection is not.
    auto failure = [&](int code, const std::string &message) {
        dbErrorBox("GetINIDBData: An error occurred while " + step +
                       " the test Parameter Table to get the initialization data.",
                   {"Table: INITable"}, DbError(code, message));
        closeCursor(INITableRS);
        return false; // the database stays open
    };
    try {
        openDb();
        INITableRS = std::make_unique<TableCursor>(*db_, "INITable");
    } catch (const DbError &e) {
        return failure(e.code(), e.what());
    }

    step = "retrieving from";
    C &c = Config;
    std::string value;
    try {
        for (const Key &k : keys()) {
            switch (k.kind) {
            case Kind::Text:
                if (!RetrieveFromINI(k.name, c.*k.text))
                    return false;
                break;
            case Kind::Boolean:
                if (!GetINIBoolean(k.name, c.*k.flag))
                    return false;
                break;
            case Kind::Integer:
                if (!RetrieveFromINI(k.name, value))
                    return false;
                c.*k.integer = toInt16(value);
                break;
            case Kind::EMail:
                if (c.NoEMail) {
                    c.EMail.clear();
                } else if (!RetrieveFromINI(k.name, c.EMail)) {
                    return false;
                }
                break;
            case Kind::MaxPerMin:
                if (!RetrieveFromINI(k.name, value))
                    return false;
                // A stored value that is not a number falls back to 12 rather than failing, but a
                // number outside the int16 range still throws Overflow.
                c.MaxPerMin = numberOf(value) ? toInt16(value) : int16_t(12);
                break;
            case Kind::List: {
                if (!RetrieveFromINI(k.name, value))
                    return false;
                // A count of 0 or less leaves the list exactly as it was. Otherwise the list is
                // resized to count items, read from prefix0 to prefix(count-1).
                int16_t count = toInt16(value);
                c.*k.integer = count;
                if (count > 0) {
                    auto &list = c.*k.list;
                    list.assign(size_t(count), std::string());
                    for (int i = 0; i < count; ++i)
                        if (!RetrieveFromINI(k.listPrefix + std::to_string(i), list[size_t(i)]))
                            return false;
                }
                break;
            }
            }
        }
    } catch (const BadNumber &bad) {
        return failure(bad.code, bad.message);
    }

    // The cursor stays open: the INITable procedures that follow (the Options dialog's store,
    // the run data of a run) need it, and nothing else would open it again.
    return true;
}

// Writes a list as a count key plus numbered item keys. When the new count is lower than the
// stored one, the surplus items are deleted from the highest down and the count is lowered first.
// For example, a stored 5 and a new 3 delete items 4 and 3, write 3, write items 0 to 2, then
// write 3 again. Items past the end of list are written as empty text.
bool TestDatabase::putINIList(const std::string &countKey, const std::string &prefix,
                              int16_t count, const std::vector<std::string> &list)
{
    std::string stored;
    if (!RetrieveFromINI(countKey, stored))
        return false;
    auto n = numberOf(stored);
    // A stored count that is not a number counts as 0, so nothing is deleted.
    long storedCount = n ? long(*n) : 0;
    if (count < storedCount) {
        for (long i = storedCount - 1; i >= count; --i)
            if (!DeleteFromINI(prefix + std::to_string(i)))
                return false;
        if (!UpdateINI(countKey, std::to_string(count)))
            return false;
    }
    for (int j = 0; j < count; ++j)
        if (!UpdateINI(prefix + std::to_string(j), size_t(j) < list.size() ? list[size_t(j)] : ""))
            return false;
    return UpdateINI(countKey, std::to_string(count));
}

// Opens the INITable cursor, writes every key in keys() order and stops at the first failed write,
// then flushes.
bool TestDatabase::PutINIDBData()
{
    if (!guarded(
            "PutINIDBData:",
            [] {
                return Lines{"An error occurred while opening the test Parameter Table to save "
                             "the initialization data.",
                             "Table: INITable"};
            },
            [&] {
                openDb();
                INITableRS = std::make_unique<TableCursor>(*db_, "INITable");
                return true;
            },
            &INITableRS))
        return false;
    const C &c = Config;
    for (const Key &k : keys()) {
        bool ok = true;
        switch (k.kind) {
        case Kind::Text: ok = UpdateINI(k.name, c.*k.text); break;
        case Kind::Boolean: ok = PutINIBoolean(k.name, c.*k.flag); break;
        case Kind::Integer:
        // MaxPerMin is stored as a plain integer, which GetINIDBData reads back through toInt16.
        case Kind::MaxPerMin: ok = UpdateINI(k.name, std::to_string(c.*k.integer)); break;
        // With NoEMail set, an empty address is stored.
        case Kind::EMail: ok = UpdateINI(k.name, c.NoEMail ? std::string() : c.EMail); break;
        case Kind::List: ok = putINIList(k.name, k.listPrefix, c.*k.integer, c.*k.list); break;
        }
        if (!ok)
            return false;
    }
    // The configuration reaches the file now, not with the next write.
    return guarded(
        "PutINIDBData:",
        [] {
            return Lines{"An error occurred while saving the initialization data.",
                         "Table: INITable"};
        },
        [&] {
            openDb().flush();
            return true; // the cursor stays open, as after GetINIDBData
        },
        &INITableRS);
}

} // namespace trawlix
