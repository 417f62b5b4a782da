#include "PasswordHash.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

namespace PasswordHash {

namespace {

const QString kTag = QStringLiteral("pbkdf2-sha256");
const QLatin1Char kSeparator('$');
// Beyond this a stored form would stall the sign-in for minutes: taken as unreadable.
constexpr qint64 kMaxIterations = 100'000'000;
constexpr int kMinSaltBytes = 1;

int g_iterations = kIterations;

struct Parsed
{
    int iterations = 0;
    QByteArray salt;
    QByteArray hash;
};

bool Decode(const QString& text, QByteArray* bytes)
{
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
    if (parts.size() != 4 || parts.at(0) != kTag)
        return false;
    bool numeric = false;
    const qint64 iterations = parts.at(1).toLongLong(&numeric);
    if (!numeric || iterations < 1 || iterations > kMaxIterations)
        return false;
    parsed->iterations = int(iterations);
    return Decode(parts.at(2), &parsed->salt) && parsed->salt.size() >= kMinSaltBytes &&
           Decode(parts.at(3), &parsed->hash) && parsed->hash.size() == kHashBytes;
}

QByteArray Derive(const QString& password, const QByteArray& salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, iterations,
                                              kHashBytes);
}

// Takes the same time wherever the first difference lies.
bool SameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return difference == 0;
}

} // namespace

Kind KindOf(const QString& stored)
{
    if (!stored.startsWith(kTag + kSeparator))
        return Kind::Plain;
    Parsed parsed;
    return Parse(stored, &parsed) ? Kind::Hashed : Kind::Unreadable;
}

QString Hash(const QString& password)
{
    return Hash(password, g_iterations);
}

QString Hash(const QString& password, int iterations)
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
        return SameBytes(password.toUtf8(), stored.toUtf8());
    case Kind::Unreadable:
        return false;
    case Kind::Hashed:
        break;
    }
    Parsed parsed;
    Parse(stored, &parsed);
    return SameBytes(Derive(password, parsed.salt, parsed.iterations), parsed.hash);
}

bool NeedsRehash(const QString& stored)
{
    Parsed parsed;
    switch (KindOf(stored)) {
    case Kind::Plain:
        return true;
    case Kind::Unreadable:
        return false;
    case Kind::Hashed:
        break;
    }
    Parse(stored, &parsed);
    return parsed.iterations < g_iterations;
}

int Iterations()
{
    return g_iterations;
}

void SetIterations(int iterations)
{
    g_iterations = iterations < 1 ? kIterations : iterations;
}

} // namespace PasswordHash
