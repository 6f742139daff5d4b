// The three tables reached by key: configuration values, the host cache and the exclusions.

#include "trawlix/database/table_helpers.h"
#include "trawlix/database/test_database.h"

#include <strings.h>

namespace trawlix {

namespace {

std::string hostContext(const HostIPEntry &e)
{
    return "Host Name: " + e.HostName + " IP: " + e.HostIP + " Port: " + e.HostPort;
}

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

bool TestDatabase::InsertIntoINI(const std::string &key, const std::string &value)
{
    try {
        TableCursor &rs = openCursor(INITableRS);
        rs.addNew();
        rs.set("ItemKey", key);
        rs.set("ItemValue", value);
        rs.update();
        return true;
    } catch (const DbError &e) {
        dbErrorBox("InsertIntoINI: An error occurred while inserting an item in the test "
                   "Parameter Table",
                   {"Table: INITable Item Key: " + key + " Item Value: " + maskedINIValue(key, value)},
                   e);
        closeAfterFailure();
        return false;
    }
}

bool TestDatabase::UpdateINI(const std::string &key, const std::string &value)
{
    try {
        TableCursor &rs = openCursor(INITableRS);
        rs.setIndex("ItemKeyIndex");
        if (!rs.seek({key}))
            return InsertIntoINI(key, value);
        rs.edit();
        rs.set("ItemValue", value);
        rs.update();
        return true;
    } catch (const DbError &e) {
        dbErrorBox("UpdateINI:",
                   {"An error occurred while updating an item in the test Parameter Table",
                    "Table: INITable Item Key: " + key + " Item Value: " + maskedINIValue(key, value)},
                   e);
        closeCursor(INITableRS);
        closeAfterFailure();
        return false;
    }
}

bool TestDatabase::RetrieveFromINI(const std::string &key, std::string &value)
{
    value.clear();
    try {
        TableCursor &rs = openCursor(INITableRS);
        rs.setIndex("ItemKeyIndex");
        if (rs.seek({key}))
            value = dbText(rs.get("ItemValue"));
        return true;
    } catch (const DbError &e) {
        dbErrorBox("RetrieveFromINI: An error occurred while retrieving an item from the test "
                   "Parameter Table",
                   {"Table: INITable Item Key: " + key + " Item Value: " + maskedINIValue(key, value)},
                   e);
        closeCursor(INITableRS);
        closeAfterFailure();
        return false;
    }
}

bool TestDatabase::DeleteFromINI(const std::string &key)
{
    try {
        TableCursor &rs = openCursor(INITableRS);
        rs.setIndex("ItemKeyIndex");
        if (rs.seek({key}))
            rs.deleteCurrent();
        return true;
    } catch (const DbError &e) {
        dbErrorBox("DeleteFromINI: An error occurred while deleting an item in the test Parameter "
                   "Table",
                   {"Table: INITable Item Key: " + key}, e);
        closeCursor(INITableRS);
        closeAfterFailure();
        return false;
    }
}

bool TestDatabase::InsertIntoHostIP(const HostIPEntry &entry)
{
    try {
        TableCursor &rs = openCursor(HostIPTableRS);
        rs.addNew();
        writeHost(rs, entry);
        rs.update();
        return true;
    } catch (const DbError &e) {
        dbErrorBox("InsertIntoHostIP: An error occurred while inserting a record into the Host/IP "
                   "Table",
                   {hostContext(entry)}, e);
        closeAfterFailure();
        return false;
    }
}

bool TestDatabase::RetrieveFromHostIP(HostIPEntry &entry, bool &found)
{
    found = false;
    try {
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
    } catch (const DbError &e) {
        dbErrorBox("RetrieveFromHostIP: An error occurred while retrieving a record from the "
                   "Host/IP Table",
                   {hostContext(entry)}, e);
        closeAfterFailure();
        return false;
    }
}

bool TestDatabase::UpdateHostIP(const HostIPEntry &entry)
{
    const std::string heading =
        "UpdateHostIP: An error occurred while updating a record from the Host/IP Table";
    try {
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
    } catch (const DbError &e) {
        dbErrorBox(heading, {hostContext(entry)}, e);
        closeAfterFailure();
        return false;
    }
}

bool TestDatabase::InsertIntoExclusion(const ExclusionEntry &entry)
{
    std::string text = entry.ExclusionURL;
    int32_t number = -1;
    if (!UpdateLongURLTable(text, number))
        return false;
    try {
        TableCursor &rs = openCursor(ExclusionTableRS);
        rs.addNew();
        rs.set("ServiceHost", entry.ServiceHost);
        rs.set("ExclusionLink", int64_t(number));
        rs.set("FromRobot", int64_t(entry.FromRobot));
        rs.update();
        return true;
    } catch (const DbError &e) {
        dbErrorBox("InsertIntoExclusion: An error occurred while inserting a record into the "
                   "Exclusion Table",
                   {"Service/Host: " + entry.ServiceHost + " ExclusionURL: " + entry.ExclusionURL},
                   e);
        closeAfterFailure();
        return false;
    }
}

bool TestDatabase::ReloadExclusionsToMem(std::unique_ptr<RecordSet> &query, ExclusionEntry &entry)
{
    int32_t number = 0;
    try {
        if (entry.ServiceHost.empty()) {
            openDb();
            query = std::make_unique<RecordSet>(*db_, "ExclusionTable",
                                                "select rowid from ExclusionTable");
            if (!query->hasCurrent()) {
                query.reset();
                return true;
            }
        } else if (!query || !query->moveNext()) {
            entry.ServiceHost.clear();
            query.reset();
            return true;
        }
        entry.ServiceHost = dbText(query->get("ServiceHost"));
        number = dbInt32(query->get("ExclusionLink"));
        entry.FromRobot = dbBool(query->get("FromRobot"));
    } catch (const DbError &e) {
        dbErrorBox("ReloadExclusionsToMem: An error occurred while retrieving exclusion "
                   "information from the Exclusion Table",
                   {}, e);
        query.reset();
        closeAfterFailure();
        return false;
    }
    if (!UpdateLongURLTable(entry.ExclusionURL, number)) {
        query.reset();
        return false;
    }
    return true;
}

} // namespace trawlix
