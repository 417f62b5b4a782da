// Checking the chains (TrailChain.h).
#include "TrailChain.h"

#include "store/DataModule.h"
#include "store/Statement.h"
#include "store/TrailRows.h"

#include <QRegularExpression>
#include <QSqlQuery>

#include <openssl/evp.h>

#include <future>
#include <system_error>

namespace paramconfig {

using namespace TrailDetail;

namespace {

// SHA-256 of the previous chain value and a row's encoding, as 64 lower-case
// hex digits. OpenSSL's digest uses the processor's SHA instructions where
// there are some, several times faster than a portable one: the whole trail
// is checked in one go.
class ChainHasher
{
public:
    // The digest is looked up once: OpenSSL takes locks for each lookup.
    ChainHasher()
        : m_digest(EVP_MD_fetch(nullptr, "SHA256", nullptr), EVP_MD_free),
          m_context(EVP_MD_CTX_new(), EVP_MD_CTX_free)
    {
    }

    // False only when the library fails (out of memory).
    bool next(QByteArrayView previous, QByteArrayView encoded, std::array<char, 64>* hex)
    {
        std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
        unsigned int length = 0;
        if (!m_digest || !m_context || EVP_DigestInit_ex(m_context.get(), m_digest.get(), nullptr) != 1 ||
            EVP_DigestUpdate(m_context.get(), previous.data(), size_t(previous.size())) != 1 ||
            EVP_DigestUpdate(m_context.get(), encoded.data(), size_t(encoded.size())) != 1 ||
            EVP_DigestFinal_ex(m_context.get(), digest.data(), &length) != 1 || length != 32)
            return false;
        static constexpr char kDigits[] = "0123456789abcdef";
        for (unsigned int i = 0; i < length; ++i) {
            (*hex)[2 * i] = kDigits[digest[i] >> 4];
            (*hex)[2 * i + 1] = kDigits[digest[i] & 0xf];
        }
        return true;
    }

private:
    std::unique_ptr<EVP_MD, decltype(&EVP_MD_free)> m_digest;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> m_context;
};

// A head printed earlier and given to the check: its chain value and, where
// given, its table and place.
struct KnownHead
{
    QString text; // as given
    QString table;
    qint64 seq = 0;
    QByteArray chain;
};

// "CHAIN", "SEQ CHAIN" or "TABLE SEQ CHAIN", the parts separated by blanks or
// colons (as the command line and the report print heads).
KnownHead ParseKnownHead(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[\\s:]+"));
    const QStringList parts = text.trimmed().split(separators, Qt::SkipEmptyParts);
    KnownHead head;
    head.text = text.trimmed();
    head.chain = parts.value(parts.size() - 1).toLower().toLatin1();
    if (parts.size() >= 2)
        head.seq = parts.value(parts.size() - 2).toLongLong();
    if (parts.size() >= 3)
        head.table = parts.value(parts.size() - 3);
    return head;
}

// Follows a chain batch by batch from the value before its first row and
// notes the first finding.
class ChainFollower
{
public:
    ChainFollower(ChainCheck* check, qint64 start, const QString& previous)
        : m_check(check), m_expected(start), m_previous(previous.toLatin1())
    {
    }

    // False when the chain stops following (the finding is noted) or the
    // hash could not be computed (failed() says so).
    bool take(const ChainBatch& batch)
    {
        using Finding = ChainCheck::Finding;
        std::array<char, 64> hex{};
        for (std::size_t i = 0; i < batch.size(); ++i) {
            const qint64 seq = batch.seqs[i];
            if (seq < m_expected) {
                m_check->finding = Finding::Inserted;
                m_check->row = seq;
                m_check->detail = Tr("Row %1 is there twice: a row was put in.").arg(seq);
                return false;
            }
            if (seq > m_expected) {
                m_check->finding = Finding::Removed;
                m_check->row = m_expected;
                m_check->detail = seq - 1 == m_expected
                                      ? Tr("Row %1 is missing.").arg(m_expected)
                                      : Tr("Rows %1 to %2 are missing.").arg(m_expected).arg(seq - 1);
                return false;
            }
            m_failed = !m_hasher.next(m_previous, batch.encoding(i), &hex);
            if (m_failed)
                return false;
            if (QByteArrayView(hex.data(), qsizetype(hex.size())) != batch.chain(i)) {
                noteNotFollowing(seq);
                return false;
            }
            m_previous.resize(qsizetype(hex.size()));
            std::copy(hex.begin(), hex.end(), m_previous.begin());
            ++m_check->checked;
            ++m_expected;
        }
        return true;
    }

    bool failed() const { return m_failed; }

private:
    void noteNotFollowing(qint64 seq)
    {
        m_check->row = seq;
        if (seq == 1) {
            m_check->finding = ChainCheck::Finding::Inserted;
            m_check->detail = Tr("Row 1 does not follow from the rows before the chain: rows without a chain "
                                 "value were added or removed, or row 1 was altered.");
        } else {
            m_check->finding = ChainCheck::Finding::Altered;
            m_check->detail =
                Tr("Row %1 was altered or put in: its chain value does not follow from the row before it.")
                    .arg(seq);
        }
    }

    ChainCheck* m_check;
    qint64 m_expected;
    QByteArray m_previous;
    ChainHasher m_hasher;
    bool m_failed = false;
};

// Reads the next batch while the one before is hashed on a second thread:
// reading and hashing take about as long as each other, so the whole trail
// is checked in about the time of one of them.
bool FollowChain(ChainReader& reader, ChainFollower& follower, QString* error)
{
    std::array<ChainBatch, 2> batches;
    if (!reader.next(&batches[0], error))
        return false;
    for (std::size_t current = 0; batches[current].size() > 0; current = 1 - current) {
        const auto take = [&follower, &batch = batches[current]] { return follower.take(batch); };
        std::future<bool> hashing;
        try {
            hashing = std::async(std::launch::async, take);
        } catch (const std::system_error&) {
            // No thread to be had: hashed after the read, on this one.
            hashing = std::async(std::launch::deferred, take);
        }
        QString readError;
        const bool read = reader.next(&batches[1 - current], &readError);
        if (!hashing.get())
            return !follower.failed() || Fail(error, Tr("the chain values could not be computed"));
        if (!read)
            return Fail(error, readError);
    }
    return true;
}

// Checks one chain; false only when it could not be read.
bool CheckChain(const QSqlDatabase& db, const QString& table, qint64 lastRows, ChainCheck* check,
                QString* error)
{
    using Finding = ChainCheck::Finding;
    check->table = table;
    if (!ReadHead(db, table, &check->head, error))
        return false;
    // The chain starts at row 1: a row placed before it would be passed over.
    {
        QSqlQuery before(db);
        if (!RunStatement(db, before,
                          QStringLiteral("select min(ChainSeq) from %1 where ChainSeq < 1").arg(table), {},
                          error))
            return false;
        if (before.next() && !before.value(0).isNull()) {
            check->finding = Finding::Inserted;
            check->row = before.value(0).toLongLong();
            check->detail = Tr("Row %1 lies before the chain's start: a row was put in.").arg(check->row);
            return true;
        }
    }
    // The rows before the chain are as many as when it began.
    qint64 recorded = -1;
    qint64 unchained = 0;
    if (!RowsBeforeChain(db, table, &recorded, error) || !CountUnchained(db, table, &unchained, error))
        return false;
    if (recorded >= 0 && unchained != recorded) {
        check->finding = Finding::Inserted;
        check->row = 1;
        check->detail = Tr("Rows without a chain value: %1 now, %2 when the chain began: rows were put in or "
                           "removed before the chain.")
                            .arg(unchained)
                            .arg(recorded);
        return true;
    }
    const qint64 start = lastRows > 0 && check->head.seq > lastRows ? check->head.seq - lastRows + 1 : 1;
    QString previous;
    if (start == 1) {
        previous = TrailAnchor(table, unchained);
    } else {
        // The row before the ones checked is taken as it is.
        QSqlQuery query(db);
        if (!RunStatement(db, query, QStringLiteral("select Chain from %1 where ChainSeq = ?").arg(table),
                          {start - 1}, error))
            return false;
        if (!query.next()) {
            check->finding = Finding::Removed;
            check->row = start - 1;
            check->detail = Tr("Row %1 is missing.").arg(start - 1);
            return true;
        }
        previous = query.value(0).toString();
    }

    // Up to the head read above: rows appended meanwhile wait for the next check.
    ChainFollower follower(check, start, previous);
    const std::unique_ptr<ChainReader> reader = OpenChainReader(db, table, start, check->head.seq, error);
    return reader && FollowChain(*reader, follower, error);
}

// Whether a head given is still where it was: the row at its place holds
// its value (with no place, a row in the chain, between row 1 and the head
// the check read, holds it). A row without a place, or one outside the
// chain, that holds an old head value does not count. *finding says what
// the place holds instead; empty when the head holds.
bool CheckKnownHead(const QSqlDatabase& db, const QList<ChainCheck>& chains, const KnownHead& head,
                    QString* finding, QString* error)
{
    finding->clear();
    bool held = false;
    bool other = false;
    for (const ChainCheck& chain : chains) {
        if (!head.table.isEmpty() && head.table.compare(chain.table, Qt::CaseInsensitive) != 0)
            continue;
        QSqlQuery query(db);
        const bool read =
            head.seq > 0
                ? RunStatement(db, query,
                               QStringLiteral("select Chain from %1 where ChainSeq = ?").arg(chain.table),
                               {head.seq}, error)
                : RunStatement(
                      db, query,
                      QStringLiteral("select Chain from %1 where Chain = ? and ChainSeq between 1 and ?")
                          .arg(chain.table),
                      {QString::fromLatin1(head.chain), chain.head.seq}, error);
        if (!read)
            return false;
        while (query.next()) {
            if (query.value(0).toString().toLower().toLatin1() == head.chain)
                held = true;
            else
                other = true;
        }
    }
    if (held)
        return true;
    if (head.seq <= 0)
        *finding =
            Tr("No row of the chain holds the head value %1: rows at the end of the trail were removed, "
               "or the trail was rewritten.")
                .arg(head.text);
    else if (other)
        *finding =
            Tr("Row %1 holds another chain value than the head %2: the trail was rewritten from that row "
               "or before it.")
                .arg(head.seq)
                .arg(head.text);
    else
        *finding = Tr("No row %1 is left where the head %2 was: rows at the end of the trail were removed.")
                       .arg(head.seq)
                       .arg(head.text);
    return true;
}

} // namespace

TrailVerification VerifyTrail(const QSqlDatabase& db, const QStringList& knownHeads, qint64 lastRows)
{
    TrailVerification result;
    if (!ReopenIfLost(db, &result.reason)) {
        result.ok = false;
        result.message = Tr("The trail could not be read.");
        return result;
    }
    for (const QString& table : {TrailTables::Operations, TrailTables::Uploads}) {
        ChainCheck check;
        if (!CheckChain(db, table, lastRows, &check, &result.reason)) {
            result.ok = false;
            result.message = Tr("The trail could not be read.");
            return result;
        }
        if (check.finding != ChainCheck::Finding::None)
            result.ok = false;
        result.chains << check;
    }
    QStringList findings;
    for (const ChainCheck& check : std::as_const(result.chains)) {
        if (check.finding != ChainCheck::Finding::None)
            findings << QStringLiteral("%1: %2").arg(check.table, check.detail);
    }
    for (const QString& text : knownHeads) {
        QString found;
        if (!CheckKnownHead(db, result.chains, ParseKnownHead(text), &found, &result.reason)) {
            result.ok = false;
            result.message = Tr("The trail could not be read.");
            return result;
        }
        if (found.isEmpty())
            continue;
        result.ok = false;
        result.missingHeads << text.trimmed();
        findings << found;
    }
    result.message = result.ok ? Tr("The trail verified.") : Tr("The trail does not verify.");
    result.reason = findings.join(QLatin1Char('\n'));
    return result;
}

void AddTrailFindings(TrailVerification* verified, const QStringList& findings)
{
    if (findings.isEmpty() || verified->chains.isEmpty())
        return;
    verified->ok = false;
    verified->message = Tr("The trail does not verify.");
    verified->reason = (QStringList(findings) << verified->reason).join(u'\n').trimmed();
}

} // namespace paramconfig
