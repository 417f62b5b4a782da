/*
 * A modal dialog that empties the database tables after two confirmations and shows the run on a
 * progress bar. BtnClearClick resets the bar and asks twice. It then hands InitialiseData a
 * callback that moves the bar to each position as its statement completes. The outcome goes to a
 * notice, with the database's message on failure.
 */
#include "FrmDataInit.h"

#include "base/Prompt.h"
#include "maintenance/MaintenanceStatements.h"
#include "store/DataModule.h"
#include "widgets/ui/ScreenFit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

using namespace paramconfig;

namespace {

QString Caption()
{
    // One translated caption serves the questions and both notices.
    return TFrmDataInit::tr("提示");
}

bool Confirmed(const QString& question)
{
    return ShowPrompt(question, Caption(), MsgYesNoQuestion) == IdYes;
}

} // namespace

TFrmDataInit::TFrmDataInit(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmDataInit"));
    setWindowTitle(tr("数据初始化"));
    setModal(true);

    lbl1 = new QLabel(tr("初始化进度"), this);
    lbl1->setObjectName(QStringLiteral("lbl1"));
    pb1 = new QProgressBar(this);
    pb1->setObjectName(QStringLiteral("pb1"));
    pb1->setRange(0, kDataInitProgressMaximum);
    pb1->setValue(0);
    pb1->setTextVisible(false);
    pb1->setMinimumWidth(320);
    lbl1->setBuddy(pb1);

    BtnClear = new QPushButton(tr("初始化(&C)"), this);
    BtnClear->setObjectName(QStringLiteral("BtnClear"));
    btn1 = new QPushButton(tr("关闭(&E)"), this);
    btn1->setObjectName(QStringLiteral("btn1"));
    connect(BtnClear, &QPushButton::clicked, this, &TFrmDataInit::BtnClearClick);
    connect(btn1, &QPushButton::clicked, this, &QDialog::close);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnClear);
    buttons->addWidget(btn1);

    auto* layout = new QVBoxLayout(ScrollingContent(this));
    layout->setContentsMargins(24, 20, 24, 16);
    layout->addWidget(lbl1);
    layout->addWidget(pb1);
    layout->addStretch();
    layout->addLayout(buttons);
    FitToScreen(this, layout->sizeHint(), WindowFrame::Resizable);
}

TFrmDataInit::~TFrmDataInit() = default;

void TFrmDataInit::BtnClearClick()
{
    // The bar is reset before the questions, so declining either one leaves an empty bar rather
    // than the last run's position.
    pb1->setRange(0, kDataInitProgressMaximum);
    pb1->setValue(0);
    if (!Confirmed(tr("此操作将清空所有数据表的数据，是否继续？")))
        return;
    if (!Confirmed(tr("所清空的数据将无法恢复，建议先进行数据库备份,是否继续初始化操作？")))
        return;

    // The statements block the window while they run; each position is
    // painted as it is reached.
    const MaintenanceResult result = InitialiseData(ADOConnect(), [this](int position) {
        pb1->setValue(position);
        // repaint paints at once; update would wait for the event loop, which the running
        // statements keep busy.
        pb1->repaint();
    });
    // A complete run leaves the bar at 120 of 170; a failed one stops at the last finished step.
    if (result.ok)
        ShowNotice(tr("数据初始化完成"), MsgInformation, Caption());
    else
        ShowNotice(tr("数据初始化失败"), MsgInformation, Caption(), result.reason);
}
