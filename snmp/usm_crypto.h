// Key derivation, message authentication and privacy of the user-based security model.
// Each protocol is one row of a table; a new protocol is a new row in usm_crypto.cpp.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "snmp/snmperrors.h"

// One authentication protocol: its hash gives the key length, the MAC is cut to mac_len.
struct UsmAuthProto {
    int code;
    const char* name;
    int hash;           // index of the hash function in usm_crypto.cpp
    size_t key_len;     // digest length: localised key length
    size_t mac_len;     // bytes of msgAuthenticationParameters
};

// One privacy protocol: CFB128 block cipher with an IV of boots, time and an 8-byte salt.
struct UsmPrivProto {
    int code;
    const char* name;
    int cipher;         // index of the cipher in usm_crypto.cpp
    size_t key_len;     // bytes of the encryption key
    size_t params_len;  // bytes of msgPrivacyParameters (the salt)
};

// Table rows by code; null for an unknown code (also for the "none" codes).
const UsmAuthProto* xUsmAuthProto(int code);
const UsmPrivProto* xUsmPrivProto(int code);

// Ku from a password: the hash of 1 MiB of the repeated password.
// False (key unchanged) for an empty password or an unknown protocol.
bool xUsmPasswordToKey(const UsmAuthProto& auth, const std::string& password, std::string& key);

// Kul = H(Ku || engineID || Ku). False for an empty engine ID or a key of the wrong length.
bool xUsmLocalizeKey(const UsmAuthProto& auth, const std::string& key, const std::string& engine_id,
                     std::string& localized);

// The encryption key from a localised privacy key: its first key_len bytes, extended while it is
// too short by appending the hash of the whole key so far (Kul || H(Kul) || H(Kul || H(Kul)) ...).
bool xUsmPrivKey(const UsmAuthProto& auth, const UsmPrivProto& priv, const std::string& localized,
                 std::string& priv_key);

// Password straight to the localised authentication key and the encryption key.
bool xUsmAuthKeyFromPassword(const UsmAuthProto& auth, const std::string& password,
                             const std::string& engine_id, std::string& auth_key);
bool xUsmPrivKeyFromPassword(const UsmAuthProto& auth, const UsmPrivProto& priv,
                             const std::string& password, const std::string& engine_id,
                             std::string& priv_key);

// HMAC over data with the localised key, cut to auth.mac_len bytes. False on a wrong key length.
bool xUsmMac(const UsmAuthProto& auth, const std::string& key, const uint8_t* data, size_t len,
             std::string& mac);

// CFB128 with IV = boots || time || salt (big-endian). The salt travels as msgPrivacyParameters.
// False on a wrong key length, a salt that is not params_len bytes, or a cipher failure.
bool xUsmEncrypt(const UsmPrivProto& priv, const std::string& key, uint32_t boots, uint32_t time,
                 const std::string& salt, const uint8_t* data, size_t len, std::string& out);
bool xUsmDecrypt(const UsmPrivProto& priv, const std::string& key, uint32_t boots, uint32_t time,
                 const std::string& salt, const uint8_t* data, size_t len, std::string& out);

// A fresh salt of params_len bytes (random start, then counting up per message).
std::string xUsmNewSalt(const UsmPrivProto& priv);

// Overwrites a secret before it is freed.
void xUsmWipe(std::string& secret);
