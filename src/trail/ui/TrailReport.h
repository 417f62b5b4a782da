#pragma once

// The trail as a printable PDF report, made with Qt's own PDF writer.

#include "base/Result.h"
#include "trail/Trail.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

// What every page's head says besides the filters.
struct TrailReportHead
{
    QString site;        // empty: no site line
    QString printedBy;   // "ID name"
    QDateTime printedAt; // local time
    paramconfig::TrailReportCheck verification;
};

// Writes the rows of the filter, newest first, to an A4 PDF, atomically: on
// every page the title, the site, the period and the other filters, the
// verification's outcome and head value and the page's number; *rows tells
// how many rows it holds.
paramconfig::Result WriteTrailPdf(const QSqlDatabase& db, const paramconfig::TrailFilter& filter,
                                  const TrailReportHead& head, const QString& path, qint64* rows = nullptr);
