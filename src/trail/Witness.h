#pragma once

// Heads witnessed by a desk. Whoever holds the database can rewrite the trail
// from a row on and compute every chain value after it again; the check then
// passes, unless it is shown a head read before the rewrite. A desk keeps
// such heads itself, signed with a key of its own that never enters the
// database: `paramconfig-cli trail witness` reads the head of each chain
// now, signs it (Ed25519) and appends it to the desk's witness journal, and
// the trail check holds the database to the latest head the journal keeps of
// each chain (and to those of journals other desks hand over). A rewrite by
// someone who holds the database but not the desk's key is then found, with
// the head it contradicts.
//
// The key and the journal are the desk's: in a folder of the user's own
// (owner-only), one per application directory, or where PARAM_WITNESS_DIR
// points. The journal is UTF-8, one JSON object per line, oldest first:
//   {"database":"sqlite:/home/op/.local/share/paramconfig/ParamConfig.db",
//    "table":"LogOper","seq":12,"chain":"<64 hex>","utc":"2026-12-13T08:30:00Z",
//    "desk":"desk-3/jane","key":"<base64 public key>","sig":"<base64 signature>"}
// The signature covers the UTF-8 text
//   "ParamConfig witnessed head\n" database "\n" table "\n" seq "\n" chain "\n" utc "\n" desk
// so no field can be changed or a line moved to another database unseen.

#include "base/Result.h"

#include <QByteArray>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace paramconfig {

struct WitnessedHead
{
    QString database; // WitnessTarget of the database it was read from
    QString table;
    qint64 seq = 0;
    QString chain;
    QString utc;  // "yyyy-MM-ddTHH:mm:ssZ"
    QString desk; // the computer and the user who signed it
    QByteArray publicKey;
    QByteArray signature;
};

// The folder of this desk's key and journal, and the journal in it.
QString WitnessFolder();
QString WitnessJournalPath();

// Names the database a connection reaches, as the journal keeps it: the
// SQLite file's path ("sqlite:PATH"), or the server's
// ("postgresql://HOST:PORT/DATABASE").
QString WitnessTarget(const QSqlDatabase& db);

// This desk's public key (made with its secret key the first time), and the
// fingerprint a person compares: the first 16 bytes of its SHA-256 in hex,
// in groups of four.
bool DeskPublicKey(QByteArray* publicKey, QString* error);
// This desk's public key where it has one; empty where it has none yet.
QByteArray ExistingDeskPublicKey();
QString KeyFingerprint(const QByteArray& publicKey);

// Reads the head of each chain now, signs it, appends it to this desk's
// journal and records it in the database as this desk's latest (a head
// already signed last time is not signed again); *heads, when given, tells
// the head of each chain as this desk has now signed it. A chain without rows yet is passed over. A head is
// signed only where the head this desk signed last is still where it was: a desk never vouches for a trail
// rewritten behind its back; it fails, naming the head the trail lost.
Result WitnessTrail(const QSqlDatabase& db, QList<WitnessedHead>* heads = nullptr);

// Has every later write of the program to the trail witnessed as it ends
// (store/TrailWitnessHook.h); a witness that fails says so on the standard
// error and leaves the write done.
void InstallDeskWitness();

// A desk key an administrator registered.
struct WitnessDesk
{
    QByteArray publicKey;
    QString fingerprint;
    QString desk;
    QString registeredBy;
    QString registeredUtc;
};
bool ReadWitnessDesks(const QSqlDatabase& db, QList<WitnessDesk>* desks, QString* error);

// Registers this desk's key, logged in the signed-in administrator's name;
// a key registered before is left as it is (*added false).
Result RegisterThisDesk(const QSqlDatabase& db, WitnessDesk* registered = nullptr, bool* added = nullptr);

// A key pair made now (the secret key in libsodium's form), a head signed
// with such a key, and a signed head recorded as its key's latest: for the
// tools and benchmarks that play other desks.
void MakeWitnessKey(QByteArray* publicKey, QByteArray* secretKey);
void SignWitnessedHead(WitnessedHead* head, const QByteArray& secretKey);
bool RecordWitnessedHead(const QSqlDatabase& db, const WitnessedHead& head, QString* error);

// A journal read: the heads whose signature holds, and a finding for every
// line that is not such a head (altered, or not one at all).
struct WitnessJournal
{
    QList<WitnessedHead> heads;
    QStringList problems;
};
bool ReadWitnessJournal(const QString& path, WitnessJournal* journal, QString* error);

// The heads the database keeps, the latest of each desk and chain: those
// whose signature holds, and a finding for each that does not.
bool ReadRecordedHeads(const QSqlDatabase& db, WitnessJournal* heads, QString* error);

// The heads as VerifyTrail takes them, each named by its desk, time and
// key's fingerprint before "TABLE SEQ CHAIN", and with " (not registered)"
// where no administrator registered the key.
QStringList KnownHeadsOf(const QList<WitnessedHead>& heads, const QList<WitnessDesk>& desks = {});

// The latest heads this desk signed of the database, with its own key: the
// start's quiet check holds the trail to them. Read from the signed copy of
// the latest heads kept beside the journal (a few lines, however long the
// journal has grown); the journal itself where there is no such copy. None
// where there is no journal yet; *problems tells of one that cannot be read
// or of an altered head.
QStringList OwnWitnessedHeads(const QSqlDatabase& db, QStringList* problems);

// The heads a trail is held to (VerifyTrail's known heads, "TABLE SEQ
// CHAIN"): of the journal's heads read from this database (and, with
// onlyKey, signed by that key), the latest of each chain.
QStringList WitnessedHeadsFor(const QSqlDatabase& db, const WitnessJournal& journal,
                              const QByteArray& onlyKey = QByteArray());

} // namespace paramconfig
