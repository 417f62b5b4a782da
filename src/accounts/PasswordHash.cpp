/*
 * Hashes, checks and splits stored password forms of three kinds: Argon2id strings made by
 * libsodium, a PBKDF2-SHA-256 form "tag$iterations$salt$hash", and anything else, which is taken
 * as the plain password itself. KindOf sorts a stored form, and Verify, NeedsRehash and KeyOf each
 * switch on that kind. KeyOf splits a stored form into its parameters (everything before the last
 * '$') and the decoded key. From those parameters KeyFor later derives the same key from a typed
 * password, so the hash can be checked where only the key is compared. The Argon2id cost in force
 * is one shared value, read by Hash and NeedsRehash and changed by SetCost.
 */
#include "PasswordHash.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>

#include <sodium.h>

namespace paramconfig {

namespace PasswordHash {

namespace {

const QString kTag = QStringLiteral("pbkdf2-sha256");
const QString kArgonTag = QStringLiteral("$argon2id$");
const QLatin1Char kSeparator('$');
// Beyond these a stored form would stall the sign-in for minutes or ask for
// more memory than a desktop has: taken as unreadable.
constexpr qint64 kMaxIterations = 100'000'000;
// The checks in ParseArgon allow 1 to 64 passes.
constexpr qint64 kMaxArgonPasses = 64;
// 1024 × 1024 KiB, so an Argon2id form may ask for at most 1 GiB.
constexpr qint64 kMaxArgonKiB = 1024 * 1024;
// Parse rejects a PBKDF2 form whose salt decodes to no bytes.
constexpr int kMinSaltBytes = 1;
// Each new PBKDF2 salt is 16 random bytes from the system generator.
constexpr int kSaltBytes = 16;
// One SHA-256 output, so Derive needs a single block.
constexpr int kPbkdf2HashBytes = 32;
constexpr int kArgonKeyBytes = 32;
// KeyOf gives this as the parameters of a plain stored password, and KeyFor then returns the
// password's UTF-8 bytes as the key.
const QString kPlainParams = QStringLiteral("plain");

// Changed only through SetCost. Hash uses it for new forms and NeedsRehash compares stored forms
// against it.
Cost g_cost = InteractiveCost();

// libsodium picks its fastest code for this processor once, before any use.
bool SodiumReady()
{
    // A function-local static, so sodium_init runs at most once. A failure is kept too, and every
    // later call reports it.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// The parameters of an Argon2id form (salt and hash are left to libsodium).
struct ArgonParameters
{
    qint64 memoryKiB = 0;
    qint64 passes = 0;
};

bool ParseArgon(const QString& stored, ArgonParameters* parameters)
{
    // Only version 19 with one lane is accepted. Up to ten digits for m and t keeps toLongLong in
    // range before the bounds below are checked.
    static const QRegularExpression form(QStringLiteral(
        R"(^\$argon2id\$v=19\$m=([0-9]{1,10}),t=([0-9]{1,10}),p=1\$[A-Za-z0-9+/]{11,}\$[A-Za-z0-9+/]{22,}$)"));
    const QRegularExpressionMatch match = form.match(stored);
    if (!match.hasMatch())
        return false;
    parameters->memoryKiB = match.captured(1).toLongLong();
    parameters->passes = match.captured(2).toLongLong();
    // Memory must lie between libsodium's minimum (taken in KiB) and kMaxArgonKiB. Passes must lie
    // between 1 and kMaxArgonPasses. Any other values make the form unreadable.
    return parameters->memoryKiB >= qint64(crypto_pwhash_MEMLIMIT_MIN / 1024) &&
           parameters->memoryKiB <= kMaxArgonKiB && parameters->passes >= 1 &&
           parameters->passes <= kMaxArgonPasses;
}

struct Parsed
{
    int iterations = 0;
    QByteArray salt;
    QByteArray hash;
};

bool Decode(const QString& text, QByteArray* bytes)
{
    // Strict decoding: any character outside base64 fails the whole field rather than being
    // skipped.
    const auto result =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return false;
    *bytes = *result;
    return true;
}

bool Parse(const QString& stored, Parsed* parsed)
{
    const QStringList parts = stored.split(kSeparator);
    // Exactly tag, iterations, salt and hash. A stray '$' in any field changes the count and fails
    // the parse.
    if (parts.size() != 4 || parts.at(0) != kTag)
        return false;
    bool numeric = false;
    const qint64 iterations = parts.at(1).toLongLong(&numeric);
    // The upper bound also keeps the value inside int for the cast below.
    if (!numeric || iterations < 1 || iterations > kMaxIterations)
        return false;
    parsed->iterations = int(iterations);
    // The hash must decode to exactly 32 bytes, the length Derive produces.
    return Decode(parts.at(2), &parsed->salt) && parsed->salt.size() >= kMinSaltBytes &&
           Decode(parts.at(3), &parsed->hash) && parsed->hash.size() == kPbkdf2HashBytes;
}

// PBKDF2 with HMAC-SHA-256 (RFC 8018), on QtCore's HMAC: Qt's own PBKDF2 lies in
// its network library, which the command line would load for it at every start.
QByteArray Derive(const QString& password, const QByteArray& salt, int iterations)
{
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, password.toUtf8());
    QByteArray key;
    // Each block is the HMAC of salt plus the block number as four big-endian bytes, then
    // iterations−1 further HMACs of the previous output, all XORed together. With 32 bytes wanted,
    // only block 1 (index 00 00 00 01) runs.
    for (quint32 block = 1; key.size() < kPbkdf2HashBytes; ++block) {
        const char index[4] = {char(block >> 24), char(block >> 16), char(block >> 8), char(block)};
        mac.reset();
        mac.addData(salt);
        mac.addData(index, 4);
        QByteArray u = mac.result();
        QByteArray t = u;
        // With iterations = 1 the loop is skipped and the block is the first HMAC alone.
        for (int i = 1; i < iterations; ++i) {
            mac.reset();
            mac.addData(u);
            u = mac.result();
            for (qsizetype j = 0; j < t.size(); ++j)
                t[j] = char(t.at(j) ^ u.at(j));
        }
        key += t;
    }
    return key.left(kPbkdf2HashBytes);
}

// Takes the same time wherever the first difference lies.
bool SameBytes(const QByteArray& a, const QByteArray& b)
{
    // A length mismatch returns at once. Only equal lengths are compared in constant time.
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return difference == 0;
}

} // namespace

Cost InteractiveCost()
{
    return Cost{crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

Kind KindOf(const QString& stored)
{
    // An Argon2id tag with bad parameters is Unreadable, never Plain, so a malformed hash is not
    // compared as a password.
    if (stored.startsWith(kArgonTag)) {
        ArgonParameters parameters;
        return ParseArgon(stored, &parameters) ? Kind::Hashed : Kind::Unreadable;
    }
    // Anything that starts with neither tag is taken as a plain password.
    if (!stored.startsWith(kTag + kSeparator))
        return Kind::Plain;
    Parsed parsed;
    return Parse(stored, &parsed) ? Kind::TemperatureOnlyHash : Kind::Unreadable;
}

QString Hash(const QString& password)
{
    if (!SodiumReady())
        return QString();
    const QByteArray bytes = password.toUtf8();
    // Zeroed and of libsodium's full string size, so the written form always ends in a NUL before
    // fromLatin1 reads it.
    char stored[crypto_pwhash_STRBYTES] = {};
    if (crypto_pwhash_str_alg(stored, bytes.constData(), static_cast<unsigned long long>(bytes.size()),
                              g_cost.passes, g_cost.memoryBytes, crypto_pwhash_ALG_ARGON2ID13) != 0)
        return QString();
    return QString::fromLatin1(stored);
}

QString HashPbkdf2(const QString& password, int iterations)
{
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    const QByteArray hash = Derive(password, salt, iterations);
    return kTag + kSeparator + QString::number(iterations) + kSeparator +
           QString::fromLatin1(salt.toBase64()) + kSeparator + QString::fromLatin1(hash.toBase64());
}

bool Verify(const QString& password, const QString& stored)
{
    switch (KindOf(stored)) {
    case Kind::Plain:
        // Plain stored passwords are compared byte for byte in UTF-8.
        return SameBytes(password.toUtf8(), stored.toUtf8());
    case Kind::Unreadable:
        return false;
    case Kind::Hashed: {
        if (!SodiumReady())
            return false;
        const QByteArray form = stored.toLatin1();
        const QByteArray bytes = password.toUtf8();
        return crypto_pwhash_str_verify(form.constData(), bytes.constData(),
                                        static_cast<unsigned long long>(bytes.size())) == 0;
    }
    case Kind::TemperatureOnlyHash:
        break;
    }
    Parsed parsed;
    // The result is not checked here: KindOf has already parsed this form successfully.
    Parse(stored, &parsed);
    return SameBytes(Derive(password, parsed.salt, parsed.iterations), parsed.hash);
}

bool NeedsRehash(const QString& stored)
{
    switch (KindOf(stored)) {
    case Kind::Plain:
    case Kind::TemperatureOnlyHash:
        return true;
    case Kind::Unreadable:
        return false;
    case Kind::Hashed:
        break;
    }
    ArgonParameters parameters;
    ParseArgon(stored, &parameters);
    // Only ever upwards: a stronger hash than the one in force is kept.
    return parameters.passes < qint64(g_cost.passes) ||
           parameters.memoryKiB * 1024 < qint64(g_cost.memoryBytes);
}

Key NewKey(const QString& password)
{
    const QString stored = Hash(password);
    // An empty Key (its params empty) tells callers the hash could not be made.
    return stored.isNull() ? Key{} : KeyOf(stored);
}

Key KeyOf(const QString& stored)
{
    switch (KindOf(stored)) {
    case Kind::Plain:
        return Key{kPlainParams, stored.toUtf8()};
    case Kind::Unreadable:
        return Key{};
    case Kind::Hashed:
    case Kind::TemperatureOnlyHash:
        break;
    }
    // The key is the last '$' field. For Argon2id the parameters therefore end in the salt, and
    // for PBKDF2 in "tag$iterations$salt".
    const qsizetype last = stored.lastIndexOf(kSeparator);
    QByteArray key;
    if (!Decode(stored.mid(last + 1), &key))
        return Key{};
    return Key{stored.left(last), key};
}

QByteArray KeyFor(const QString& password, const QString& params)
{
    // Matches the key KeyOf gives a plain form, so both sides compare the raw password bytes.
    if (params == kPlainParams)
        return password.toUtf8();
    if (params.startsWith(kArgonTag)) {
        ArgonParameters parameters;
        // Read with a stand-in key of the length libsodium writes.
        if (!SodiumReady() ||
            !ParseArgon(params + QStringLiteral("$AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"), &parameters))
            return {};
        QByteArray salt;
        // The salt is the last field of the parameters and must be at least libsodium's salt size.
        if (!Decode(params.mid(params.lastIndexOf(kSeparator) + 1), &salt) ||
            salt.size() < qsizetype(crypto_pwhash_SALTBYTES))
            return {};
        const QByteArray bytes = password.toUtf8();
        QByteArray key(kArgonKeyBytes, Qt::Uninitialized);
        // Derives the 32-byte key with the stored passes and memory, converting KiB to bytes.
        if (crypto_pwhash(
                reinterpret_cast<unsigned char*>(key.data()), static_cast<unsigned long long>(key.size()),
                bytes.constData(), static_cast<unsigned long long>(bytes.size()),
                reinterpret_cast<const unsigned char*>(salt.constData()),
                static_cast<unsigned long long>(parameters.passes),
                static_cast<std::size_t>(parameters.memoryKiB) * 1024, crypto_pwhash_ALG_ARGON2ID13) != 0)
            return {};
        return key;
    }
    // Any parameters that are neither plain nor Argon2id are read as PBKDF2. If they do not parse,
    // an empty key is returned.
    Parsed parsed;
    if (!Parse(params + QStringLiteral("$AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="), &parsed))
        return {};
    return Derive(password, parsed.salt, parsed.iterations);
}

bool KeyNeedsRenewal(const QString& params)
{
    // Only Argon2id keys are kept; of those, ones cheaper than the cost in force are renewed.
    return !params.startsWith(kArgonTag) ||
           NeedsRehash(params + QStringLiteral("$AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"));
}

Cost CurrentCost()
{
    return g_cost;
}

void SetCost(const Cost& cost)
{
    // A cost below libsodium's minimum in either field is replaced by the whole interactive cost,
    // not clamped field by field.
    g_cost = cost.passes < crypto_pwhash_OPSLIMIT_MIN || cost.memoryBytes < crypto_pwhash_MEMLIMIT_MIN
                 ? InteractiveCost()
                 : cost;
}

} // namespace PasswordHash

} // namespace paramconfig
