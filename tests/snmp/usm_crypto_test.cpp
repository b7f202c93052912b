// Key derivation, localisation, key extension, HMAC and AES-CFB of the user-based security model
// against published vectors and against values made by other implementations.
#include "snmp/usm_crypto.h"
#include "snmp/snmptest.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

namespace {

using snmptest::ToHex;

// Checks the key chain of the user-based security model step by step: password to Ku, Ku and
// engine ID to Kul, Kul to a privacy key, then the truncated HMAC and AES in CFB mode. Expected
// values are hex constants or one-shot OpenSSL digests computed here, and most results are
// compared as hex so that a mismatch can be read. Auth and Priv fetch the protocol descriptions
// that the library functions take as their first arguments. Refusals are checked by their return
// value and, in several cases, by an output string that must stay as it was.
std::string Bytes(const char* hex) {
    return snmptest::Hex(hex);
}

// Meant for codes the library supports. Lookups that are expected to give null call xUsmAuthProto
// directly.
const UsmAuthProto& Auth(int code) {
    const UsmAuthProto* p = xUsmAuthProto(code);
    EXPECT_NE(p, nullptr);
    return *p;
}

const UsmPrivProto& Priv(int code) {
    const UsmPrivProto* p = xUsmPrivProto(code);
    EXPECT_NE(p, nullptr);
    return *p;
}

// The textbook procedure in one piece: hash the whole 1 MiB string at once.
std::string PlainKu(const EVP_MD* md, const std::string& password) {
    // The password is repeated past 1 MiB and then cut, so the last repetition may be partial:
    // "maplesyrup" is added 104858 times, giving 1048580 bytes, and the last 4 are dropped. The
    // password must not be empty, because the loop advances by its length.
    std::string buf;
    while (buf.size() < 1048576)
        buf += password;
    buf.resize(1048576);
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(buf.data(), buf.size(), out, &n, md, nullptr);
    return std::string(reinterpret_cast<char*>(out), n);
}

// The same 12-byte engine ID as in the first two rows of kKeyCases, so that "maplesyrup" leads to
// the Kul values listed there.
const std::string kEngine2 = Bytes("000000000000000000000002");

// password is plain text, engine is hex. An empty kul works like an empty ku: only the digest
// computed in the test is compared.
struct KeyCase {
    int auth;
    const char* password;
    const char* engine;
    const char* ku;   // empty: compare with PlainKu only
    const char* kul;
};

// SHA-1 rows: RFC 3414 A.3.2. SHA-256 rows: computed by an independent implementation.
const KeyCase kKeyCases[] = {
    {SNMP_AUTHPROTOCOL_HMACSHA, "maplesyrup", "000000000000000000000002",
     "9fb5cc0381497b3793528939ff788d5d79145211", "6695febc9288e36282235fc7151f128497b38f3f"},
    {SNMP_AUTHPROTOCOL_HMAC192SHA256, "maplesyrup", "000000000000000000000002",
     "ab51014d1e077f6017df2b12bee5f5aa72993177e9bb569c4dff5a4ca0b4afac",
     "8982e0e549e866db361a6b625d84cccc11162d453ee8ce3a6445c2d6776f0f8b"},
    {SNMP_AUTHPROTOCOL_HMACSHA, "abc", "80007ed98001020304", "", ""},
    {SNMP_AUTHPROTOCOL_HMAC192SHA256, "a much longer password than sixty-four characters, "
                                      "to cross a block boundary", "80001f8880aabbccdd", "", ""},
};

TEST(UsmCryptoTest, PasswordToKeyAndLocalisation) {
    for (const KeyCase& c : kKeyCases) {
        SCOPED_TRACE(c.password);
        const UsmAuthProto& auth = Auth(c.auth);
        std::string ku, kul;
        ASSERT_TRUE(xUsmPasswordToKey(auth, c.password, ku));
        EXPECT_EQ(ku.size(), auth.key_len);
        // Chosen from the protocol code and not taken from the library's description, so a wrong
        // digest in the library cannot confirm itself.
        const EVP_MD* md = c.auth == SNMP_AUTHPROTOCOL_HMACSHA ? EVP_sha1() : EVP_sha256();
        EXPECT_EQ(ToHex(ku), ToHex(PlainKu(md, c.password)));
        if (*c.ku) {
            EXPECT_EQ(ToHex(ku), c.ku);
        }

        std::string engine = Bytes(c.engine);
        ASSERT_TRUE(xUsmLocalizeKey(auth, ku, engine, kul));
        unsigned char out[EVP_MAX_MD_SIZE];
        unsigned int n = 0;
        // Localisation hashes Ku, the engine ID and Ku again. For the first row that is 20 + 12 +
        // 20 = 52 bytes.
        std::string joined = ku + engine + ku;
        EVP_Digest(joined.data(), joined.size(), out, &n, md, nullptr);
        EXPECT_EQ(ToHex(kul), ToHex(std::string(reinterpret_cast<char*>(out), n)));
        if (*c.kul) {
            EXPECT_EQ(ToHex(kul), c.kul);
        }

        // The combined function must end at the same key as the two separate steps.
        std::string direct;
        ASSERT_TRUE(xUsmAuthKeyFromPassword(auth, c.password, engine, direct));
        EXPECT_EQ(direct, kul);
    }
}

TEST(UsmCryptoTest, KeyFunctionsRefuseBadInput) {
    const UsmAuthProto& sha = Auth(SNMP_AUTHPROTOCOL_HMACSHA);
    // One string serves all the refusals, so a partial result written by any of them would show.
    std::string key = "unchanged";
    EXPECT_FALSE(xUsmPasswordToKey(sha, "", key));
    EXPECT_EQ(key, "unchanged");
    EXPECT_FALSE(xUsmLocalizeKey(sha, std::string(20, 'k'), "", key));
    // One byte short of the 20 bytes of a SHA-1 key: Ku must have exactly the digest's length.
    EXPECT_FALSE(xUsmLocalizeKey(sha, std::string(19, 'k'), kEngine2, key));
    EXPECT_EQ(key, "unchanged");
    EXPECT_EQ(xUsmAuthProto(SNMP_AUTHPROTOCOL_NONE), nullptr);
    EXPECT_EQ(xUsmAuthProto(2), nullptr);
    EXPECT_EQ(xUsmPrivProto(SNMP_PRIVPROTOCOL_NONE), nullptr);
    EXPECT_EQ(xUsmPrivProto(2), nullptr);
}

TEST(UsmCryptoTest, PrivacyKeyLengthsAndExtension) {
    const std::string kulSha = Bytes("6695febc9288e36282235fc7151f128497b38f3f");
    const std::string kulSha256 = Bytes("8982e0e549e866db361a6b625d84cccc11162d453ee8ce3a6445c2d6776f0f8b");
    // A 20-byte SHA-1 Kul is cut to 16 bytes for AES-128. For AES-256 it is too short, so 12 bytes
    // of its hash follow it. A SHA-256 Kul already has the 32 bytes and needs no extension.
    struct {
        int auth, priv;
        const std::string* kul;
        const char* expected;
    } cases[] = {
        {SNMP_AUTHPROTOCOL_HMACSHA, SNMP_PRIVPROTOCOL_AES128, &kulSha, "6695febc9288e36282235fc7151f1284"},
        // Kul || H(Kul), cut to 32 bytes
        {SNMP_AUTHPROTOCOL_HMACSHA, SNMP_PRIVPROTOCOL_AES256, &kulSha,
         "6695febc9288e36282235fc7151f128497b38f3f505e07eb9af25568fa1f5dbe"},
        {SNMP_AUTHPROTOCOL_HMAC192SHA256, SNMP_PRIVPROTOCOL_AES128, &kulSha256,
         "8982e0e549e866db361a6b625d84cccc"},
        {SNMP_AUTHPROTOCOL_HMAC192SHA256, SNMP_PRIVPROTOCOL_AES256, &kulSha256,
         "8982e0e549e866db361a6b625d84cccc11162d453ee8ce3a6445c2d6776f0f8b"},
    };
    for (const auto& c : cases) {
        std::string key;
        ASSERT_TRUE(xUsmPrivKey(Auth(c.auth), Priv(c.priv), *c.kul, key));
        EXPECT_EQ(ToHex(key), c.expected);
        std::string fromPassword;
        ASSERT_TRUE(xUsmPrivKeyFromPassword(Auth(c.auth), Priv(c.priv), "maplesyrup", kEngine2, fromPassword));
        EXPECT_EQ(fromPassword, key);
    }
    std::string key;
    // The same 20-byte key is extended when SHA-1 is named, but here it is refused, because its
    // length does not match the SHA-256 protocol.
    EXPECT_FALSE(xUsmPrivKey(Auth(SNMP_AUTHPROTOCOL_HMAC192SHA256), Priv(SNMP_PRIVPROTOCOL_AES256), kulSha, key));
}

// The MAC keeps the first 12 bytes of the HMAC for SHA-1 and the first 24 for SHA-256. A key whose
// length differs from the digest's is refused, as the last call shows.
TEST(UsmCryptoTest, MacIsTruncatedHmac) {
    // RFC 2202 case 1 for HMAC-SHA-1; the SHA-256 value from an independent implementation
    std::string data = "Hi There", mac;
    ASSERT_TRUE(xUsmMac(Auth(SNMP_AUTHPROTOCOL_HMACSHA), std::string(20, '\x0b'),
                        reinterpret_cast<const uint8_t*>(data.data()), data.size(), mac));
    EXPECT_EQ(ToHex(mac), "b617318655057264e28bc0b6");
    std::string key32;
    for (int i = 1; i <= 32; ++i)
        key32 += static_cast<char>(i);
    ASSERT_TRUE(xUsmMac(Auth(SNMP_AUTHPROTOCOL_HMAC192SHA256), key32,
                        reinterpret_cast<const uint8_t*>(data.data()), data.size(), mac));
    EXPECT_EQ(ToHex(mac), "45131af2422d643aed31b05ef8bbf08548235405e900cdd3");
    EXPECT_FALSE(xUsmMac(Auth(SNMP_AUTHPROTOCOL_HMAC192SHA256), std::string(20, '\x0b'),
                         reinterpret_cast<const uint8_t*>(data.data()), data.size(), mac));
}

TEST(UsmCryptoTest, AesCfbUsesBootsTimeSaltIv) {
    // expected ciphertexts from the openssl command with IV 01020304 0a0b0c0d 1122334455667788
    const std::string plain = "The quick brown fox jumps over the lazy dog";
    const std::string salt = Bytes("1122334455667788");
    std::string key16, key32;
    // Bytes 0 to 15 go to key16 and 16 to 31 to key32. Putting key16 in front afterwards makes
    // key32 run from 0 to 31.
    for (int i = 0; i < 32; ++i)
        (i < 16 ? key16 : key32) += static_cast<char>(i);
    key32 = key16 + key32;
    struct {
        int priv;
        const std::string* key;
        const char* cipher;
    } cases[] = {
        {SNMP_PRIVPROTOCOL_AES128, &key16,
         "7edf947e42d737613b524ea768560f7557139bdf77cc71e6d61ffc4f26c915f9b16d553a96e868f2312e4c"},
        {SNMP_PRIVPROTOCOL_AES256, &key32,
         "5765a04044eecff1b6b7642183984248cbcaee81af9e6df769ad960f2c23e03bd3a50ddb24d89234158b47"},
    };
    // The 16-byte IV is boots in 4 bytes, time in 4 bytes and the 8-byte salt, so both ends must
    // use the same three values. CFB carries no integrity check: decryption with a wrong boots or
    // time still returns true, and only the text differs.
    for (const auto& c : cases) {
        const UsmPrivProto& priv = Priv(c.priv);
        std::string enc, dec;
        ASSERT_TRUE(xUsmEncrypt(priv, *c.key, 0x01020304, 0x0a0b0c0d, salt,
                                reinterpret_cast<const uint8_t*>(plain.data()), plain.size(), enc));
        EXPECT_EQ(ToHex(enc), c.cipher);
        ASSERT_TRUE(xUsmDecrypt(priv, *c.key, 0x01020304, 0x0a0b0c0d, salt,
                                reinterpret_cast<const uint8_t*>(enc.data()), enc.size(), dec));
        EXPECT_EQ(dec, plain);
        // another boots or time gives another IV
        ASSERT_TRUE(xUsmDecrypt(priv, *c.key, 0x01020305, 0x0a0b0c0d, salt,
                                reinterpret_cast<const uint8_t*>(enc.data()), enc.size(), dec));
        EXPECT_NE(dec, plain);
        ASSERT_TRUE(xUsmDecrypt(priv, *c.key, 0x01020304, 0x0a0b0c0e, salt,
                                reinterpret_cast<const uint8_t*>(enc.data()), enc.size(), dec));
        EXPECT_NE(dec, plain);
    }
}

TEST(UsmCryptoTest, AesCfbRoundTripsAnyLength) {
    for (int code : {SNMP_PRIVPROTOCOL_AES128, SNMP_PRIVPROTOCOL_AES256}) {
        const UsmPrivProto& priv = Priv(code);
        std::string key(priv.key_len, 'K');
        // Lengths on both sides of the 16-byte AES block, where handling of a partial last block
        // matters. Length 0 must succeed with empty output.
        for (size_t len : {0, 1, 15, 16, 17, 31, 32, 33, 1400}) {
            std::string plain;
            for (size_t i = 0; i < len; ++i)
                plain += static_cast<char>(i * 7 + 3);
            std::string salt = xUsmNewSalt(priv), enc, dec;
            ASSERT_EQ(salt.size(), 8u);
            ASSERT_TRUE(xUsmEncrypt(priv, key, 7, 1234, salt,
                                    reinterpret_cast<const uint8_t*>(plain.data()), plain.size(), enc));
            EXPECT_EQ(enc.size(), len);  // CFB adds no padding
            ASSERT_TRUE(xUsmDecrypt(priv, key, 7, 1234, salt,
                                    reinterpret_cast<const uint8_t*>(enc.data()), enc.size(), dec));
            EXPECT_EQ(dec, plain);
        }
        std::string out = "unchanged";
        const uint8_t b[4] = {1, 2, 3, 4};
        // First a key one byte too short, then a salt of 7 bytes where 8 are needed. Neither call
        // may touch the output.
        EXPECT_FALSE(xUsmEncrypt(priv, std::string(priv.key_len - 1, 'K'), 0, 0, "12345678", b, 4, out));
        EXPECT_FALSE(xUsmDecrypt(priv, key, 0, 0, "1234567", b, 4, out));
        EXPECT_EQ(out, "unchanged");
    }
}

// Under one key, a repeated salt within the same boots and time would repeat the IV, so even two
// salts made back to back have to differ.
TEST(UsmCryptoTest, SaltsDiffer) {
    const UsmPrivProto& priv = Priv(SNMP_PRIVPROTOCOL_AES128);
    std::string a = xUsmNewSalt(priv), b = xUsmNewSalt(priv);
    EXPECT_NE(a, b);
}

}  // namespace
