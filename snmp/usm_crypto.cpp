// Key derivation, HMAC and AES-CFB of the user-based security model over OpenSSL libcrypto.
#include "snmp/usm_crypto.h"

#include <atomic>
#include <cstring>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include "snmp/snmptrace.h"


namespace {

enum { HASH_SHA1, HASH_SHA256 };
enum { CIPHER_AES128_CFB, CIPHER_AES256_CFB };

// The last two numbers are the digest length, which is also the key length, and the length to
// which the MAC is cut.
const UsmAuthProto g_authProtos[] = {
    {SNMP_AUTHPROTOCOL_HMACSHA, "HMAC-SHA", HASH_SHA1, 20, 12},
    {SNMP_AUTHPROTOCOL_HMAC192SHA256, "HMAC-192-SHA-256", HASH_SHA256, 32, 24},
};

// The last two numbers are the key length and the salt length in bytes.
const UsmPrivProto g_privProtos[] = {
    {SNMP_PRIVPROTOCOL_AES128, "AES128", CIPHER_AES128_CFB, 16, 8},
    {SNMP_PRIVPROTOCOL_AES256, "AES256", CIPHER_AES256_CFB, 32, 8},
};

// The returned objects belong to OpenSSL and are not freed here.
const EVP_MD* gHash(int hash) {
    switch (hash) {
    case HASH_SHA1: return EVP_sha1();
    case HASH_SHA256: return EVP_sha256();
    }
    return nullptr;
}

const EVP_CIPHER* gCipher(int cipher) {
    switch (cipher) {
    case CIPHER_AES128_CFB: return EVP_aes_128_cfb128();
    case CIPHER_AES256_CFB: return EVP_aes_256_cfb128();
    }
    return nullptr;
}

// Digest of the concatenated parts; false on a library failure.
bool gDigest(const UsmAuthProto& auth, std::initializer_list<const std::string*> parts, std::string& out) {
    const EVP_MD* md = gHash(auth.hash);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (!md || !ctx) {
        // Either pointer may be the missing one; freeing a null context is allowed.
        EVP_MD_CTX_free(ctx);
        return false;
    }
    unsigned char buf[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    // Once a step fails, ok keeps the later ones from running, and out stays as it was.
    bool ok = EVP_DigestInit_ex(ctx, md, nullptr) == 1;
    for (const std::string* p : parts)
        ok = ok && EVP_DigestUpdate(ctx, p->data(), p->size()) == 1;
    ok = ok && EVP_DigestFinal_ex(ctx, buf, &n) == 1;
    EVP_MD_CTX_free(ctx);
    // Written only after the parts were read, so out may be one of them.
    if (ok)
        out.assign(reinterpret_cast<char*>(buf), n);
    OPENSSL_cleanse(buf, sizeof buf);
    return ok;
}

// Encrypts with enc 1 and decrypts with 0. CFB works like a stream cipher, so both keep the length
// and need the same boots, time and salt.
bool gCfb(const UsmPrivProto& priv, const std::string& key, uint32_t boots, uint32_t time,
          const std::string& salt, const uint8_t* data, size_t len, std::string& out, int enc) {
    // The salt must have 8 bytes because it fills the second half of the 16-byte IV.
    if (key.size() != priv.key_len || salt.size() != priv.params_len || priv.params_len != 8)
        return false;
    const EVP_CIPHER* cipher = gCipher(priv.cipher);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (!cipher || !ctx) {
        EVP_CIPHER_CTX_free(ctx);
        return false;
    }
    unsigned char iv[16];
    // Boots and time go in with the high byte first: boots 1 and time 256 give 00 00 00 01 00 00
    // 01 00, followed by the salt.
    for (int i = 0; i < 4; ++i) {
        iv[i] = static_cast<unsigned char>(boots >> (24 - 8 * i));
        iv[4 + i] = static_cast<unsigned char>(time >> (24 - 8 * i));
    }
    memcpy(iv + 8, salt.data(), 8);
    // The spare block leaves room for what the cipher calls may write and keeps the buffer from
    // being empty when len is 0.
    std::string result(len + 16, '\0');
    int n1 = 0, n2 = 0;
    unsigned char* o = reinterpret_cast<unsigned char*>(&result[0]);
    bool ok = EVP_CipherInit_ex(ctx, cipher, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                                iv, enc) == 1;
    // the length of one message is far below INT_MAX, but the interface takes int
    ok = ok && len <= 0x7fffffff;
    ok = ok && EVP_CipherUpdate(ctx, o, &n1, data, static_cast<int>(len)) == 1;
    ok = ok && EVP_CipherFinal_ex(ctx, o + n1, &n2) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok || static_cast<size_t>(n1 + n2) != len)
        return false;
    result.resize(len);
    // The work was done in a separate buffer, so out changes only on success and data may point
    // into its old content.
    out.swap(result);
    return true;
}

}  // namespace

// The result points into a static table and must not be freed. Null stands for a code without an
// entry.
const UsmAuthProto* xUsmAuthProto(int code) {
    for (const UsmAuthProto& p : g_authProtos)
        if (p.code == code)
            return &p;
    return nullptr;
}

const UsmPrivProto* xUsmPrivProto(int code) {
    for (const UsmPrivProto& p : g_privProtos)
        if (p.code == code)
            return &p;
    return nullptr;
}

bool xUsmPasswordToKey(const UsmAuthProto& auth, const std::string& password, std::string& key) {
    // An empty password would also make the modulo below divide by zero.
    if (password.empty()) {
        xSnmpTrace("xUsmPasswordToKey: Empty password");
        return false;
    }
    const EVP_MD* md = gHash(auth.hash);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (!md || !ctx) {
        EVP_MD_CTX_free(ctx);
        return false;
    }
    // 1 MiB of the repeated password, fed in blocks of 64 bytes
    unsigned char block[64];
    size_t index = 0;
    bool ok = EVP_DigestInit_ex(ctx, md, nullptr) == 1;
    // 1048576 / 64 gives 16384 rounds. The index runs on across blocks: with the password "abc"
    // the first block ends in "a" and the second starts with "b".
    for (size_t count = 0; ok && count < 1048576; count += sizeof block) {
        for (unsigned char& c : block)
            c = static_cast<unsigned char>(password[index++ % password.size()]);
        ok = EVP_DigestUpdate(ctx, block, sizeof block) == 1;
    }
    unsigned char buf[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    ok = ok && EVP_DigestFinal_ex(ctx, buf, &n) == 1;
    EVP_MD_CTX_free(ctx);
    if (ok)
        key.assign(reinterpret_cast<char*>(buf), n);
    OPENSSL_cleanse(block, sizeof block);
    OPENSSL_cleanse(buf, sizeof buf);
    if (!ok)
        xSnmpTrace("xUsmPasswordToKey: Digest failed: %s", auth.name);
    return ok;
}

// Hashes key, engine ID and key again, so one password gives a different key for each engine. The
// key must be a full digest from xUsmPasswordToKey().
bool xUsmLocalizeKey(const UsmAuthProto& auth, const std::string& key, const std::string& engine_id,
                     std::string& localized) {
    if (engine_id.empty() || key.size() != auth.key_len) {
        xSnmpTrace("xUsmLocalizeKey: Bad engine ID or key length: %u, %u",
               static_cast<unsigned>(engine_id.size()), static_cast<unsigned>(key.size()));
        return false;
    }
    return gDigest(auth, {&key, &engine_id, &key}, localized);
}

bool xUsmPrivKey(const UsmAuthProto& auth, const UsmPrivProto& priv, const std::string& localized,
                 std::string& priv_key) {
    if (localized.size() != auth.key_len)
        return false;
    std::string k = localized;
    // Appends the hash of all bytes so far until the cipher's length is reached. For SHA-1 and
    // AES256, 20 bytes grow to 40 and are cut to 32; for AES128 the 20 bytes are merely cut to 16.
    while (k.size() < priv.key_len) {
        std::string h;
        if (!gDigest(auth, {&k}, h)) {
            xUsmWipe(k);
            return false;
        }
        k += h;
        xUsmWipe(h);
    }
    k.resize(priv.key_len);
    priv_key.swap(k);
    // After the swap k holds the former content of priv_key, which is wiped as well.
    xUsmWipe(k);
    return true;
}

bool xUsmAuthKeyFromPassword(const UsmAuthProto& auth, const std::string& password,
                             const std::string& engine_id, std::string& auth_key) {
    std::string ku;
    bool ok = xUsmPasswordToKey(auth, password, ku) && xUsmLocalizeKey(auth, ku, engine_id, auth_key);
    // The key before localisation would fit any engine, so it is wiped whatever the result.
    xUsmWipe(ku);
    return ok;
}

// Derives the privacy key like an authentication key, with the hash of the authentication protocol
// but the privacy password, and then fits it to the cipher.
bool xUsmPrivKeyFromPassword(const UsmAuthProto& auth, const UsmPrivProto& priv,
                             const std::string& password, const std::string& engine_id,
                             std::string& priv_key) {
    std::string kul;
    bool ok = xUsmAuthKeyFromPassword(auth, password, engine_id, kul) &&
              xUsmPrivKey(auth, priv, kul, priv_key);
    xUsmWipe(kul);
    return ok;
}

bool xUsmMac(const UsmAuthProto& auth, const std::string& key, const uint8_t* data, size_t len,
             std::string& mac) {
    const EVP_MD* md = gHash(auth.hash);
    if (!md || key.size() != auth.key_len)
        return false;
    unsigned char buf[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (!HMAC(md, key.data(), static_cast<int>(key.size()), data, len, buf, &n) || n < auth.mac_len)
        return false;
    // Sends only the leading part of the digest, such as 12 of the 20 bytes of SHA-1. A received
    // MAC has to be compared at this length.
    mac.assign(reinterpret_cast<char*>(buf), auth.mac_len);
    return true;
}

bool xUsmEncrypt(const UsmPrivProto& priv, const std::string& key, uint32_t boots, uint32_t time,
                 const std::string& salt, const uint8_t* data, size_t len, std::string& out) {
    return gCfb(priv, key, boots, time, salt, data, len, out, 1);
}

bool xUsmDecrypt(const UsmPrivProto& priv, const std::string& key, uint32_t boots, uint32_t time,
                 const std::string& salt, const uint8_t* data, size_t len, std::string& out) {
    // CFB has no check of its own: a wrong key still returns true, with meaningless bytes in out.
    return gCfb(priv, key, boots, time, salt, data, len, out, 0);
}

std::string xUsmNewSalt(const UsmPrivProto& priv) {
    static std::atomic<uint64_t> s_salt{0};
    static std::atomic<bool> s_seeded{false};
    // exchange() lets only the first caller see false, so the seed is added once in the life of
    // the process.
    if (!s_seeded.exchange(true)) {
        uint64_t seed = 0;
        if (RAND_bytes(reinterpret_cast<unsigned char*>(&seed), sizeof seed) != 1)
            xSnmpTrace("xUsmNewSalt: No random seed for the salt");
        s_salt.fetch_add(seed);
    }
    // Reading and adding one are a single atomic step, so concurrent calls do not take the same
    // count. A repeated salt under the same key, boots and time would repeat the IV.
    uint64_t v = s_salt.fetch_add(1);
    std::string salt(priv.params_len, '\0');
    // Fills from the end, low byte last: a count of 0x0102 ends in the bytes 01 02. Bytes beyond
    // the eight of the counter become zero.
    for (size_t i = 0; i < salt.size(); ++i)
        salt[salt.size() - 1 - i] = static_cast<char>(i < 8 ? (v >> (8 * i)) & 0xff : 0);
    return salt;
}

void xUsmWipe(std::string& secret) {
    // OPENSSL_cleanse is not optimised away as a plain memset before the clear could be. The bytes
    // must go first, since clear() only resets the length.
    if (!secret.empty())
        OPENSSL_cleanse(&secret[0], secret.size());
    secret.clear();
}
