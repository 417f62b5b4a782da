// libFuzzer entry for the settings record: ValidateSettings, BuildSettingsText
// and, for a record that passes, the profile reader (built only with clang,
// see CMakeLists.txt). Run by hand, for example:
//   bench/fuzz_settings -max_len=1024 corpus/
// The seeded fuzz test in tests/settings covers the same ground in every test run.
//
// Input: the record's fields in order, each from the next bytes; a choice is
// one of its items unless its byte is 240 or more, when four more bytes give
// any int at all.

#include "FuzzProperties.h"

#include <QDateTime>
#include <QTimeZone>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace paramconfig;

namespace {

class Input
{
public:
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    uint8_t byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    bool flag() { return byte() & 1; }
    quint32 word()
    {
        quint32 w = 0;
        for (int i = 0; i < 4; ++i)
            w = w << 8 | byte();
        return w;
    }
    int choice(int count)
    {
        const uint8_t b = byte();
        return b < 240 ? b % count : int(word());
    }
    // Up to 31 bytes, as UTF-8 or byte for byte as Latin-1.
    QString text()
    {
        const uint8_t head = byte();
        const size_t length = std::min<size_t>(head & 31, m_size - std::min(m_pos, m_size));
        const char* start = reinterpret_cast<const char*>(m_data + m_pos);
        m_pos += length;
        return head & 32 ? QString::fromUtf8(start, qsizetype(length))
                         : QString::fromLatin1(start, qsizetype(length));
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

TAlarmRule Rule(Input& in)
{
    TAlarmRule rule;
    rule.Enabled = in.flag();
    rule.Direction = in.choice(2);
    rule.Threshold = in.text();
    rule.Condition = in.choice(2);
    rule.AlarmTime = in.text();
    return rule;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input in(data, size);
    const OutputFormatRule outputFormat = in.flag() ? OutputFormatRule::Required : OutputFormatRule::Optional;
    const QDateTime now = QDateTime(QDate(2000, 1, 1), QTime(0, 0), QTimeZone::utc()).addSecs(in.word());
    TIndicatorSettings s;
    s.RecordingDays = in.text();
    s.RecordingInterval = in.text();
    s.DelayEnabled = in.flag();
    s.DelayedStart = in.text();
    s.StopMode = in.choice(2);
    s.Language = in.choice(2);
    s.TemperatureUnit = in.choice(2);
    s.ProbeType = in.choice(2);
    s.TimesOfUse = in.choice(2);
    s.OutputPdf = in.flag();
    s.OutputCsv = in.flag();
    for (bool* show : {&s.PdfShowLogo, &s.PdfShowDevice, &s.PdfShowTimeFormat, &s.PdfShowUrl,
                       &s.PdfShowUsbName, &s.PdfShowDeviceId, &s.PdfShowTripDescription})
        *show = in.flag();
    for (QString* text :
         {&s.PdfLogo, &s.PdfDevice, &s.PdfUrl, &s.PdfUsbName, &s.PdfDeviceId, &s.PdfTripDescription})
        *text = in.text();
    s.PdfTimeFormat = in.choice(2);
    s.TimeZoneIndex = in.choice(kTimeZoneCount);
    s.CollectTemperature = in.flag();
    s.CollectHumidity = in.flag();
    for (TAlarmRule& rule : s.TemperatureAlarms)
        rule = Rule(in);
    for (TAlarmRule& rule : s.HumidityAlarms)
        rule = Rule(in);

    const QString broken = CheckSettingsRoundTrip(s, outputFormat, now);
    if (!broken.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(broken));
        std::abort();
    }
    return 0;
}
