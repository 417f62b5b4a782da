// libFuzzer entry for the INI reader-writer (built only with clang, see
// CMakeLists.txt). Run by hand, for example:
//   bench/fuzz_inifile -dict=../bench/fuzz_inifile.dict -max_len=2048 corpus/
// with seeds from ../bench/make_fuzz_seeds.py. The seeded fuzz test in
// tests/base covers the same ground in every test run.
//
// Input: one byte choosing the section and key (or, with its high bit, a key
// the file holds), one byte giving the value's length, the value (UTF-8),
// then the file's bytes.

#include "FuzzProperties.h"
#include "base/IniFile.h"

#include <QByteArray>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace paramconfig;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    static const QStringList sections = {
        QStringLiteral("Server"), QStringLiteral("Path"),  QStringLiteral("Station"),
        QStringLiteral("SMSSet"), QStringLiteral("style"), QStringLiteral("Gerät"),
        QStringLiteral("a]b"),    QStringLiteral("x y"),
    };
    static const QStringList keys = {
        QStringLiteral("DBMod"), QStringLiteral("Device Path"), QStringLiteral("Last Profile Path"),
        QStringLiteral("CId"),   QStringLiteral("height"),      QStringLiteral("Ключ"),
        QStringLiteral("k;]\""), QStringLiteral("a b"),
    };
    const uint8_t choice = data[0];
    const size_t valueLength = std::min<size_t>(data[1], size - 2);
    const QString value = QString::fromUtf8(reinterpret_cast<const char*>(data + 2), qsizetype(valueLength));
    const QByteArray file(reinterpret_cast<const char*>(data + 2 + valueLength),
                          qsizetype(size - 2 - valueLength));

    QString section = sections[choice & 7];
    QString key = keys[(choice >> 3) & 7];
    if (choice & 0x80) {
        const QList<IniDocument::Entry> held = IniDocument(file).entries();
        if (!held.isEmpty()) {
            const IniDocument::Entry& entry = held[(choice & 0x3F) % held.size()];
            section = choice & 0x40 ? entry.section.toUpper() : entry.section;
            key = entry.key;
        }
    }
    const QString broken = CheckIniSingleKeyWrite(file, section, key, value);
    if (!broken.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(broken));
        std::abort();
    }
    return 0;
}
