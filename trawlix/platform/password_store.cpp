/*
 * Seals site passwords with libsodium's secretbox under a random per-user key, opens them again,
 * and splits and joins the comma-separated starting-URL entries that carry them. protect() and
 * unprotect() both go through loadKey(), which reads the key file once and caches it in key_. Only
 * protect() may create that file, so reading never leaves a new key behind. Sealed bytes and
 * legacy passwords pass through the strict local Base64 encoder and decoder. Every failure to open
 * a password returns the same message, which holds no password.
 */
#include "trawlix/platform/password_store.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trawlix {

namespace {

// Marks the sealed form; prefixLength must stay equal to its length, because unprotect() compares
// and strips that many characters.
constexpr const char *protectedPrefix = "p1:";
constexpr size_t prefixLength = 3;

const char base64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Each group of three bytes becomes four characters, and a short final group is filled with '=';
// for example, 5 bytes give 8 characters, the last of them '='.
std::string encodeBase64(const unsigned char *data, size_t size)
{
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    for (size_t i = 0; i < size; i += 3) {
        const size_t n = std::min<size_t>(3, size - i);
        uint32_t group = uint32_t(data[i]) << 16;
        if (n > 1)
            group |= uint32_t(data[i + 1]) << 8;
        if (n > 2)
            group |= uint32_t(data[i + 2]);
        out += base64Alphabet[(group >> 18) & 63];
        out += base64Alphabet[(group >> 12) & 63];
        out += n > 1 ? base64Alphabet[(group >> 6) & 63] : '=';
        out += n > 2 ? base64Alphabet[group & 63] : '=';
    }
    return out;
}

// Maps one alphabet character to its 6-bit value, and anything else, including '=' and whitespace,
// to -1.
int base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Strict: whole groups of four, alphabet characters only, "=" fill only at the very end.
std::optional<std::string> decodeBase64(std::string_view text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        // Only the last group may end in fill: one '=' yields two bytes and two yield one. A '='
        // anywhere else fails through base64Value.
        int fill = 0;
        if (last && text[i + 3] == '=')
            fill = text[i + 2] == '=' ? 2 : 1;
        uint32_t group = 0;
        for (size_t k = 0; k < 4; ++k) {
            int v = 0;
            if (k < 4 - size_t(fill)) {
                v = base64Value(text[i + k]);
                if (v < 0)
                    return std::nullopt;
            }
            group = (group << 6) | uint32_t(v);
        }
        out += char((group >> 16) & 0xFF);
        if (fill < 2)
            out += char((group >> 8) & 0xFF);
        if (fill < 1)
            out += char(group & 0xFF);
    }
    return out;
}

std::string systemError(const std::string &what, const std::filesystem::path &path, int err)
{
    return what + " " + path.string() + ": " + std::strerror(err);
}

// Fails at end of file before size bytes, so a short key file is not accepted; an interrupted read
// is retried.
bool readWhole(int fd, unsigned char *data, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

bool writeWhole(int fd, const unsigned char *data, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// Moves a finished file to its name unless that name is already taken. Answers 0, or errno
// (EEXIST when another key got there first).
int moveIntoPlaceNoReplace(const std::filesystem::path &from, const std::filesystem::path &to)
{
    // RENAME_NOREPLACE makes the move fail with EEXIST instead of overwriting a key another
    // process put there; EINVAL or ENOSYS mean the kernel or file system lacks it.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // File systems without the no-replace rename: a hard link fails the same way on a taken name.
    if (::link(from.c_str(), to.c_str()) != 0)
        return errno;
    ::unlink(from.c_str());
    return 0;
}

const char *const unreadableText =
    "The stored password cannot be read: it was protected with another key or the "
    "stored text is damaged. Enter the password again in the Options.";

} // namespace

PasswordStore::PasswordStore(std::filesystem::path keyFolder) : folder_(std::move(keyFolder))
{
    if (sodium_init() < 0)
        std::abort(); // no usable random source: nothing can be protected safely
}

PasswordStore::PasswordStore() : PasswordStore(defaultKeyFolder()) {}

PasswordStore::~PasswordStore()
{
    // Wipes the cached key so it does not linger in freed memory.
    sodium_memzero(key_.data(), key_.size());
}

std::filesystem::path PasswordStore::defaultKeyFolder()
{
    // A relative XDG_CONFIG_HOME is invalid and ignored, as the XDG rules say.
    const char *config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/')
        return std::filesystem::path(config) / "trawlix";
    const char *home = std::getenv("HOME");
    std::filesystem::path homePath;
    if (home && home[0])
        homePath = home;
    else if (const passwd *pw = ::getpwuid(::getuid()))
        homePath = pw->pw_dir;
    // When HOME is empty or unset and there is no password entry, homePath stays empty and the
    // result is the relative path .config/trawlix.
    return homePath / ".config" / "trawlix";
}

bool PasswordStore::loadKey(bool createWhenMissing, std::string &error)
{
    if (haveKey_)
        return true;
    const std::filesystem::path file = keyFile();
    // Two rounds at most: a key made by someone else between our look and our move is read.
    for (int round = 0; round < 2; ++round) {
        // O_NOFOLLOW makes a link at the key's name fail (ELOOP), so it ends below as a read error
        // instead of being followed.
        const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            struct stat st {};
            // A key must be a regular file of exactly the key size; anything else counts as
            // damaged, and the partly read key_ is wiped.
            bool good = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)
                && st.st_size == off_t(key_.size()) && readWhole(fd, key_.data(), key_.size());
            if (good && (st.st_mode & 077))
                ::fchmod(fd, 0600); // the key is the user's alone
            ::close(fd);
            if (!good) {
                sodium_memzero(key_.data(), key_.size());
                error = "The key file for stored passwords is damaged: " + file.string();
                return false;
            }
            haveKey_ = true;
            return true;
        }
        if (errno != ENOENT) {
            error = systemError("Cannot read the key file for stored passwords", file, errno);
            return false;
        }
        if (!createWhenMissing) {
            error = "No key for stored passwords was found (" + file.string()
                + "); the stored password cannot be read. Enter the password again in the "
                  "Options.";
            return false;
        }

        std::error_code ec;
        // The folders above get default permissions; only the key folder itself is made 0700, and
        // an existing one is kept as it is.
        std::filesystem::create_directories(folder_.parent_path(), ec);
        if (::mkdir(folder_.c_str(), 0700) != 0 && errno != EEXIST) {
            error = systemError("Cannot make the folder", folder_, errno);
            return false;
        }
        // The temporary file sits in the key folder, so the final move stays on one file system.
        std::string temp = (folder_ / "passwords.key.XXXXXX").string();
        const int out = ::mkstemp(temp.data()); // made 0600
        if (out < 0) {
            error = systemError("Cannot write a key file in", folder_, errno);
            return false;
        }
        std::array<unsigned char, crypto_secretbox_KEYBYTES> fresh;
        crypto_secretbox_keygen(fresh.data());
        // fsync before the move puts the key's bytes on disk before the file takes its name; errno
        // is saved next because close may change it.
        const bool written = writeWhole(out, fresh.data(), fresh.size()) && ::fsync(out) == 0;
        const int writeErr = errno;
        ::close(out);
        if (!written) {
            sodium_memzero(fresh.data(), fresh.size());
            ::unlink(temp.c_str());
            error = systemError("Cannot write the key file", temp, writeErr);
            return false;
        }
        const int moved = moveIntoPlaceNoReplace(temp, file);
        if (moved == 0) {
            key_ = fresh;
            sodium_memzero(fresh.data(), fresh.size());
            haveKey_ = true;
            return true;
        }
        sodium_memzero(fresh.data(), fresh.size());
        ::unlink(temp.c_str());
        // EEXIST means another process put a key there since the open; the loop's second round
        // reads that key instead of this one.
        if (moved != EEXIST) {
            error = systemError("Cannot put the key file in place:", file, moved);
            return false;
        }
    }
    // Reached when the second round also finds the name taken.
    error = "The key file for stored passwords cannot be read: " + file.string();
    return false;
}

PasswordResult PasswordStore::protect(const std::string &plain)
{
    PasswordResult result;
    // An empty password needs no key, so the key is neither read nor made.
    if (plain.empty()) {
        result.ok = true;
        return result;
    }
    if (!loadKey(true, result.error))
        return result;
    // The layout is nonce, then MAC, then ciphertext. A 5-byte password gives 24 + 16 + 5 = 45
    // bytes, which is 60 Base64 characters, or 63 with the prefix.
    std::string sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(),
                       '\0');
    auto *nonce = reinterpret_cast<unsigned char *>(sealed.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char *>(plain.data()), plain.size(),
                          nonce, key_.data());
    result.text = protectedPrefix + encodeBase64(nonce, sealed.size());
    result.ok = true;
    return result;
}

PasswordResult PasswordStore::unprotect(const std::string &stored)
{
    PasswordResult result;
    if (stored.empty()) {
        result.ok = true;
        return result;
    }
    // compare() on an entry shorter than the prefix compares what there is and differs, so short
    // entries take the legacy path.
    if (stored.compare(0, prefixLength, protectedPrefix) != 0) {
        // Written by an earlier version: plain Base64.
        std::optional<std::string> plain = decodeBase64(stored);
        if (!plain) {
            result.error = unreadableText;
            return result;
        }
        result.text = std::move(*plain);
        result.ok = true;
        return result;
    }
    std::optional<std::string> sealed = decodeBase64(std::string_view(stored).substr(prefixLength));
    // The size check runs before loadKey(), so damaged text is reported without touching the key
    // file, and boxSize below is sure to hold at least the MAC.
    if (!sealed
        || sealed->size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
        result.error = unreadableText;
        return result;
    }
    // Passes false because reading never creates a key: a new key could not open any stored
    // password.
    if (!loadKey(false, result.error))
        return result;
    const auto *nonce = reinterpret_cast<const unsigned char *>(sealed->data());
    const size_t boxSize = sealed->size() - crypto_secretbox_NONCEBYTES;
    std::string plain(boxSize - crypto_secretbox_MACBYTES, '\0');
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()),
                                   nonce + crypto_secretbox_NONCEBYTES, boxSize, nonce,
                                   key_.data())
        != 0) {
        sodium_memzero(plain.data(), plain.size());
        result.error = unreadableText;
        return result;
    }
    result.text = std::move(plain);
    result.ok = true;
    return result;
}

StartURLParts splitStartURLEntry(const std::string &entry)
{
    StartURLParts parts;
    const size_t last = entry.rfind(',');
    if (last == std::string::npos) {
        parts.url = entry;
        return parts;
    }
    // When the last comma comes first, last - 1 would wrap to npos and rfind would find that same
    // comma again, hence the guard; ",x" gives an empty URL and siteID "x".
    const size_t before = last == 0 ? std::string::npos : entry.rfind(',', last - 1);
    if (before == std::string::npos) {
        parts.url = entry.substr(0, last);
        parts.siteID = entry.substr(last + 1);
        return parts;
    }
    parts.url = entry.substr(0, before);
    parts.siteID = entry.substr(before + 1, last - before - 1);
    parts.storedPassword = entry.substr(last + 1);
    return parts;
}

std::optional<std::string> makeStartURLEntry(const std::string &url, const std::string &siteID,
                                             const std::string &storedPassword)
{
    // Only the URL may hold commas, because the split takes the last two; "a,b" with "s" and "p"
    // joins to "a,b,s,p" and splits back the same.
    if (siteID.find(',') != std::string::npos || storedPassword.find(',') != std::string::npos)
        return std::nullopt;
    return url + "," + siteID + "," + storedPassword;
}

} // namespace trawlix
