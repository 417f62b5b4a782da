#pragma once

#include <QString>

#include <cstddef>

namespace paramconfig {

// Operator passwords as they are kept in Operators.PassWord: a salted,
// memory-hard hash in the form that names its own parameters (PHC string),
//   $argon2id$v=19$m=<memory, KiB>,t=<passes>,p=1$<salt, base64>$<hash, base64>
// Argon2id through libsodium (crypto_pwhash_str), a 16-byte salt of its own
// for every password from the system's random source, a 32-byte hash. About
// 100 characters.
//
// Two older forms still verify, each until the sign-in that rewrites it in the
// form above:
// - pbkdf2-sha256$<iterations>$<salt, base64>$<hash, base64>: PBKDF2 with
//   HMAC-SHA-256, written by the previous version;
// - the password itself (at most 8 characters, so never mistaken for a hash),
//   written before passwords were hashed; compared exactly.
namespace PasswordHash {

// The cost of a new hash: libsodium's interactive limits (2 passes over
// 64 MiB). One check costs about the time bench/bench_password.cpp reports:
// quick enough for a person signing in, and every guess on a copied database
// needs the same time and memory.
struct Cost
{
    unsigned long long passes = 0;
    std::size_t memoryBytes = 0;
};
Cost InteractiveCost();

enum class Kind {
    Hashed,              // Argon2id, the form above
    TemperatureOnlyHash, // PBKDF2-SHA-256, by the previous version
    Plain,               // a password kept as it was typed, by an earlier version
    Unreadable           // names a hash form but cannot be read; matches nothing
};

Kind KindOf(const QString& stored);

// A new stored form of the password, with a fresh salt and the cost in force
// (CurrentCost()). A null text when it could not be made (the memory the hash
// needs was not there): the caller must store nothing.
QString Hash(const QString& password);

// The form the previous version wrote, for checking that such rows still
// sign in and are upgraded.
QString HashPbkdf2(const QString& password, int iterations);

// Whether the password is the one the stored form describes. Exact and
// case-sensitive; a plain stored value is compared as it is, untrimmed.
bool Verify(const QString& password, const QString& stored);

// Whether a stored form should be written anew after a successful check: a
// plain password, an older hash, or an Argon2id hash cheaper than the cost in
// force.
bool NeedsRehash(const QString& stored);

// A password as a shared server checks it: the desk stretches it and sends
// the stretched key, the server keeps SHA-256 of the key beside the
// parameters it was stretched with. The parameters are the stored form
// without its last field, which is the key in base64:
//   $argon2id$v=19$m=<KiB>,t=<passes>,p=1$<salt>  (key: the 32-byte hash)
//   pbkdf2-sha256$<iterations>$<salt>              (key: the 32-byte hash)
//   plain                                          (key: the password's UTF-8)
// So a stored form's key is the key of its password under its parameters.
struct Key
{
    QString params;
    QByteArray key;
};
// A new key of the password with a fresh salt and the cost in force; empty
// parameters when it could not be made.
Key NewKey(const QString& password);
// The key of a stored form (what its password stretches to); empty for a
// form that cannot be read.
Key KeyOf(const QString& stored);
// The password stretched with the parameters a server handed out; empty
// when they cannot be read (the server then counts a wrong password).
QByteArray KeyFor(const QString& password, const QString& params);
// Whether parameters should be replaced after a right password, as NeedsRehash.
bool KeyNeedsRenewal(const QString& params);

// The cost of new hashes. Tests lower it so that the many accounts they make
// cost nothing; the program never changes it.
Cost CurrentCost();
void SetCost(const Cost& cost);

} // namespace PasswordHash

} // namespace paramconfig
