#include "TrailReport.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

namespace {

struct Words
{
    Q_DECLARE_TR_FUNCTIONS(TrailReport)
};

constexpr int kResolution = 300; // dots per inch
constexpr int kReadRows = 500;

// The page as the painter sees it, and where the next row goes.
class TPages
{
public:
    TPages(QPdfWriter& writer, QPainter& painter, const TTrailFilter& filter, const TTrailReportHead& head)
        : m_writer(writer), m_painter(painter), m_filter(filter), m_head(head)
    {
        m_area = QRectF(QPointF(0, 0), writer.pageLayout().paintRectPixels(kResolution).size());
        m_text.setPointSizeF(8);
        m_bold = m_text;
        m_bold.setBold(true);
        m_title = m_text;
        m_title.setPointSizeF(13);
        m_title.setBold(true);
        const double w = m_area.width();
        // Time, kind, operator, action, details.
        const double widths[] = {0.18, 0.12, 0.14, 0.24, 0.32};
        double x = 0;
        for (double part : widths) {
            m_columns.append({x, w * part - mm(1.5)});
            x += w * part;
        }
    }

    void start() { beginPage(); }

    void row(const QStringList& cells)
    {
        const double height = rowHeight(cells);
        if (m_y + height > m_bottom) {
            m_writer.newPage();
            beginPage();
        }
        drawRow(cells, m_text, height);
        m_painter.setPen(QPen(Qt::lightGray, 1));
        m_painter.drawLine(QPointF(0, m_y - mm(0.5)), QPointF(m_area.width(), m_y - mm(0.5)));
        m_painter.setPen(Qt::black);
    }

    void noRows()
    {
        m_painter.setFont(m_text);
        m_painter.drawText(QPointF(0, m_y + QFontMetricsF(m_text, &m_writer).ascent()),
                           Words::tr("No rows match the filters."));
    }

private:
    double mm(double millimetres) const { return millimetres * kResolution / 25.4; }

    double rowHeight(const QStringList& cells) const
    {
        double height = 0;
        const QFontMetricsF metrics(m_text, &m_writer);
        for (qsizetype i = 0; i < cells.size(); ++i) {
            const QRectF box(0, 0, m_columns[i].second, 1e6);
            height = std::max(
                height, metrics.boundingRect(box, Qt::TextWrapAnywhere | Qt::AlignLeft, cells[i]).height());
        }
        return height + mm(1.2);
    }

    void drawRow(const QStringList& cells, const QFont& font, double height)
    {
        m_painter.setFont(font);
        for (qsizetype i = 0; i < cells.size(); ++i) {
            const QRectF box(m_columns[i].first, m_y, m_columns[i].second, height);
            m_painter.drawText(box, Qt::TextWrapAnywhere | Qt::AlignLeft | Qt::AlignTop, cells[i]);
        }
        m_y += height;
    }

    void line(const QString& text, const QFont& font)
    {
        const QFontMetricsF metrics(font, &m_writer);
        const QRectF box(0, m_y, m_area.width(), 1e6);
        const QRectF used = metrics.boundingRect(box, Qt::TextWordWrap | Qt::AlignLeft, text);
        m_painter.setFont(font);
        m_painter.drawText(QRectF(0, m_y, m_area.width(), used.height()), Qt::TextWordWrap | Qt::AlignLeft,
                           text);
        m_y += used.height() + mm(0.8);
    }

    void beginPage()
    {
        ++m_page;
        m_y = 0;
        line(Words::tr("Audit trail"), m_title);
        if (!m_head.site.isEmpty())
            line(Words::tr("Site: %1").arg(m_head.site), m_bold);
        line(m_filter.describe(), m_text);
        const QString head =
            m_head.verification.head.isEmpty() ? Words::tr("unknown") : m_head.verification.head;
        line(Words::tr("Verification: %1; head value: %2").arg(m_head.verification.outcome, head), m_bold);
        line(Words::tr("Printed %1 by %2")
                 .arg(m_head.printedAt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), m_head.printedBy),
             m_text);
        m_y += mm(1.5);
        drawRow({Words::tr("Time"), Words::tr("Kind"), Words::tr("Operator"), Words::tr("Action"),
                 Words::tr("Details")},
                m_bold,
                rowHeight({Words::tr("Time"), Words::tr("Kind"), Words::tr("Operator"), Words::tr("Action"),
                           Words::tr("Details")}));
        m_painter.drawLine(QPointF(0, m_y), QPointF(m_area.width(), m_y));
        m_y += mm(1);
        // The page number at the foot, under the last row's room.
        const QFontMetricsF metrics(m_text, &m_writer);
        m_bottom = m_area.height() - metrics.height() - mm(2);
        m_painter.setFont(m_text);
        m_painter.drawText(QRectF(0, m_area.height() - metrics.height(), m_area.width(), metrics.height()),
                           Qt::AlignRight, Words::tr("Page %1").arg(m_page));
    }

    QPdfWriter& m_writer;
    QPainter& m_painter;
    const TTrailFilter& m_filter;
    const TTrailReportHead& m_head;
    QRectF m_area;
    QFont m_text;
    QFont m_bold;
    QFont m_title;
    QList<std::pair<double, double>> m_columns; // left edge and width
    int m_page = 0;
    double m_y = 0;
    double m_bottom = 0;
};

QString Details(const TTrailEntry& entry)
{
    if (entry.kind != TrailKind::Upload)
        return entry.details;
    QStringList parts{entry.details};
    for (const TTrailField& field : entry.fields) {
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

TResult WriteTrailPdf(const QSqlDatabase& db, const TTrailFilter& filter, const TTrailReportHead& head,
                      const QString& path, qint64* rows)
{
    const QString failed = Words::tr("The trail report could not be written.");
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return TResult::Failure(failed, file.errorString());
    TTrailReader reader(db, filter);
    qint64 count = 0;
    {
        QPdfWriter writer(&file);
        writer.setResolution(kResolution);
        writer.setTitle(Words::tr("Audit trail"));
        writer.setCreator(QCoreApplication::applicationName());
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter));
        QPainter painter;
        if (!painter.begin(&writer))
            return TResult::Failure(failed, Words::tr("the PDF writer could not start"));
        TPages pages(writer, painter, filter, head);
        pages.start();
        QList<TTrailEntry> page;
        while (!reader.atEnd()) {
            const TResult read = reader.next(kReadRows, &page);
            if (!read.ok) {
                painter.end();
                return TResult::Failure(failed, read.reason); // the file is left as it was
            }
            for (const TTrailEntry& e : std::as_const(page)) {
                const QString who =
                    e.userName.isEmpty() ? e.userId : e.userId + QLatin1Char(' ') + e.userName;
                pages.row({e.time, TrailKindName(e.kind), who, e.action, Details(e)});
            }
            count += page.size();
        }
        if (count == 0)
            pages.noRows();
        painter.end();
    }
    if (!file.commit())
        return TResult::Failure(failed, file.errorString());
    if (rows)
        *rows = count;
    return TResult::Success();
}
