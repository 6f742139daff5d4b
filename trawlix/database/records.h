/*
 * Holds in-memory copies of the test database's rows and of one test's settings; the structs have
 * no behaviour of their own. The table procedures move rows between these structs and their tables
 * field by field. TestConfiguration is read from and written to INITable, one row per key, by
 * GetINIDBData and PutINIDBData, and SetConfigurationDefaults gives it its starting values when a
 * TestDatabase is constructed.
 */
#pragma once
// The records of the test database in memory: one struct per kind of row, fields in the order
// of their tables, and the test configuration.

#include <cstdint>
#include <string>
#include <vector>

namespace trawlix {

// Result types of a URL.
enum : int16_t {
    ResultNone = 0,
    // FinalCleanUp deletes UniqueURL rows whose ResultType is still 1, and ResetTablesForRetest
    // sets every row back to 1.
    ResultToTest = 1,
    ResultGood = 2,
    ResultSkipped = 3,
    ResultBroken = 4,
    ResultCant = 5,
    ResultWarning = 6,
};

// The struct keeps URL and ParsedPath as single strings, while the UniqueURL table stores a Long
// URLLink and the path split over ParsedPath1 to ParsedPath5.
struct UniqueURLEntry {
    std::string URL;
    std::string ParsedService;
    std::string ParsedHost;
    std::string ParsedIP;
    std::string ParsedPort;
    std::string ParsedPath;
    std::string ParsedFile;
    std::string ParsedName;
    std::string DocumentType;
    int32_t DocumentSize = 0;
    bool NameAnchors = false;
    bool HomeSite = false;
    std::string UserID;
    std::string Password;
    std::string LastModDate;
    // ResetTablesForRetest copies LastModDate, ResultCode, ResultMessage and ResultType into the
    // Save fields before a retest, so these pairs hold the current result and the one before it.
    std::string ResultCode;
    int16_t ResultType = 0;
    std::string ResultMessage;
    std::string SaveDate;
    std::string SaveCode;
    int16_t SaveType = 0;
    std::string SaveMessage;
    bool Retest = false;
};

// The SiteTable row keeps PageURL and FullRefURL as Long links (PageURLLink, FullRefURLLink), not
// as text.
struct SiteEntry {
    int32_t RecNumber = 0;
    std::string PageURL;
    std::string PageTitle;
    std::string ReferenceType;
    std::string ReferenceURL;
    std::string FullRefURL;
    bool FromBase = false;
    // The table column for RefCount is a Single, not a Long.
    int32_t RefCount = 0;
    bool Tested = false;
    bool DoTest = false;
};

struct HostIPEntry {
    std::string HostName;
    std::string HostIP;
    std::string HostPort;
    std::string HostSpecial;
    std::string WinSockStat;
    std::string WinSockMsg;
    bool NoResponse = false;
};

struct ExclusionEntry {
    std::string ServiceHost;
    std::string ExclusionURL;
    bool FromRobot = false;
};

// The settings and run data of one test; one member per configuration key.
struct TestConfiguration {
    std::string TestName;
    std::string RunStarted;
    std::string RunFinished;
    // Elapsed run time, passed as hours and minutes to CountsDisplay::ShowProgressCounts.
    int16_t Minutes = 0;
    int16_t Hours = 0;
    bool FTP = false;
    bool File = false;
    bool Gopher = false;
    bool Mail = false;
    bool News = false;
    bool NNTP = false;
    bool Prospero = false;
    bool Telnet = false;
    bool WAIS = false;
    bool Warn = false;
    bool DoCGI = false;
    bool Skipped = false;
    bool HTMLReport = false;
    bool PrintedReport = false;
    bool SortPage = false;
    bool SortProblem = false;
    bool SortError = false;
    bool SeparateReport = false;
    bool TogetherReport = false;
    std::string ReportDir;
    bool ReportMulti = false;
    bool HomeSite = false;
    int16_t Retries = 0;
    int16_t WaitConnect = 0;
    int16_t WaitResponse = 0;
    bool IgnoreRobotstxt = false;
    bool NoEMail = false;
    std::string EMail;
    bool NoSpeedLimit = false;
    int16_t MaxPerMin = 0;
    std::string Browser;
    int16_t TestCount = 0;
    // Holds TestCount items; GetINIDBData resizes it to the stored count, read from keys URLTest0
    // upward.
    std::vector<std::string> URLTest;
    int16_t SkipCount = 0;
    std::vector<std::string> URLSkip;
    bool UseProxy = false;
    bool ProxyDNS = false;
    std::string ProxyServer;
    int16_t DontProxyCount = 0;
    std::vector<std::string> DontProxy;
};

} // namespace trawlix
