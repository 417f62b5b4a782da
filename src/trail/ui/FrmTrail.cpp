/*
 * Builds the audit trail window: filter fields, a TrailModel-backed table, a detail pane for the
 * current row, and buttons to verify, export and open the desks dialog. Every action that depends
 * on the filters goes through typedFilter, which checks the typed dates and turns the fields into
 * a TrailFilter. Search hands that filter to the model; each export hands it to ExportTrailCsv or
 * WriteTrailPdf and then logs the export with LogTrailExport. Read failures reach onReadFailed
 * both from returned Results and from the model's readFailed signal, and the row count is
 * refreshed before the error is shown.
 */
#include "FrmTrail.h"

#include "accounts/ProfileApproval.h"

#include "accounts/Operator.h"
#include "base/AppDir.h"
#include "base/Clock.h"
#include "base/FileDialogs.h"
#include "base/Prompt.h"
#include "base/ui/ResultPrompt.h"
#include "store/DataModule.h"
#include "store/SiteConfig.h"
#include "trail/TrailModel.h"
#include "trail/ui/FrmDesks.h"
#include "trail/ui/TrailReport.h"
#include "widgets/ui/ScreenFit.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

using namespace paramconfig;

namespace {

// One caption for every prompt of the window, translated in TFrmTrail's context.
QString PromptCaption()
{
    return TFrmTrail::tr("Prompt");
}

// Shared by the date fields' parsing; ten characters, matching DateField's maximum length.
constexpr const char* kDateFormat = "yyyy-MM-dd";

QPushButton* Button(QWidget* parent, const char* name, const QString& caption)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setAutoDefault(false);
    return button;
}

QLineEdit* DateField(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setPlaceholderText(TFrmTrail::tr("yyyy-mm-dd"));
    // Ten characters are exactly one yyyy-MM-dd date.
    edit->setMaxLength(10);
    edit->setClearButtonEnabled(true);
    return edit;
}

// The date typed; an empty field is no limit. False for a text that is no date.
bool ReadDate(const QLineEdit* edit, QDate* date)
{
    const QString text = edit->text().trimmed();
    *date = text.isEmpty() ? QDate() : QDate::fromString(text, QLatin1String(kDateFormat));
    // Traced: "" gives a null date and true (no bound); "2026-02-30" gives an invalid date and
    // false; "2026-03-01" gives a valid date and true. The surrounding spaces are trimmed first.
    return text.isEmpty() || date->isValid();
}

QString FileStamp()
{
    // Day, month and year without separators, used in the suggested export file names such as
    // trail-01032026.csv.
    return NowLocal().toString(QStringLiteral("ddMMyyyy"));
}

} // namespace

// The window works on the program's main connection, which the model, the exports and the desks
// dialog all share.
TFrmTrail::TFrmTrail(QWidget* parent) : QDialog(parent), m_db(ZConnection())
{
    setObjectName(QStringLiteral("FrmTrail"));
    setWindowTitle(tr("Audit trail"));
    // CustomizeWindowHint limits the frame to the listed buttons: title, maximize and close.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);

    m_model = new TrailModel(m_db, this);
    grdTrail = new QTableView(this);
    grdTrail->setObjectName(QStringLiteral("grdTrail"));
    grdTrail->setModel(m_model);
    grdTrail->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdTrail->setSelectionMode(QAbstractItemView::SingleSelection);
    grdTrail->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdTrail->setWordWrap(false);
    grdTrail->verticalHeader()->hide();
    // Word wrap is off, so each row is one text line plus six pixels.
    grdTrail->verticalHeader()->setDefaultSectionSize(grdTrail->fontMetrics().height() + 6);
    grdTrail->horizontalHeader()->setStretchLastSection(true);
    // Column widths are counted in widths of the digit 0, so they scale with the font; for
    // example, the time column holds 22 digits.
    const int digit = grdTrail->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    grdTrail->setColumnWidth(TrailModel::TimeColumn, digit * 22);
    grdTrail->setColumnWidth(TrailModel::KindColumn, digit * 16);
    grdTrail->setColumnWidth(TrailModel::OperatorColumn, digit * 18);
    grdTrail->setColumnWidth(TrailModel::ActionColumn, digit * 30);

    txtDetail = new QPlainTextEdit(this);
    txtDetail->setObjectName(QStringLiteral("txtDetail"));
    txtDetail->setReadOnly(true);
    txtDetail->setAccessibleName(tr("Fields of the selected row"));
    txtDetail->setPlaceholderText(tr("Select a row to see all its fields."));

    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(grdTrail);
    split->addWidget(txtDetail);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);

    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    auto* btnVerify = Button(this, "btnVerify", tr("Verify"));
    btnVerify->setToolTip(
        tr("Check every row of the operation log and the upload history against its chain"));
    auto* btnExportCsv = Button(this, "btnExportCsv", tr("Export CSV..."));
    auto* btnExportPdf = Button(this, "btnExportPdf", tr("Export PDF..."));
    auto* btnDesks = Button(this, "btnDesks", tr("Desks..."));
    btnDesks->setToolTip(tr("The desks whose keys sign the trail's heads"));
    auto* btnClose = Button(this, "btnClose", tr("Close"));
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblStatus, 1);
    bottom->addWidget(btnDesks);
    bottom->addWidget(btnVerify);
    bottom->addWidget(btnExportCsv);
    bottom->addWidget(btnExportPdf);
    bottom->addWidget(btnClose);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    // buildFilters creates btnSearch and the filter fields, so it must run before the connections
    // and the tab order below use them.
    layout->addWidget(buildFilters());
    layout->addWidget(split, 1);
    layout->addLayout(bottom);

    connect(btnSearch, &QPushButton::clicked, this, &TFrmTrail::btnSearchClick);
    connect(btnVerify, &QPushButton::clicked, this, &TFrmTrail::btnVerifyClick);
    connect(btnDesks, &QPushButton::clicked, this, &TFrmTrail::btnDesksClick);
    connect(btnExportCsv, &QPushButton::clicked, this, &TFrmTrail::btnExportCsvClick);
    connect(btnExportPdf, &QPushButton::clicked, this, &TFrmTrail::btnExportPdfClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    // The detail follows the current index, which moves with both keyboard and mouse.
    connect(grdTrail->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TFrmTrail::showDetail);
    // Rows fetched while scrolling arrive as inserted rows, so the count and its "more as you
    // scroll" note stay current.
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &TFrmTrail::showCount);
    connect(m_model, &TrailModel::readFailed, this, &TFrmTrail::onReadFailed);

    // The newest rows at once; a trail that cannot be read is told once the
    // window is up.
    const Result first = m_model->setFilter(TrailFilter());
    showCount();
    // The failure is shown through a zero-delay timer, so the prompt opens over the shown window
    // rather than during construction. first is captured by value because the local variable is
    // gone by then.
    if (!first.ok)
        QTimer::singleShot(0, this, [this, first] { onReadFailed(first); });
    // The filters first, then the list and its detail, then the buttons.
    const QList<QWidget*> order = {edtFrom,      edtTo,        cbOperator, cbKind,   edtSearch,
                                   btnSearch,    grdTrail,     txtDetail,  btnDesks, btnVerify,
                                   btnExportCsv, btnExportPdf, btnClose};
    // Starts at 1 so that each widget is chained after the one before it.
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    // With the focus in the search field, Enter there triggers Search, the dialog's default
    // button.
    edtSearch->setFocus();
    FitToScreen(this, QSize(1100, 720), WindowFrame::Resizable);
}

TFrmTrail::~TFrmTrail() = default;

QWidget* TFrmTrail::buildFilters()
{
    auto* box = new QWidget(this);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    edtFrom = DateField(box, "edtFrom");
    edtTo = DateField(box, "edtTo");

    cbOperator = new QComboBox(box);
    cbOperator->setObjectName(QStringLiteral("cbOperator"));
    cbOperator->setEditable(true);
    cbOperator->setInsertPolicy(QComboBox::NoInsert);
    cbOperator->setMinimumContentsLength(18);
    // The empty first item stands for any operator. typedFilter depends on it being index 0,
    // because it reads item data only for listed items above index 0.
    cbOperator->addItem(QString());
    QList<TrailField> operators;
    // Without the list an ID is still typed.
    if (TrailOperators(m_db, &operators).ok) {
        // The text shows op.name, followed by op.value where there is one; the item data keeps
        // op.name alone, which typedFilter uses as the ID.
        for (const TrailField& op : std::as_const(operators))
            cbOperator->addItem(op.value.isEmpty() ? op.name : op.name + QLatin1Char(' ') + op.value,
                                op.name);
    }
    cbOperator->lineEdit()->setPlaceholderText(tr("any"));

    cbKind = new QComboBox(box);
    cbKind->setObjectName(QStringLiteral("cbKind"));
    // Data -1 means all kinds; typedFilter sets a kind only for data of 0 or more.
    cbKind->addItem(tr("All kinds"), -1);
    for (const TrailKind kind : TrailKinds())
        cbKind->addItem(TrailKindName(kind), int(kind));
    // A kind chosen applies at once, so the list always matches the filters shown.
    connect(cbKind, &QComboBox::currentIndexChanged, this, &TFrmTrail::btnSearchClick);

    edtSearch = new QLineEdit(box);
    edtSearch->setObjectName(QStringLiteral("edtSearch"));
    edtSearch->setPlaceholderText(tr("Text in any field"));
    edtSearch->setClearButtonEnabled(true);

    btnSearch = new QPushButton(tr("Search"), box);
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
    // Enter in any filter applies them all.
    btnSearch->setDefault(true);

    // Each label's mnemonic (&From and the others) moves the focus to its field through setBuddy.
    const auto label = [box](const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text, box);
        l->setBuddy(buddy);
        return l;
    };
    grid->addWidget(label(tr("&From:"), edtFrom), 0, 0);
    grid->addWidget(edtFrom, 0, 1);
    grid->addWidget(label(tr("&To:"), edtTo), 0, 2);
    grid->addWidget(edtTo, 0, 3);
    grid->addWidget(label(tr("&Operator:"), cbOperator), 0, 4);
    grid->addWidget(cbOperator, 0, 5);
    grid->addWidget(label(tr("&Kind:"), cbKind), 0, 6);
    grid->addWidget(cbKind, 0, 7);
    grid->addWidget(label(tr("&Search:"), edtSearch), 1, 0);
    // The search field spans columns 1 to 6, so Search lines up under the kind box in column 7.
    grid->addWidget(edtSearch, 1, 1, 1, 6);
    grid->addWidget(btnSearch, 1, 7);
    // Only the operator column takes extra width.
    grid->setColumnStretch(5, 1);
    return box;
}

std::optional<TrailFilter> TFrmTrail::typedFilter()
{
    TrailFilter filter;
    // Both date fields are checked in turn and written straight into filter.from and filter.to;
    // the first bad one stops and focuses that field.
    for (const auto& [edit, date] : {std::pair{edtFrom, &filter.from}, std::pair{edtTo, &filter.to}}) {
        if (!ReadDate(edit, date)) {
            ShowPrompt(tr("\"%1\" is not a date. Type it as year-month-day, e.g. 2026-03-01.")
                           .arg(edit->text().trimmed()),
                       PromptCaption(), MsgWarning);
            edit->setFocus();
            edit->selectAll();
            return std::nullopt;
        }
    }
    // Checked only when both bounds are given; equal dates pass.
    if (filter.from.isValid() && filter.to.isValid() && filter.to < filter.from) {
        ShowPrompt(tr("The period ends before it starts."), PromptCaption(), MsgWarning);
        edtTo->setFocus();
        edtTo->selectAll();
        return std::nullopt;
    }
    // A listed operator by its ID; anything else typed is taken as an ID.
    const QString typed = cbOperator->currentText().trimmed();
    // Traced: a listed "op7 Jane" matches its item and gives its data "op7"; an unlisted "op9
    // anything" gives "op9"; an empty text matches the blank item at index 0 and gives an empty
    // ID.
    const int listed = cbOperator->findText(typed);
    filter.userId =
        listed > 0 ? cbOperator->itemData(listed).toString() : typed.section(QLatin1Char(' '), 0, 0);
    // "All kinds" carries -1, which leaves filter.kind unset.
    const int kind = cbKind->currentData().toInt();
    if (kind >= 0)
        filter.kind = TrailKind(kind);
    filter.search = edtSearch->text().trimmed();
    return filter;
}

void TFrmTrail::btnSearchClick()
{
    const std::optional<TrailFilter> filter = typedFilter();
    if (!filter)
        return;
    // The model is given the new filter even when the read fails, so onReadFailed shows the count
    // of whatever rows it kept.
    const Result read = m_model->setFilter(*filter);
    // The detail described a row of the old list, so it is cleared.
    txtDetail->clear();
    showCount();
    if (!read.ok)
        onReadFailed(read);
}

void TFrmTrail::showDetail()
{
    // When no entry exists for the current row (an invalid index gives row -1), the pane is
    // emptied.
    const TrailEntry* entry = m_model->entryAt(grdTrail->currentIndex().row());
    if (!entry) {
        txtDetail->clear();
        return;
    }
    QStringList lines;
    lines << tr("Kind: %1").arg(TrailKindName(entry->kind)) << tr("Table: %1").arg(entry->table);
    // Every field follows as "name: value", in the order the entry keeps them.
    for (const TrailField& field : entry->fields)
        lines << QStringLiteral("%1: %2").arg(field.name, field.value);
    txtDetail->setPlainText(lines.join(QLatin1Char('\n')));
}

void TFrmTrail::showCount()
{
    const int rows = m_model->rowCount();
    // While the model can still fetch rows, the count is only what has been read so far, for
    // example "200 rows shown, more as you scroll".
    if (m_model->canFetchMore(QModelIndex()))
        lblStatus->setText(rows == 1 ? tr("1 row shown, more as you scroll")
                                     : tr("%1 rows shown, more as you scroll").arg(rows));
    else
        lblStatus->setText(rows == 1 ? tr("1 row") : tr("%1 rows").arg(rows));
}

void TFrmTrail::onReadFailed(const Result& result)
{
    // The count is refreshed before the modal error prompt, so the status matches the rows the
    // model kept.
    showCount();
    ShowResult(result, PromptCaption(), MsgError);
}

void TFrmTrail::btnExportCsvClick()
{
    // The filters are read as typed now, even if Search was not pressed after the last edit.
    const std::optional<TrailFilter> filter = typedFilter();
    if (!filter)
        return;
    const QString path = Dialogs().saveFile(this, tr("Export the trail as CSV"),
                                            DocumentFilePath(QStringLiteral("trail-%1.csv").arg(FileStamp())),
                                            tr("CSV (*.csv)"), QStringLiteral("csv"));
    // An empty path ends the export without writing or logging anything.
    if (path.isEmpty())
        return;
    qint64 rows = 0;
    const Result exported = ExportTrailCsv(m_db, *filter, path, &rows);
    if (!exported.ok) {
        ShowResult(exported, PromptCaption(), MsgError);
        return;
    }
    // Logged only after the file is written. A failed log is shown as an error, and the success
    // prompt still follows because the file exists.
    const Result logged = LogTrailExport(QStringLiteral("CSV"), path, *filter, rows);
    if (!logged.ok)
        ShowResult(logged, PromptCaption(), MsgError);
    ShowPrompt(rows == 1 ? tr("The trail was exported: 1 row.")
                         : tr("The trail was exported: %1 rows.").arg(rows),
               PromptCaption(), MsgInformation);
}

void TFrmTrail::btnDesksClick()
{
    // The dialog is modal and lives on the stack; it is gone when exec returns.
    TFrmDesks desks(m_db, this);
    desks.exec();
}

void TFrmTrail::btnVerifyClick()
{
    // Every row from the chains' anchors: an edit, insertion or deletion made
    // outside the program is named by the row where it starts.
    const TrailReportCheck check = TrailVerificationForReport(m_db);
    // Only an outcome starting with TrailVerifiedText() counts as verified; any other outcome is
    // shown as a warning. The heads go as the prompt's fourth argument.
    const bool verified = check.outcome.startsWith(TrailVerifiedText());
    ShowPrompt(tr("The trail is %1.").arg(check.outcome), PromptCaption(),
               verified ? MsgInformation : MsgWarning, tr("Heads: %1").arg(check.head));
}

void TFrmTrail::btnExportPdfClick()
{
    const std::optional<TrailFilter> filter = typedFilter();
    if (!filter)
        return;
    const QString path = Dialogs().saveFile(this, tr("Export the trail as PDF"),
                                            DocumentFilePath(QStringLiteral("trail-%1.pdf").arg(FileStamp())),
                                            tr("PDF (*.pdf)"), QStringLiteral("pdf"));
    if (path.isEmpty())
        return;
    // The report's header block: the site, who printed it and when, and the verification outcome
    // with the signed heads.
    TrailReportHead head;
    head.site = ReportSiteName(m_db);
    const SignedInOperator& op = CurrentOperator();
    // The ID alone, or the ID followed by the name, as in the report's operator column.
    head.printedBy = op.UserName.isEmpty() ? op.UserId : op.UserId + QLatin1Char(' ') + op.UserName;
    head.printedAt = NowLocal();
    // Verified again at the time of writing, so the report shows the trail's state as printed, not
    // the state of an earlier Verify click.
    head.verification = TrailVerificationForReport(m_db);
    qint64 rows = 0;
    const Result written = WriteTrailPdf(m_db, *filter, head, path, &rows);
    if (!written.ok) {
        ShowResult(written, PromptCaption(), MsgError);
        return;
    }
    const Result logged = LogTrailExport(QStringLiteral("PDF"), path, *filter, rows);
    if (!logged.ok)
        ShowResult(logged, PromptCaption(), MsgError);
    ShowPrompt(rows == 1 ? tr("The trail report was written: 1 row.")
                         : tr("The trail report was written: %1 rows.").arg(rows),
               PromptCaption(), MsgInformation);
}
