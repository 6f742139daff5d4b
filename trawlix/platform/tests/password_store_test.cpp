/*
 * Checks PasswordStore, which turns a password into a stored text that starts with "p1:" using a
 * key file in a per-user folder, and turns it back. It also reads older stored texts that have no
 * prefix as plain base64, and these need no key. A key is made only by the first protect of a
 * non-empty password, and unprotect never makes one. Each fixture test runs inside a
 * wst::TempHome, so the default key folder lies under that temporary home. The last tests cover
 * splitStartURLEntry and makeStartURLEntry, which pack a URL, a site ID and a stored password into
 * one comma-separated entry.
 */
#include "trawlix/platform/password_store.h"

#include "testing/temp_home.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace trawlix {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as bytes. Binary mode leaves the raw key bytes unchanged, so two reads of
// the key can be compared exactly.
std::string readFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// EXPECT is used rather than ASSERT because gtest's ASSERT macros only work in functions that
// return void. If stat fails, the zeroed struct makes the mode 0.
mode_t modeOf(const fs::path &path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    // The 07777 mask keeps the permission, setuid, setgid and sticky bits and drops the file-type
    // bits, so the result compares directly with 0600 or 0700.
    return st.st_mode & 07777;
}

// The TempHome member is built before each test body, so every store made with no folder puts its
// key under this temporary home.
class PasswordStoreTest : public ::testing::Test {
protected:
    wst::TempHome home;
};

// Checks how the key folder is chosen: an absolute XDG_CONFIG_HOME is used, and an unset or
// relative one falls back to .config under the home folder.
TEST_F(PasswordStoreTest, KeyLivesInTheUsersConfigFolder)
{
    EXPECT_EQ(PasswordStore::defaultKeyFolder(), home.path() / ".config" / "trawlix");
    unsetenv("XDG_CONFIG_HOME"); // restored by the temporary home
    EXPECT_EQ(PasswordStore::defaultKeyFolder(), home.path() / ".config" / "trawlix");
    setenv("XDG_CONFIG_HOME", "relative/config", 1); // not absolute: ignored
    EXPECT_EQ(PasswordStore::defaultKeyFolder(), home.path() / ".config" / "trawlix");
    // An absolute value is taken as it is, so the folder becomes <home>/elsewhere/trawlix.
    setenv("XDG_CONFIG_HOME", home.file("elsewhere").c_str(), 1);
    EXPECT_EQ(PasswordStore::defaultKeyFolder(), home.path() / "elsewhere" / "trawlix");

    // This store is made while XDG_CONFIG_HOME points at "elsewhere", so its key is expected
    // there.
    PasswordStore store;
    ASSERT_TRUE(store.protect("secret").ok);
    const fs::path key = home.path() / "elsewhere" / "trawlix" / "passwords.key";
    EXPECT_TRUE(fs::is_regular_file(key));
    // The key file is readable by its owner only, and the folder made for it is owner-only too.
    EXPECT_EQ(modeOf(key), 0600u);
    EXPECT_EQ(modeOf(key.parent_path()), 0700u);
    // The file holds exactly one libsodium secretbox key in raw bytes, with no encoding or header.
    EXPECT_EQ(fs::file_size(key), crypto_secretbox_KEYBYTES);
    // Only the key itself is left behind: no half-written temporary files.
    EXPECT_EQ(std::distance(fs::directory_iterator(key.parent_path()), fs::directory_iterator()),
              1);
}

TEST_F(PasswordStoreTest, RoundTripsAcrossInstancesWithOneKey)
{
    // The second text has an embedded NUL, so its length of 9 must be given: a, \0, b, comma, c,
    // colon, d, \xff, \x80. The last text already starts with "p1:", so protect must still encrypt
    // it and not pass it through as already protected.
    const std::string passwords[] = {"s3cret", std::string("a\0b,c:d\xff\x80", 9),
                                     std::string(1000, 'x'), "p1:looks-protected"};
    std::string stored[4];
    std::string keyBytes;
    {
        PasswordStore store;
        for (int i = 0; i < 4; ++i) {
            PasswordResult r = store.protect(passwords[i]);
            ASSERT_TRUE(r.ok) << r.error;
            // rfind with position 0 is a starts-with check.
            EXPECT_EQ(r.text.rfind("p1:", 0), 0u);
            EXPECT_EQ(r.text.find(passwords[i]), std::string::npos);
            // Stored texts must have no comma because an entry is split at its commas.
            EXPECT_EQ(r.text.find(','), std::string::npos); // must fit in an entry
            stored[i] = r.text;
            PasswordResult back = store.unprotect(r.text);
            ASSERT_TRUE(back.ok) << back.error;
            EXPECT_EQ(back.text, passwords[i]);
        }
        // A fresh nonce each time: equal passwords do not give equal stored texts.
        EXPECT_NE(store.protect("s3cret").text, stored[0]);
        // The key bytes are read while the first store is alive, so they can be compared with the
        // key that a later instance reads.
        keyBytes = readFile(store.keyFile());
    }
    PasswordStore later;
    // A second instance with the same default folder must load the existing key, or the texts
    // stored earlier could not be read back.
    ASSERT_TRUE(later.protect("more").ok); // must reuse, not replace, the key
    EXPECT_EQ(readFile(later.keyFile()), keyBytes);
    for (int i = 0; i < 4; ++i) {
        PasswordResult back = later.unprotect(stored[i]);
        ASSERT_TRUE(back.ok) << back.error;
        EXPECT_EQ(back.text, passwords[i]);
    }
}

// An empty password is stored as an empty text and read back as empty, so entries with no password
// never need a key.
TEST_F(PasswordStoreTest, EmptyPasswordStaysEmptyAndMakesNoKey)
{
    PasswordStore store;
    PasswordResult r = store.protect("");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.text, "");
    r = store.unprotect("");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.text, "");
    EXPECT_FALSE(fs::exists(store.keyFile()));
}

// Text without the "p1:" prefix is decoded as standard padded base64. "/w==" and "Kz8+" cover the
// '/' and '+' characters of that alphabet.
TEST_F(PasswordStoreTest, ReadsLegacyBase64AndRejectsBrokenBase64)
{
    PasswordStore store;
    const std::pair<const char *, std::string> good[] = {
        {"cGFzc3dvcmQ=", "password"}, {"YQ==", "a"}, {"YWI=", "ab"}, {"YWJj", "abc"},
        {"/w==", "\xff"}, {"Kz8+", "+?>"}};
    for (const auto &[text, plain] : good) {
        PasswordResult r = store.unprotect(text);
        EXPECT_TRUE(r.ok) << text;
        EXPECT_EQ(r.text, plain) << text;
    }
    // Each text is rejected: a length that is not a multiple of four, a space inside, padding in
    // the middle, too much padding, padding only, and data after the padding.
    for (const char *text : {"YWJ", "YWJjZ", "YW J", "YW=j", "Y===", "====", "YQ==YQ=="}) {
        PasswordResult r = store.unprotect(text);
        EXPECT_FALSE(r.ok) << text;
        EXPECT_EQ(r.text, "") << text;
        EXPECT_FALSE(r.error.empty()) << text;
    }
    EXPECT_FALSE(fs::exists(store.keyFile())); // reading legacy text needs no key
}

// Authentication fails under the wrong key. The error must not echo the password or the stored
// text.
TEST_F(PasswordStoreTest, PasswordOfAnotherKeyIsAClearError)
{
    // Each store is given its own folder, so the two have different keys.
    PasswordStore mine(home.path() / "mine");
    PasswordStore theirs(home.path() / "theirs");
    const std::string stored = theirs.protect("hunter2").text;
    ASSERT_TRUE(mine.protect("other").ok); // mine has a key of its own

    PasswordResult r = mine.unprotect(stored);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, "");
    EXPECT_FALSE(r.error.empty());
    EXPECT_EQ(r.error.find("hunter2"), std::string::npos);
    EXPECT_EQ(r.error.find(stored), std::string::npos);
}

// A missing key is reported and no new key is made, since a fresh key could not open the text
// anyway.
TEST_F(PasswordStoreTest, MissingKeyIsAnErrorAndNoKeyIsMade)
{
    PasswordStore writer(home.path() / "writer");
    const std::string stored = writer.protect("hunter2").text;
    PasswordStore reader(home.path() / "reader");
    PasswordResult r = reader.unprotect(stored);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());
    EXPECT_FALSE(fs::exists(reader.keyFile()));
}

TEST_F(PasswordStoreTest, DamagedProtectedTextIsAClearError)
{
    PasswordStore store;
    const std::string stored = store.protect("hunter2").text;
    std::string flipped = stored;
    // Index 10 lies past the "p1:" prefix, so one character of the protected body changes.
    flipped[10] = flipped[10] == 'A' ? 'B' : 'A';
    std::string lastByte = stored; // changes the final ciphertext bytes only
    lastByte[lastByte.size() - 3] = lastByte[lastByte.size() - 3] == 'A' ? 'B' : 'A';
    // The cases are: a changed character, a changed end, four characters cut off, four added, a
    // bare prefix, a body too short, a 40-character slice of the body, and characters that are not
    // valid in the body.
    const std::string cases[] = {flipped,
                                 lastByte,
                                 stored.substr(0, stored.size() - 4),
                                 stored + "AAAA",
                                 "p1:",
                                 "p1:AAAA",
                                 "p1:" + stored.substr(3, 40),
                                 "p1:!!!!" + stored.substr(7)};
    for (const std::string &text : cases) {
        PasswordResult r = store.unprotect(text);
        EXPECT_FALSE(r.ok) << text;
        EXPECT_EQ(r.text, "") << text;
        EXPECT_FALSE(r.error.empty()) << text;
    }
}

// A key file of the wrong size makes protect fail, and the file is left as it was rather than
// replaced.
TEST_F(PasswordStoreTest, DamagedKeyFileIsReportedAndKept)
{
    const fs::path folder = home.path() / "keys";
    fs::create_directories(folder);
    {
        // The temporary stream is closed at the end of this statement, so "short" is on disk
        // before the store looks for the key.
        std::ofstream(folder / "passwords.key", std::ios::binary) << "short";
    }
    PasswordStore store(folder);
    PasswordResult r = store.protect("hunter2");
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());
    EXPECT_EQ(readFile(folder / "passwords.key"), "short");
}

TEST_F(PasswordStoreTest, LooseKeyFileModeIsTightened)
{
    std::string stored;
    fs::path key;
    {
        PasswordStore store;
        stored = store.protect("hunter2").text;
        key = store.keyFile();
    }
    // The mode is loosened behind the store's back. The next store that loads the key must still
    // work and set the mode back to 0600.
    ASSERT_EQ(::chmod(key.c_str(), 0644), 0);
    PasswordStore store;
    EXPECT_EQ(store.unprotect(stored).text, "hunter2");
    EXPECT_EQ(modeOf(key), 0600u);
}

TEST(StartURLEntryTest, SplitsAtTheLastTwoCommas)
{
    struct Case {
        std::string entry, url, id, password;
    };
    const Case cases[] = {
        {"http://www.example.com/,admin,p1:QUJD", "http://www.example.com/", "admin", "p1:QUJD"},
        {"http://www.example.com/,,", "http://www.example.com/", "", ""},
        {"http://h/a,b,c/page.html,id,cGFzcw==", "http://h/a,b,c/page.html", "id", "cGFzcw=="},
        {"http://h/a,b,,", "http://h/a,b", "", ""},
        {"http://h/,id,", "http://h/", "id", ""},
        {"http://h/,id", "http://h/", "id", ""},
        {"http://h/", "http://h/", "", ""},
        {",,", "", "", ""},
        {"", "", "", ""},
    };
    for (const Case &c : cases) {
        StartURLParts parts = splitStartURLEntry(c.entry);
        EXPECT_EQ(parts.url, c.url) << c.entry;
        EXPECT_EQ(parts.siteID, c.id) << c.entry;
        EXPECT_EQ(parts.storedPassword, c.password) << c.entry;
    }
}

// makeStartURLEntry joins the three parts with commas. It returns nullopt when the ID or the
// password has a comma, because such an entry would split wrongly.
TEST(StartURLEntryTest, BuildsEntriesThatSplitBack)
{
    std::optional<std::string> entry = makeStartURLEntry("http://h/x,y", "me", "p1:QUJD");
    ASSERT_TRUE(entry);
    EXPECT_EQ(*entry, "http://h/x,y,me,p1:QUJD");
    StartURLParts parts = splitStartURLEntry(*entry);
    EXPECT_EQ(parts.url, "http://h/x,y");
    EXPECT_EQ(parts.siteID, "me");
    EXPECT_EQ(parts.storedPassword, "p1:QUJD");

    // An empty ID and password still give both separators.
    EXPECT_EQ(makeStartURLEntry("http://h/", "", ""), "http://h/,,");
    // A comma in the ID would move the split: such an entry is refused.
    EXPECT_FALSE(makeStartURLEntry("http://h/", "a,b", ""));
    EXPECT_FALSE(makeStartURLEntry("http://h/", "a", "x,y"));
}

// A password with a comma is protected into comma-free text, so an entry holding it, with a comma
// in its URL query, splits back intact.
TEST_F(PasswordStoreTest, ProtectedEntryRoundTrip)
{
    PasswordStore store;
    const std::string stored = store.protect("pa,ss").text;
    const std::optional<std::string> entry = makeStartURLEntry("http://h/q?a=1,2", "id", stored);
    ASSERT_TRUE(entry);
    const StartURLParts parts = splitStartURLEntry(*entry);
    EXPECT_EQ(parts.url, "http://h/q?a=1,2");
    EXPECT_EQ(store.unprotect(parts.storedPassword).text, "pa,ss");
}

} // namespace
} // namespace trawlix
