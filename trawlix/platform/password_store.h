#pragma once
// Protection of the site passwords kept in starting-URL entries.
//
// A password is stored as "p1:" followed by the standard Base64 of a random nonce and the
// secretbox ciphertext, sealed with a random key of the user's own that lives in a 0600 file
// under the user's config folder. Entries written by earlier versions hold the password as plain
// Base64 (no prefix; ':' is not a Base64 character, so the two forms cannot be confused); every
// reader accepts both.
//
// Nothing here logs or prints a password, and no error text contains one.

#include <array>
#include <filesystem>
#include <optional>
#include <string>

#include <sodium.h>

namespace trawlix {

// The outcome of protecting or unprotecting one password. On failure `text` is empty and
// `error` holds words for a box; the caller names the URL the password belongs to.
struct PasswordResult {
    bool ok = false;
    std::string text;
    std::string error;
};

class PasswordStore {
public:
    // Keeps its key in `keyFolder`; the folder and the key are made on the first protect().
    explicit PasswordStore(std::filesystem::path keyFolder);
    // The key folder of the user: $XDG_CONFIG_HOME/trawlix, or ~/.config/trawlix.
    PasswordStore();
    ~PasswordStore();
    PasswordStore(const PasswordStore &) = delete;
    PasswordStore &operator=(const PasswordStore &) = delete;

    static std::filesystem::path defaultKeyFolder();
    std::filesystem::path keyFile() const { return folder_ / "passwords.key"; }

    // The stored form of a plain password; an empty password stays empty. Fails only when the
    // key cannot be read or made.
    PasswordResult protect(const std::string &plain);
    // The plain password of a stored one, protected ("p1:...") or legacy Base64. Fails for a
    // password sealed with another key, damaged text, or a missing key.
    PasswordResult unprotect(const std::string &stored);

private:
    bool loadKey(bool createWhenMissing, std::string &error);

    std::filesystem::path folder_;
    std::array<unsigned char, crypto_secretbox_KEYBYTES> key_{};
    bool haveKey_ = false;
};

// A starting-URL entry: the URL, ",", the site ID, ",", and the password in stored form.
struct StartURLParts {
    std::string url;
    std::string siteID;
    std::string storedPassword;
};

// Splits an entry at its last two commas, so that the URL itself may hold commas. An entry with
// one comma has no password; one with none is a bare URL.
StartURLParts splitStartURLEntry(const std::string &entry);

// Joins the parts into an entry. Fails (nullopt) when the site ID or the stored password holds a
// comma, since the entry could not be split back into the same parts.
std::optional<std::string> makeStartURLEntry(const std::string &url, const std::string &siteID,
                                             const std::string &storedPassword);

} // namespace trawlix
