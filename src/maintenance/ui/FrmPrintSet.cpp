/*
 * Builds a modal dialog with three line edits for the label height and the two print offsets, each
 * with a caption to its left and a red hint beneath, plus save and close buttons. Each time the
 * program shows the dialog, FormShow fills the edits from ReadPrintSettings. Save copies the three
 * texts into a PrintSettings and asks CheckPrintSettings for a problem. A listed problem gives a
 * warning and focuses its field; otherwise WritePrintSettings stores the values and the dialog is
 * accepted.
 */
#include "FrmPrintSet.h"

#include "base/Prompt.h"
#include "maintenance/PrintSettings.h"
#include "widgets/ui/KeyFilters.h"
#include "widgets/ui/ScreenFit.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

using namespace paramconfig;

namespace {

QString Caption()
{
    return TFrmPrintSet::tr("系统提示");
}
constexpr int kFieldLength = 20;

} // namespace

TFrmPrintSet::TFrmPrintSet(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmPrintSet"));
    setWindowTitle(tr("打印设置"));
    setModal(true);

    // One entry per field: the object names of its caption, edit and hint, the key rule limiting
    // what may be typed, and the caption and hint texts, marked with QT_TR_NOOP and translated by
    // tr in the loop.
    struct Row
    {
        const char* label;
        const char* caption;
        const char* edit;
        KeyRule rule;
        const char* hint;
        const char* hintText;
    };
    const Row rows[] = {
        {"lbl5", QT_TR_NOOP("标签高度"), "edtHeight", KeyRule::DigitsAndPoints, "lbl6",
         QT_TR_NOOP("提示：标签高度的单位为毫米，为一个标签加上两个标签之间的缝隙")},
        {"lbl1", QT_TR_NOOP("左右偏移量"), "edtXPoint", KeyRule::Digits, "lbl3",
         QT_TR_NOOP("提示：向左调加大偏移量，向右调减小偏移量，8个偏移量等于1毫米")},
        {"lbl2", QT_TR_NOOP("上下偏移量"), "edtYPoint", KeyRule::Digits, "lbl4",
         QT_TR_NOOP("提示：向上调加大偏移量，向下调减小偏移量，8个偏移量等于1毫米")},
    };
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(4);
    QLineEdit* edits[3] = {};
    // Each field takes two grid rows: row 2i holds the right-aligned caption and the edit, and row
    // 2i+1 holds the hint in the edit's column, so the third field uses rows 4 and 5.
    for (int i = 0; i < 3; ++i) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(rows[i].edit));
        edit->setMinimumWidth(280);
        InstallKeyFilter(edit, rows[i].rule);
        LimitTyping(edit, kFieldLength);
        auto* label = new QLabel(tr(rows[i].caption), this);
        label->setObjectName(QLatin1String(rows[i].label));
        label->setBuddy(edit);
        auto* hint = new QLabel(tr(rows[i].hintText), this);
        hint->setObjectName(QLatin1String(rows[i].hint));
        hint->setWordWrap(true);
        hint->setStyleSheet(QStringLiteral("color: red;"));
        grid->addWidget(label, 2 * i, 0, Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(edit, 2 * i, 1);
        grid->addWidget(hint, 2 * i + 1, 1);
        // The hint row is given at least the hint's own height plus 8 pixels, leaving a gap before
        // the next caption.
        grid->setRowMinimumHeight(2 * i + 1, hint->sizeHint().height() + 8);
        edits[i] = edit;
    }
    // The loop fills edits in the order of rows, so index 0 is the height and 1 and 2 the offsets;
    // reordering rows would change which member gets which edit.
    edtHeight = edits[0];
    edtXPoint = edits[1];
    edtYPoint = edits[2];

    btnSave = new QPushButton(tr("保存"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btn1 = new QPushButton(tr("关闭"), this);
    btn1->setObjectName(QStringLiteral("btn1"));
    connect(btnSave, &QPushButton::clicked, this, &TFrmPrintSet::btnSaveClick);
    connect(btn1, &QPushButton::clicked, this, &QDialog::close);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btn1);

    // The content is laid out in the widget ScrollingContent returns for this dialog, and
    // FitToScreen sizes the window from the finished layout's size hint.
    auto* layout = new QVBoxLayout(ScrollingContent(this));
    layout->setContentsMargins(24, 20, 24, 16);
    layout->addLayout(grid);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    FitToScreen(this, layout->sizeHint(), WindowFrame::Resizable);
}

TFrmPrintSet::~TFrmPrintSet() = default;

void TFrmPrintSet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only shows the program itself causes reload the fields. A spontaneous show from the window
    // system, such as restoring a minimised window, keeps what was typed.
    if (!event->spontaneous())
        FormShow();
}

// All three edits are overwritten with the stored values, so anything typed and not saved is lost.
void TFrmPrintSet::FormShow()
{
    const PrintSettings settings = ReadPrintSettings();
    edtHeight->setText(settings.height);
    edtXPoint->setText(settings.xPoint);
    edtYPoint->setText(settings.yPoint);
}

void TFrmPrintSet::btnSaveClick()
{
    PrintSettings settings;
    settings.height = edtHeight->text();
    settings.xPoint = edtXPoint->text();
    settings.yPoint = edtYPoint->text();

    // Pairs each problem this dialog reports with its message and the field to focus. A returned
    // value not in this table is not stopped here and goes on to the write.
    const struct
    {
        PrintSettingsProblem problem;
        const char* text;
        QLineEdit* field;
    } problems[] = {
        {PrintSettingsProblem::HeightEmpty, QT_TR_NOOP("请填写标签高度！"), edtHeight},
        {PrintSettingsProblem::HeightInvalid, QT_TR_NOOP("请填写合法的标签高度！"), edtHeight},
        {PrintSettingsProblem::XPointEmpty, QT_TR_NOOP("请填写左右偏移量！"), edtXPoint},
        {PrintSettingsProblem::YPointEmpty, QT_TR_NOOP("请填写上下偏移量！"), edtYPoint},
    };
    // CheckPrintSettings returns one problem, so each click shows at most one warning.
    const PrintSettingsProblem problem = CheckPrintSettings(settings);
    for (const auto& p : problems) {
        if (p.problem == problem) {
            ShowNotice(tr(p.text), MsgWarning, Caption());
            p.field->setFocus();
            return;
        }
    }

    QString error;
    // The error text comes from WritePrintSettings and is shown under the application name instead
    // of Caption().
    if (!WritePrintSettings(settings, &error)) {
        // Not saved: the dialog stays open with what was typed.
        ShowPrompt(error, QApplication::applicationName(), MsgError);
        return;
    }
    ShowNotice(tr("保存成功！"), MsgInformation, Caption());
    // accept() is reached only after a successful write; the close button merely closes the
    // dialog.
    accept();
}
