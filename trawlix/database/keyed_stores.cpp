// The three tables reached by key: configuration values, the host cache and the exclusions.

#include "trawlix/database/table_helpers.h"
#include "trawlix/database/test_database.h"

#include <strings.h>

namespace trawlix {

namespace {

// Builds the one context line shown in a host-cache error box; the fields are joined as they
// stand, so an empty name or IP shows as nothing after its label.
std::string hostContext(const HostIPEntry &e)
{
    return "Host Name: " + e.HostName + " IP: " + e.HostIP + " Port: " + e.HostPort;
}

// Looks a host up by name and port when the entry has a name, else by IP and port, so a caller
// that knows only the IP must leave HostName empty; found tells whether the cursor now rests on a
// matching row.
void seekHost(TableCursor &rs, const HostIPEntry &e, bool &found)
{
    if (!e.HostName.empty()) {
        rs.setIndex("HostNameIndex");
        found = rs.seek({e.HostName, e.HostPort});
    } else {
        rs.setIndex("HostIPIndex");
        found = rs.seek({e.HostIP, e.HostPort});
    }
}

// Writes every stored host field onto the cursor's current row; the caller must call addNew or
// edit before it and update after it, as InsertIntoHostIP and UpdateHostIP do.
void writeHost(TableCursor &rs, const HostIPEntry &e)
{
    rs.set("HostName", e.HostName);
    rs.set("HostIP", e.HostIP);
    rs.set("HostPort", e.HostPort);
    rs.set("HostSpecial", e.HostSpecial);
    rs.set("WinSockStat", e.WinSockStat);
    rs.set("WinSockMsg", e.WinSockMsg);
    rs.set("NoResponse", int64_t(e.NoResponse));
}

} // namespace

// Gives the value for error boxes only: for a key starting with URLTest in any case, the text
// after the second comma becomes eight asterisks. For "a,b,secret" second is 3, so the result is
// "a,b,********"; with fewer than two commas, or a second comma at the very end, the value comes
// back unchanged.
std::string TestDatabase::maskedINIValue(const std::string &key, const std::string &value) const
{
    // A starting-URL entry carries a password after its second comma: never show it.
    if (strncasecmp(key.c_str(), "URLTest", 7) != 0)
        return value;
    size_t first = value.find(',');
    size_t second = first == std::string::npos ? first : value.find(',', first + 1);
    if (second == std::string::npos || second + 1 >= value.size())
        return value;
    return value.substr(0, second + 1) + "********";
}

// Adds a row without checking for an existing key; UpdateINI calls it only after its seek has
// missed.
bool TestDatabase::InsertIntoINI(const std::string &key, const std::string &value)
{
    return guarded(
        "InsertIntoINI: An error occurred while inserting an item in the test Parameter Table",
        [&] {
            return Lines{"Table: INITable Item Key: " + key +
                         " Item Value: " + maskedINIValue(key, value)};
        },
        [&] {
            TableCursor &rs = openCursor(INITableRS);
            rs.addNew();
            rs.set("ItemKey", key);
            rs.set("ItemValue", value);
            rs.update();
            return true;
        });
}

// Updates a key's value, or inserts it when the key is absent; missing is only noted inside the
// guarded step, and the insert runs afterwards so that it gets its own guard and error box.
bool TestDatabase::UpdateINI(const std::string &key, const std::string &value)
{
    bool missing = false;
    const bool ok = guarded(
        "UpdateINI:",
        [&] {
            return Lines{"An error occurred while updating an item in the test Parameter Table",
                         "Table: INITable Item Key: " + key +
                             " Item Value: " + maskedINIValue(key, value)};
        },
        [&] {
            TableCursor &rs = openCursor(INITableRS);
            rs.setIndex("ItemKeyIndex");
            if (!rs.seek({key})) {
                missing = true;
                return true;
            }
            rs.edit();
            rs.set("ItemValue", value);
            rs.update();
            return true;
        },
        &INITableRS);
    // The insert is tried only when the update step succeeded and found no row.
    return ok && (!missing || InsertIntoINI(key, value));
}

// Value is cleared first, so a missing key or a failure leaves it empty; a missing key still
// returns true.
bool TestDatabase::RetrieveFromINI(const std::string &key, std::string &value)
{
    value.clear();
    return guarded(
        "RetrieveFromINI: An error occurred while retrieving an item from the test Parameter "
        "Table",
        [&] {
            // Here value holds whatever had been read when the failure came, which is usually
            // nothing.
            return Lines{"Table: INITable Item Key: " + key +
                         " Item Value: " + maskedINIValue(key, value)};
        },
        [&] {
            TableCursor &rs = openCursor(INITableRS);
            rs.setIndex("ItemKeyIndex");
            if (rs.seek({key}))
                value = dbText(rs.get("ItemValue"));
            return true;
        },
        &INITableRS);
}

// Deleting a key that isn't there is not an error.
bool TestDatabase::DeleteFromINI(const std::string &key)
{
    return guarded(
        "DeleteFromINI: An error occurred while deleting an item in the test Parameter Table",
        [&] { return Lines{"Table: INITable Item Key: " + key}; },
        [&] {
            TableCursor &rs = openCursor(INITableRS);
            rs.setIndex("ItemKeyIndex");
            if (rs.seek({key}))
                rs.deleteCurrent();
            return true;
        },
        &INITableRS);
}

// No duplicate check is made here; callers look the host up first with RetrieveFromHostIP.
bool TestDatabase::InsertIntoHostIP(const HostIPEntry &entry)
{
    return guarded(
        "InsertIntoHostIP: An error occurred while inserting a record into the Host/IP Table",
        [&] { return Lines{hostContext(entry)}; },
        [&] {
            TableCursor &rs = openCursor(HostIPTableRS);
            rs.addNew();
            writeHost(rs, entry);
            rs.update();
            return true;
        });
}

// The entry is both key and result: its name (or IP) and port pick the row, and on a hit every
// field, the key fields included, is overwritten with the stored ones.
bool TestDatabase::RetrieveFromHostIP(HostIPEntry &entry, bool &found)
{
    found = false;
    return guarded(
        "RetrieveFromHostIP: An error occurred while retrieving a record from the Host/IP Table",
        [&] { return Lines{hostContext(entry)}; },
        [&] {
            TableCursor &rs = openCursor(HostIPTableRS);
            seekHost(rs, entry, found);
            if (found) {
                entry.HostName = dbText(rs.get("HostName"));
                entry.HostIP = dbText(rs.get("HostIP"));
                entry.HostPort = dbText(rs.get("HostPort"));
                entry.HostSpecial = dbText(rs.get("HostSpecial"));
                entry.WinSockStat = dbText(rs.get("WinSockStat"));
                entry.WinSockMsg = dbText(rs.get("WinSockMsg"));
                entry.NoResponse = dbBool(rs.get("NoResponse"));
            }
            return true;
        });
}

// The row must already exist: a miss shows its own box, closes after failure and returns false
// rather than inserting.
bool TestDatabase::UpdateHostIP(const HostIPEntry &entry)
{
    const char *heading =
        "UpdateHostIP: An error occurred while updating a record from the Host/IP Table";
    return guarded(
        heading, [&] { return Lines{hostContext(entry)}; },
        [&] {
            TableCursor &rs = openCursor(HostIPTableRS);
            bool found = false;
            seekHost(rs, entry, found);
            if (!found) {
                box({heading, hostContext(entry),
                     "Error message: The record was not found(it should have been there)!"});
                closeAfterFailure();
                return false;
            }
            rs.edit();
            writeHost(rs, entry);
            rs.update();
            return true;
        });
}

// The exclusion URL is stored as its long-URL table number rather than as text, so it is looked up
// or added there first; a failure there stops the insert.
bool TestDatabase::InsertIntoExclusion(const ExclusionEntry &entry)
{
    std::string text = entry.ExclusionURL;
    int32_t number = -1;
    if (!UpdateLongURLTable(text, number))
        return false;
    return guarded(
        "InsertIntoExclusion: An error occurred while inserting a record into the Exclusion Table",
        [&] {
            return Lines{"Service/Host: " + entry.ServiceHost +
                         " ExclusionURL: " + entry.ExclusionURL};
        },
        [&] {
            TableCursor &rs = openCursor(ExclusionTableRS);
            rs.addNew();
            rs.set("ServiceHost", entry.ServiceHost);
            rs.set("ExclusionLink", int64_t(number));
            rs.set("FromRobot", int64_t(entry.FromRobot));
            rs.update();
            return true;
        });
}

// Walks the exclusion table one row per call: an empty ServiceHost in entry starts a new query,
// any other value moves the held query on. At the end ServiceHost is cleared and the query
// released, so a caller loops until ServiceHost comes back empty.
bool TestDatabase::ReloadExclusionsToMem(std::unique_ptr<RecordSet> &query, ExclusionEntry &entry)
{
    int32_t number = 0;
    bool ended = false;
    const bool read = guarded(
        "ReloadExclusionsToMem: An error occurred while retrieving exclusion information from "
        "the Exclusion Table",
        [] { return Lines{}; },
        [&] {
            if (entry.ServiceHost.empty()) {
                openDb();
                query = std::make_unique<RecordSet>(*db_, "ExclusionTable",
                                                    "select rowid from ExclusionTable");
                // A query with no rows ends the walk at once.
                ended = !query->hasCurrent();
            } else {
                // A query that has already been released counts as the end rather than as an
                // error.
                ended = !query || !query->moveNext();
            }
            if (ended) {
                entry.ServiceHost.clear();
                return true;
            }
            entry.ServiceHost = dbText(query->get("ServiceHost"));
            number = dbInt32(query->get("ExclusionLink"));
            entry.FromRobot = dbBool(query->get("FromRobot"));
            return true;
        });
    // Turns the stored link number back into the URL text; on a failure or at the end the query is
    // dropped so that the next call starts over, and only a clean end still returns true.
    if (!read || ended || !UpdateLongURLTable(entry.ExclusionURL, number)) {
        query.reset();
        return read && ended;
    }
    return true;
}

} // namespace trawlix
