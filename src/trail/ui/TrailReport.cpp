/*
 * Writes the filtered trail as an A4 PDF through QSaveFile, so the target file is replaced only
 * once the whole report is written. WriteTrailPdf reads the rows twice with TrailReader. The
 * first, dry, Pages pass lays out every row only to count the pages; the drawing pass is given
 * that count for its "Page N of M" footers. Pages tracks the vertical position, starts a new page
 * when a row would reach the footer's room, and repeats the header block on every page.
 * TimeWithOffset and Details shape the time and details cells of each row.
 */
#include "TrailReport.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextOption>

using namespace paramconfig;

namespace {

// Gives the file's free code tr() in the TrailReport translation context.
struct Words
{
    Q_DECLARE_TR_FUNCTIONS(TrailReport)
};

// Page coordinates are dots at this resolution; mm() converts, for example 15 mm to about 177
// dots.
constexpr int kResolution = 300; // dots per inch
// Rows fetched per TrailReader::next call.
constexpr int kReadRows = 500;

// Text wraps between words; only a word longer than its column (a path, a
// hash) is broken inside.
QTextOption Wrapping()
{
    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

// The page as the painter sees it, and where the next row goes. A dry run
// lays the pages out without drawing, to count them for "Page N of M".
class Pages
{
public:
    Pages(QPdfWriter& writer, QPainter& painter, const TrailFilter& filter, const TrailReportHead& head,
          bool dry, int total)
        : m_writer(writer), m_painter(painter), m_filter(filter), m_head(head), m_dry(dry), m_total(total)
    {
        // Only the size of the printable area inside the margins, with its origin at the painter's
        // origin.
        m_area = QRectF(QPointF(0, 0), writer.pageLayout().paintRectPixels(kResolution).size());
        m_text.setPointSizeF(8);
        m_bold = m_text;
        m_bold.setBold(true);
        m_title = m_text;
        m_title.setPointSizeF(13);
        m_title.setBold(true);
        const double w = m_area.width();
        // Time, kind, operator, action, details.
        const double widths[] = {0.20, 0.13, 0.13, 0.21, 0.33};
        double x = 0;
        for (double part : widths) {
            // For example, on A4 with 15 mm margins (180 mm wide), the time column starts at 0 and
            // is 36 − 1.5 = 34.5 mm wide.
            m_columns.append({x, w * part - mm(1.5)});
            x += w * part;
        }
    }

    void start() { beginPage(); }
    int pages() const { return m_page; }

    void row(const QStringList& cells)
    {
        // The tallest wrapped cell sets the row's height; a row moves whole to the next page
        // rather than splitting.
        const double height = rowHeight(cells, m_text);
        if (m_y + height > m_bottom) {
            // A dry run opens no PDF page, but it still calls beginPage at the same rows as the
            // real pass, so both passes count the same pages.
            if (!m_dry)
                m_writer.newPage();
            beginPage();
        }
        drawRow(cells, m_text, height);
        if (m_dry)
            return;
        // A light rule half a millimetre above the row's lower edge; m_y has already moved past
        // the row.
        m_painter.setPen(QPen(Qt::lightGray, 1));
        m_painter.drawLine(QPointF(0, m_y - mm(0.5)), QPointF(m_area.width(), m_y - mm(0.5)));
        m_painter.setPen(Qt::black);
    }

    void noRows()
    {
        // Drawn only in the real pass and takes no height; the page start() began is the report's
        // only page.
        if (m_dry)
            return;
        m_painter.setFont(m_text);
        m_painter.drawText(QPointF(0, m_y + QFontMetricsF(m_text, &m_writer).ascent()),
                           Words::tr("No rows match the filters."));
    }

private:
    double mm(double millimetres) const { return millimetres * kResolution / 25.4; }

    double textHeight(const QString& text, const QFont& font, double width) const
    {
        m_painter.setFont(font);
        // A 1e6-dot-tall box leaves wrapping unbounded downward, so boundingRect returns the full
        // wrapped height. The painter's font is set even in a dry run, because measuring goes
        // through the painter.
        return m_painter.boundingRect(QRectF(0, 0, width, 1e6), text, Wrapping()).height();
    }

    double rowHeight(const QStringList& cells, const QFont& font) const
    {
        double height = 0;
        for (qsizetype i = 0; i < cells.size(); ++i)
            height = std::max(height, textHeight(cells[i], font, m_columns[i].second));
        // 1.2 mm of padding under every row.
        return height + mm(1.2);
    }

    void drawRow(const QStringList& cells, const QFont& font, double height)
    {
        if (!m_dry) {
            m_painter.setFont(font);
            for (qsizetype i = 0; i < cells.size(); ++i)
                m_painter.drawText(QRectF(m_columns[i].first, m_y, m_columns[i].second, height), cells[i],
                                   Wrapping());
        }
        // m_y advances in both passes, so the dry layout matches the drawn one.
        m_y += height;
    }

    void line(const QString& text, const QFont& font)
    {
        const double height = textHeight(text, font, m_area.width());
        if (!m_dry) {
            m_painter.setFont(font);
            m_painter.drawText(QRectF(0, m_y, m_area.width(), height), text, Wrapping());
        }
        // A 0.8 mm gap under each header line.
        m_y += height + mm(0.8);
    }

    void beginPage()
    {
        // Pages count from 1; after the dry pass, pages() gives the M of "Page N of M".
        ++m_page;
        m_y = 0;
        line(Words::tr("Audit trail"), m_title);
        if (!m_head.site.isEmpty())
            line(Words::tr("Site: %1").arg(m_head.site), m_bold);
        line(m_filter.describe(), m_text);
        // A missing head value prints as "unknown" rather than leaving an empty slot.
        const QString head =
            m_head.verification.head.isEmpty() ? Words::tr("unknown") : m_head.verification.head;
        line(Words::tr("Verification: %1; head value: %2").arg(m_head.verification.outcome, head), m_bold);
        line(Words::tr("Printed %1 by %2")
                 .arg(m_head.printedAt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss t")), m_head.printedBy),
             m_text);
        // The desks' signed heads once, on the first page: a paper copy
        // witnesses the trail as they do.
        if (m_page == 1) {
            if (m_head.verification.signedHeads.isEmpty())
                line(Words::tr("Heads signed by the desks: none on record"), m_text);
            else
                line(Words::tr("Heads signed by the desks (desk, time, key fingerprint: table, place, chain "
                               "value):"),
                     m_text);
            for (const QString& signedHead : m_head.verification.signedHeads)
                line(signedHead, m_text);
        }
        m_y += mm(1.5);
        const QStringList heads{Words::tr("Time (offset from UTC)"), Words::tr("Kind"), Words::tr("Operator"),
                                Words::tr("Action"), Words::tr("Details")};
        // Column titles are measured and drawn with the same routine as rows, in bold.
        drawRow(heads, m_bold, rowHeight(heads, m_bold));
        if (!m_dry)
            m_painter.drawLine(QPointF(0, m_y), QPointF(m_area.width(), m_y));
        m_y += mm(1);
        // The page number at the foot, under the last row's room.
        const QFontMetricsF metrics(m_text, &m_writer);
        // Rows may reach this point, leaving the footer's text height plus 2 mm; row() compares
        // against it.
        m_bottom = m_area.height() - metrics.height() - mm(2);
        if (m_dry)
            return;
        m_painter.setFont(m_text);
        m_painter.drawText(QRectF(0, m_area.height() - metrics.height(), m_area.width(), metrics.height()),
                           Qt::AlignRight, Words::tr("Page %1 of %2").arg(m_page).arg(m_total));
    }

    QPdfWriter& m_writer;
    QPainter& m_painter;
    // The filter and head are held by reference; both outlive the Pages objects inside
    // WriteTrailPdf.
    const TrailFilter& m_filter;
    const TrailReportHead& m_head;
    bool m_dry;
    int m_total;
    QRectF m_area;
    QFont m_text;
    QFont m_bold;
    QFont m_title;
    QList<std::pair<double, double>> m_columns; // left edge and width
    int m_page = 0;
    double m_y = 0;
    double m_bottom = 0;
};

// A row's time as stored, with its offset from UTC where the row keeps it.
QString TimeWithOffset(const TrailEntry& entry)
{
    // The first ZoneOffset field with a value, whatever its case, is appended: a time T with
    // "+01:00" gives "T +01:00".
    for (const TrailField& field : entry.fields) {
        if (field.name.compare(QLatin1String("ZoneOffset"), Qt::CaseInsensitive) == 0 &&
            !field.value.isEmpty())
            return entry.time + QLatin1Char(' ') + field.value;
    }
    return entry.time;
}

QString Details(const TrailEntry& entry)
{
    // Only upload rows get extra detail; other kinds show their details text unchanged.
    if (entry.kind != TrailKind::Upload)
        return entry.details;
    // Traced: details D with ProfilePath P and Sha256 H gives "D; profile P; SHA-256 H", in field
    // order; fields with empty values are skipped.
    QStringList parts{entry.details};
    for (const TrailField& field : entry.fields) {
        const QString column = field.name.toLower();
        if (field.value.isEmpty())
            continue;
        if (column == QLatin1String("profilepath"))
            parts << Words::tr("profile %1").arg(field.value);
        else if (column == QLatin1String("sha256"))
            parts << QStringLiteral("SHA-256 %1").arg(field.value);
    }
    return parts.join(QStringLiteral("; "));
}

} // namespace

Result WriteTrailPdf(const QSqlDatabase& db, const TrailFilter& filter, const TrailReportHead& head,
                     const QString& path, qint64* rows)
{
    const QString failed = Words::tr("The trail report could not be written.");
    QSaveFile file(path);
    // Without the direct-write fallback, the report is always written to a temporary file and
    // never straight into the target.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return Result::Failure(failed, file.errorString());
    qint64 count = 0;
    {
        // Scoped so that the writer and painter finish the PDF into the file before commit.
        QPdfWriter writer(&file);
        writer.setResolution(kResolution);
        writer.setTitle(Words::tr("Audit trail"));
        writer.setCreator(QCoreApplication::applicationName());
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter));
        QPainter painter;
        // Returning without commit leaves the target untouched, because QSaveFile discards its
        // temporary file.
        if (!painter.begin(&writer))
            return Result::Failure(failed, Words::tr("the PDF writer could not start"));
        // Laid out once to count the pages, then drawn: the rows are read twice.
        int total = 0;
        // The dry pass runs first with a total of 0; the drawing pass gets the dry pass's page
        // count.
        for (const bool dry : {true, false}) {
            // A fresh reader each pass starts again from the first row matching the filter.
            TrailReader reader(db, filter);
            Pages pages(writer, painter, filter, head, dry, total);
            pages.start();
            // Reset each pass, so the count returned is the drawing pass's.
            count = 0;
            QList<TrailEntry> page;
            while (!reader.atEnd()) {
                const Result read = reader.next(kReadRows, &page);
                if (!read.ok) {
                    painter.end();
                    return Result::Failure(failed, read.reason); // the file is left as it was
                }
                for (const TrailEntry& e : std::as_const(page)) {
                    const QString who =
                        e.userName.isEmpty() ? e.userId : e.userId + QLatin1Char(' ') + e.userName;
                    pages.row({TimeWithOffset(e), TrailKindName(e.kind), who, e.action, Details(e)});
                }
                count += page.size();
            }
            // An empty trail still gives one page, with the header block and the no-rows line.
            if (count == 0)
                pages.noRows();
            total = pages.pages();
        }
        painter.end();
    }
    // Only commit replaces the target with the finished PDF.
    if (!file.commit())
        return Result::Failure(failed, file.errorString());
    // The row count is optional and is set only on success.
    if (rows)
        *rows = count;
    return Result::Success();
}
