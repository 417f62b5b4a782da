#pragma once

#include <QString>

// Operator passwords as they are kept in Operators.PassWord: a salted, slow
// hash in a form that names its own parameters,
//   pbkdf2-sha256$<iterations>$<salt, base64>$<hash, base64>
// PBKDF2 with HMAC-SHA-256 (Qt's QPasswordDigestor), a 16-byte salt of its own
// for every password from the system's random source, a 32-byte hash. About
// 90 characters.
//
// Rows written before passwords were hashed hold the password itself (at most
// 8 characters, so never mistaken for the form above). Such a row still
// verifies, by exact comparison, until the sign-in that rewrites it hashed.
namespace PasswordHash {

// The iterations of a new hash: one check costs about 75 ms of processor time
// on the development machine (bench/bench_password.cpp), too slow to try many
// guesses a second on a copied database, quick enough for a person signing in.
inline constexpr int kIterations = 45000;
inline constexpr int kSaltBytes = 16;
inline constexpr int kHashBytes = 32;

enum class Kind {
    Hashed,    // the form above
    Plain,     // a password kept as it was typed, by an earlier version
    Unreadable // names the hash form but cannot be read; matches nothing
};

Kind KindOf(const QString& stored);

// A new stored form of the password, with a fresh salt and the iterations in
// force (Iterations()).
QString Hash(const QString& password);
QString Hash(const QString& password, int iterations);

// Whether the password is the one the stored form describes. Exact and
// case-sensitive; a plain stored value is compared as it is, untrimmed.
bool Verify(const QString& password, const QString& stored);

// Whether a stored form should be written anew after a successful check: a
// plain password, or a hash with fewer iterations than are in force.
bool NeedsRehash(const QString& stored);

// The iterations of new hashes. Tests lower them so that the many accounts
// they make cost nothing; the program never changes them.
int Iterations();
void SetIterations(int iterations);

} // namespace PasswordHash
