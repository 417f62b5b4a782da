// libFuzzer entry for the workbook template (built only with clang, see
// CMakeLists.txt). Run by hand, for example:
//   bench/fuzz_workbook -dict=../bench/fuzz_workbook.dict -max_len=65536 corpus/
// with seeds from ../bench/make_fuzz_seeds.py. The seeded fuzz test in
// tests/settings covers the same ground in every test run.
//
// Input: a zip archive as it stands (starting with "PK"); or, after a first
// byte that is not "P", a list of parts, each a byte giving the name's
// length, the name, four bytes (little-endian) giving the data's length and
// the data, which is zipped here so that the fuzzer works on the parts'
// contents rather than on checksums.

#include "FuzzProperties.h"
#include "workbook/ZipParts.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace paramconfig;

namespace {

QByteArray PackageOf(const QByteArray& input)
{
    if (input.startsWith("PK"))
        return input;
    std::vector<ZipPart> parts;
    qsizetype pos = 1;
    while (pos < input.size()) {
        const qsizetype nameLength = uchar(input[pos++]);
        ZipPart part;
        part.name = input.mid(pos, nameLength).toStdString();
        pos += nameLength;
        quint32 dataLength = 0;
        for (int i = 0; i < 4 && pos < input.size(); ++i)
            dataLength |= quint32(uchar(input[pos++])) << (8 * i);
        part.data = input.mid(pos, qsizetype(std::min<quint32>(dataLength, quint32(input.size()))));
        pos += part.data.size();
        part.directory = !part.name.empty() && part.name.back() == '/';
        parts.push_back(std::move(part));
    }
    return WriteZipParts(parts, nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString broken = CheckTemplateFillsOrFails(PackageOf(input));
    if (!broken.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(broken));
        std::abort();
    }
    return 0;
}
