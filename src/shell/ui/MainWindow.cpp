#include "MainWindow.h"

#include "accounts/Operator.h"
#include "accounts/OperatorStore.h"
#include "accounts/ui/FormManger.h"
#include "accounts/ui/FrmChangePW.h"
#include "accounts/ui/FrmIdleLock.h"
#include "accounts/ui/LoginForm.h"
#include "accounts/ui/OperationLog.h"
#include "base/AppDir.h"
#include "base/Clock.h"
#include "base/Prompt.h"
#include "base/Text.h"
#include "maintenance/ui/ConnectingForm.h"
#include "maintenance/ui/DbSetForm.h"
#include "maintenance/ui/FrmDataInit.h"
#include "maintenance/ui/FrmPrintSet.h"
#include "settings/ui/ParamConfigFrm.h"
#include "store/AppConfig.h"
#include "store/DataModule.h"
#include "store/TrailChain.h"
#include "temperatureonly/ui/FrmSysConfig.h"
#include "trail/Witness.h"
#include "trail/ui/FrmTrail.h"
#include "upload/ui/UploadToDeviceFrm.h"
#include "widgets/ui/IdleWatch.h"
#include "widgets/ui/ScreenFit.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStatusBar>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>
#include <vector>

using namespace paramconfig;

namespace {

// The application's style, except that the menu bar entry the keys or the
// pointer are on shows highlighted. Fusion highlights an entry only while its
// menu is open, and the entries of this bar open windows, not menus: without
// this, Alt and the arrows would move along the bar unseen.
class MenuBarStyle final : public QProxyStyle
{
public:
    explicit MenuBarStyle(QObject* owner) : QProxyStyle(QStyleFactory::create(QApplication::style()->name()))
    {
        setParent(owner);
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        if (element == CE_MenuBarItem && (option->state & State_Selected)) {
            if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
                QStyleOptionMenuItem active = *item;
                active.state |= State_Sunken;
                QProxyStyle::drawControl(element, &active, painter, widget);
                return;
            }
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

QString Title()
{
    return TFrmMain::tr("Parameter configuration software");
}

// The background picture, painted rather than shipped as a file.
QPixmap BackgroundPicture()
{
    QPixmap picture(1600, 900);
    QPainter p(&picture);
    QLinearGradient gradient(0, 0, 0, picture.height());
    gradient.setColorAt(0, QColor(0x1f, 0x4e, 0x79));
    gradient.setColorAt(1, QColor(0x9d, 0xc3, 0xe6));
    p.fillRect(picture.rect(), gradient);
    p.setPen(QColor(255, 255, 255, 210));
    QFont font = p.font();
    font.setPixelSize(56);
    font.setBold(true);
    p.setFont(font);
    p.drawText(picture.rect().adjusted(0, -80, 0, -80), Qt::AlignCenter, Title());
    font.setPixelSize(26);
    font.setBold(false);
    p.setFont(font);
    p.drawText(picture.rect().adjusted(0, 40, 0, 40), Qt::AlignCenter,
               TFrmMain::tr("Temperature and humidity data loggers"));
    return picture;
}

// A label that keeps its picture stretched over its whole area.
class StretchedPicture final : public QLabel
{
public:
    explicit StretchedPicture(QWidget* parent) : QLabel(parent) { setMinimumSize(1, 1); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawPixmap(rect(), m_picture);
    }

public:
    QPixmap m_picture = BackgroundPicture();
};

// What a window shows while the program is signed out for want of input:
// a plain face over all of it, kept to the window's size.
class IdleCover final : public QWidget
{
public:
    explicit IdleCover(QWidget* window) : QWidget(window)
    {
        setObjectName(QStringLiteral("IdleCover"));
        setAutoFillBackground(true);
        setGeometry(window->rect());
        window->installEventFilter(this);
        raise();
        show();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent() && event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        return QWidget::eventFilter(watched, event);
    }
};

} // namespace

QString StatusClockText(const QDateTime& local)
{
    return TFrmMain::tr("Current time:  %1").arg(local.toString(QStringLiteral("MM/dd/yyyy HH:mm:ss")));
}

TFrmMain::TFrmMain(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("FrmMain"));
    setWindowTitle(Title());

    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* image = new StretchedPicture(panel);
    image->setObjectName(QStringLiteral("Image1"));
    layout->addWidget(image);
    setCentralWidget(panel);

    buildMenu();
    buildStatusBar();

    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("Timer1"));
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &TFrmMain::Timer1Timer);
    m_timer->start();
    m_idle = new IdleWatch(this);
    m_idle->setObjectName(QStringLiteral("IdleWatch"));
    connect(m_idle, &IdleWatch::idle, this, &TFrmMain::lockForIdle);
    FitToScreen(this, QSize(1024, 700), WindowFrame::Resizable);
}

TFrmMain::~TFrmMain() = default;

void TFrmMain::buildMenu()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("mm_Main"));
    bar->setStyle(new MenuBarStyle(bar));
    buildHiddenMenus();

    struct Entry
    {
        const char* name;
        const char* caption;
        void (TFrmMain::*handler)();
    };
    // The captions carry trailing blanks, as the operators know them.
    const Entry entries[] = {
        {"Parameterconfiguration1", QT_TR_NOOP("Parameter configuration    "),
         &TFrmMain::Parameterconfiguration1Click},
        {"UploadToDevice1", QT_TR_NOOP("Upload To Device    "), &TFrmMain::UploadToDevice1Click},
        {"OperatorsManagement1", QT_TR_NOOP("Operators Management    "),
         &TFrmMain::OperatorsManagement1Click},
        {"AuditTrail1", QT_TR_NOOP("Audit trail    "), &TFrmMain::AuditTrail1Click},
        {"Modifypassword1", QT_TR_NOOP("Modify password    "), &TFrmMain::Modifypassword1Click},
        {"N9", QT_TR_NOOP("Exit system     "), &TFrmMain::N9Click},
    };
    for (const Entry& e : entries) {
        QAction* action = bar->addAction(tr(e.caption));
        action->setObjectName(QLatin1String(e.name));
        if (e.handler)
            connect(action, &QAction::triggered, this, e.handler);
        if (e.handler == &TFrmMain::OperatorsManagement1Click)
            OperatorsManagement1 = action; // shown to administrators only, decided after the login
        if (e.handler == &TFrmMain::AuditTrail1Click)
            AuditTrail1 = action; // the same
    }
}

// Three menus kept hidden, with the entries that open the older windows.
void TFrmMain::buildHiddenMenus()
{
    struct Entry
    {
        const char* name;
        const char* caption;
        void (TFrmMain::*handler)();
        bool shown; // within its hidden menu
    };
    struct Holder
    {
        const char* name;
        const char* caption;
        QList<Entry> entries;
    };
    const Holder holders[] = {
        {"N1",
         QT_TR_NOOP("系统设置"),
         {
             {"N16", QT_TR_NOOP("串口设置"), &TFrmMain::N16Click, true},
             {"N17", QT_TR_NOOP("静态参数设置"), nullptr, true},
             {"N5", QT_TR_NOOP("动态参数设置"), nullptr, true},
             {"N2", QT_TR_NOOP("用户管理"), &TFrmMain::N2Click, true},
             {"N3", QT_TR_NOOP("修改密码"), &TFrmMain::N3Click, true},
         }},
        {"N7",
         QT_TR_NOOP("检测检验"),
         {
             {"N8", QT_TR_NOOP("静态检测"), nullptr, true},
             {"N14", QT_TR_NOOP("动态检验"), nullptr, true},
             {"N4", QT_TR_NOOP("动态检验——内测"), nullptr, false},
         }},
        {"N11",
         QT_TR_NOOP("数据查询"),
         {
             {"N12", QT_TR_NOOP("静态检测报表查询"), nullptr, true},
             {"N18", QT_TR_NOOP("动态测试报表查询"), nullptr, true},
         }},
    };
    for (const Holder& holder : holders) {
        QMenu* menu = menuBar()->addMenu(tr(holder.caption));
        menu->setObjectName(QLatin1String(holder.name));
        menu->menuAction()->setObjectName(QLatin1String(holder.name));
        menu->menuAction()->setVisible(false);
        for (const Entry& e : holder.entries) {
            QAction* action = menu->addAction(tr(e.caption));
            action->setObjectName(QLatin1String(e.name));
            action->setVisible(e.shown);
            if (e.handler)
                connect(action, &QAction::triggered, this, e.handler);
        }
    }
}

void TFrmMain::buildStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setSizeGripEnabled(false);
    for (int i = 0; i < 2; ++i) {
        m_panels[i] = new QLabel(bar);
        m_panels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        m_panels[i]->setFixedWidth(200);
        m_panels[i]->setFrameShape(QFrame::StyledPanel);
        bar->addWidget(m_panels[i]);
    }
    // 200 pixels, unless the clock needs more in this font.
    const QString widest = StatusClockText(QDateTime(QDate(2000, 12, 28), QTime(20, 58, 58)));
    const int clock =
        m_panels[1]->fontMetrics().horizontalAdvance(widest) + 2 * m_panels[1]->frameWidth() + 8;
    m_panels[1]->setFixedWidth(qMax(200, clock));
}

QLabel* TFrmMain::statusPanel(int index) const
{
    return m_panels[index];
}

bool TFrmMain::FormCreate()
{
    m_fdm = std::make_unique<TFDM>();
    // A missing or unreadable Config.ini is told; its defaults apply.
    if (const Result config = LoadAppConfig(); !config.ok)
        ShowNotice(config.message, MsgWarning, tr("系统提示"), config.reason);
    // Links are never written through: say which of the program's files are.
    if (const QStringList links = LinkedProgramFiles(); !links.isEmpty())
        ShowNotice(tr("Some of the program's files are symbolic links. The program does not write "
                      "through a link: please replace each with the file itself."),
                   MsgWarning, tr("Prompt"), links.join(QLatin1Char('\n')));

    bool connected = false;
    QString why;
    {
        TConnectingForm splash;
        runModal(splash);
        connected = splash.ConnectOk;
        why = splash.ConnectError;
    }
    if (!connected) {
        // The reason (a missing file, "file is not a database") goes with the message.
        ShowPrompt(tr("The connection server failed. Please reset or contact the system administrator!"),
                   tr("Prompt"), MsgError, why);
        TDbSetForm settings;
        runModal(settings);
        // Without a working connection there is nothing to log in to.
        if (!settings.SettingsSaved)
            return false;
    }
    // The last rows of the trail are checked quietly at every start; an
    // administrator is told at sign-in when they do not verify.
    // The heads this desk signed (its own journal, its own key) hold too.
    QStringList journalProblems;
    const QStringList ownHeads = OwnWitnessedHeads(ZConnection(), &journalProblems);
    TrailVerification trail = VerifyTrail(ZConnection(), ownHeads, kStartTrailRows);
    AddTrailFindings(&trail, journalProblems);
    bool replaceDefaultPassword = false;
    {
        TLoginForm login;
        if (runModal(login) != QDialog::Accepted)
            return false;
        replaceDefaultPassword = login.MustChangePassword();
    }
    // A default password is known to everyone: its owner chooses another
    // before the program can be used, or the program ends as at a cancelled login.
    if (replaceDefaultPassword) {
        TFrmChangePW change(nullptr, TFrmChangePW::Purpose::ReplaceDefault);
        if (runModal(change) != QDialog::Accepted)
            return false;
        LogSignIn();
    }
    if (!trail.ok && CurrentOperator().RoleType == 1)
        WarnTrailFailed(trail);

    showOperator();
    // Half the status bar, also as the window is resized; it may shrink when
    // the window is too narrow rather than keep the window from shrinking.
    QStatusBar* bar = statusBar();
    bar->removeWidget(m_panels[0]);
    bar->insertWidget(0, m_panels[0], 1);
    m_panels[0]->show();
    m_panels[0]->setMinimumWidth(0);
    m_panels[0]->setMaximumWidth(bar->width() / 2);
    m_started = true;
    Timer1Timer();
    readIdlePeriod();
    m_idle->start();
    return true;
}

void TFrmMain::showOperator()
{
    // The name is at most 20 characters, so the text at most 39.
    m_panels[0]->setText(
        tr("Current operator:  %1").arg(LeftWhole(CurrentOperator().UserName, OperatorLimits::UserName)));
    OperatorsManagement1->setVisible(CurrentOperator().RoleType == 1);
    AuditTrail1->setVisible(CurrentOperator().RoleType == 1);
}

void TFrmMain::readIdlePeriod()
{
    // A database that cannot be read keeps the period in force.
    LoginPolicy policy;
    QString error;
    if (OperatorStore().loginPolicy(&policy, &error))
        m_idle->setPeriodMinutes(policy.IdleMinutes);
}

void TFrmMain::lockForIdle()
{
    if (!m_started || m_locked)
        return;
    m_locked = true;
    m_idle->stop();
    const int minutes = m_idle->periodMinutes();
    LogOperation(kIdleSignOutTitle, kIdleSignOutTitle,
                 minutes == 1 ? QStringLiteral("no input for 1 minute")
                              : QStringLiteral("no input for %1 minutes").arg(minutes));
    // Every window of the program is covered, not hidden: a hidden modal
    // window would end its run, and an automatic upload in the upload window
    // goes on behind its cover. A window closed meanwhile takes its cover along.
    std::vector<QPointer<IdleCover>> covers;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = window->windowType();
        if (window->isVisible() && type != Qt::Popup && type != Qt::ToolTip && type != Qt::Desktop)
            covers.emplace_back(new IdleCover(window));
    }
    bool changed = false;
    bool quit = false;
    {
        TFrmIdleLock lock(minutes, this);
        lock.setModalRunner(m_runModal);
        runModal(lock);
        changed = lock.OperatorChanged();
        quit = lock.QuitChosen();
    }
    for (const QPointer<IdleCover>& cover : covers)
        delete cover.data();
    if (quit) {
        // Every other window first, unseen and unanswered: nobody is signed in.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QDialog*>(window); dialog && dialog->isVisible())
                dialog->done(QDialog::Rejected);
        }
        m_quitConfirmed = true;
        close();
        return;
    }
    if (changed) {
        showOperator();
        // The accounts are for administrators only: an operators window left
        // open by the one before closes, and what was typed there goes.
        if (CurrentOperator().RoleType != 1) {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (auto* accounts = qobject_cast<TFormManger*>(window); accounts && accounts->isVisible())
                    accounts->done(QDialog::Rejected);
            }
        }
    }
    readIdlePeriod();
    m_locked = false;
    m_idle->start();
}

void TFrmMain::WarnTrailFailed(const TrailVerification& trail)
{
    const QString detail =
        trail.reason.isEmpty() ? trail.message : trail.message + QLatin1Char('\n') + trail.reason;
    ShowPrompt(tr("The check of the operation log and the upload history at start failed: rows were altered, "
                  "put in or removed outside the program, or the log could not be read. Run "
                  "\"paramconfig-cli trail verify\" to check every row."),
               tr("Prompt"), MsgWarning, detail);
    LogOperation(kTrailCheckFailedTitle, kTrailCheckFailedTitle, detail);
}

int TFrmMain::runModal(QDialog& window)
{
    if (m_runModal)
        return m_runModal(window);
    return window.exec();
}

void TFrmMain::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    if (m_started)
        m_panels[0]->setMaximumWidth(statusBar()->width() / 2);
}

void TFrmMain::ShowModalAndFree(QDialog* window)
{
    // Destroyed however the modal run ends.
    std::unique_ptr<QDialog> owned(window);
    owned->setAttribute(Qt::WA_DeleteOnClose, false);
    owned->exec();
}

void TFrmMain::showEvent(QShowEvent* event)
{
    setWindowTitle(Title());
    QMainWindow::showEvent(event);
}

void TFrmMain::Timer1Timer()
{
    m_panels[1]->setText(StatusClockText(NowLocal()));
}

void TFrmMain::closeEvent(QCloseEvent* event)
{
    event->ignore();
    if (!m_quitConfirmed && ShowPrompt(tr("Are you sure you want to quit the system?"), tr("Prompt"),
                                       MsgOkCancelQuestion) != IdOk)
        return;
    QThread::msleep(100);
    event->accept();
}

void TFrmMain::N9Click()
{
    close();
}

void TFrmMain::Parameterconfiguration1Click()
{
    ShowModalAndFree(new TParamConfigFrm(this));
}

void TFrmMain::UploadToDevice1Click()
{
    ShowModalAndFree(new TUploadToDeviceFrm(this));
}

void TFrmMain::OperatorsManagement1Click()
{
    ShowModalAndFree(new TFormManger);
    // The idle period may have been changed there.
    readIdlePeriod();
}

void TFrmMain::AuditTrail1Click()
{
    // Hidden from operators; refused as well, should it be triggered all the same.
    if (CurrentOperator().RoleType != 1)
        return;
    ShowModalAndFree(new TFrmTrail(this));
}

void TFrmMain::Modifypassword1Click()
{
    ShowModalAndFree(new TFrmChangePW);
}

void TFrmMain::N16Click()
{
    ShowModalAndFree(new TFrmSysConfig(this));
}

void TFrmMain::N2Click()
{
    ShowModalAndFree(new TFormManger);
}

void TFrmMain::N3Click()
{
    ShowModalAndFree(new TFrmChangePW);
}

void TFrmMain::N6Click()
{
    ShowModalAndFree(new TFrmDataInit(this));
}

void TFrmMain::N15Click()
{
    ShowModalAndFree(new TFrmPrintSet(this));
}
