/*
 * A modal dialog for the database connection values. The constructor lays out label and edit rows,
 * FormShow fills them from Config.ini whenever the program shows the dialog, and the OK handler
 * tests a connection with the typed values before anything is stored. Whether the PostgreSQL
 * server variant applies is asked of AppConfig at each use; it chooses both the Config.ini keys
 * and the connect call. An event filter on every edit and on both buttons handles Enter, never a
 * default button. SettingsSaved is set only after every key has been written.
 */
#include "DbSetForm.h"

#include "base/IniFile.h"
#include "base/Prompt.h"
#include "base/Text.h"
#include "maintenance/MaintenanceStatements.h"
#include "store/AppConfig.h"
#include "store/DataModule.h"
#include "widgets/ui/QuoteKeyFilter.h"
#include "widgets/ui/ScreenFit.h"

#include <QApplication>
#include <QCheckBox>
#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace paramconfig;

namespace {

const QString kServer = QStringLiteral("Server");
const QString kStation = QStringLiteral("Station");

// A stored value longer than the typing limit is shown in full: cutting it
// here would write the cut value back on the next save.
void ShowStored(QLineEdit* edit, const QString& text)
{
    // With a 10-character limit and a 14-character stored value, the limit is raised to 14.
    if (text.size() > edit->maxLength())
        edit->setMaxLength(int(text.size()));
    edit->setText(text);
}

} // namespace

TDbSetForm::TDbSetForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DbSetForm"));
    setWindowTitle(tr("数据库连接设置"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(10);
    // As FormShow and the saves show, edt_MTIIP holds the server and edt_MTIPORT the database
    // name. Grid rows follow the call order, from 0 to 3.
    edt_MTIIP = addField(grid, "Label2", tr("服务器"), "edt_MTIIP", 20);
    edt_MTIPORT = addField(grid, "Label7", tr("数据库"), "edt_MTIPORT", 10);
    edt_UserName = addField(grid, "Label4", tr("用户名"), "edt_UserName", 10);
    edt_PassWord = addField(grid, "Label6", tr("密码"), "edt_PassWord", 10);
    edt_PassWord->setEchoMode(QLineEdit::Password);
    // Shows '*' (code 42) for each hidden character instead of the style's default mask.
    edt_PassWord->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    // The server's port: mode "3" only.
    edtPort = addField(grid, "LabelPort", tr("Port"), "edtPort", 5);
    // serverValuesUsable relies on this validator through hasAcceptableInput, so empty text or 0
    // is refused.
    edtPort->setValidator(new QIntValidator(1, 65535, edtPort));
    // The mode is read once here, so the typing limits and the port row's visibility stay as set
    // for the dialog's lifetime.
    if (serverMode()) {
        edt_MTIIP->setMaxLength(255);
        edt_MTIPORT->setMaxLength(63);
        edt_UserName->setMaxLength(63);
        edt_PassWord->setMaxLength(100);
    } else {
        edtPort->hide();
        // Right after addField the port is the last grid row (row 4), so column 0 of that row
        // holds its label.
        grid->itemAtPosition(grid->rowCount() - 1, 0)->widget()->hide(); // its label
    }
    // Kept for Config.ini's Station/CId, never shown.
    edt_CId = addField(grid, "Label1", tr("计算机编号"), "edt_CId", 10);
    // This is the value the non-server save writes as Station/CId.
    edt_CId->setText(QStringLiteral("01"));
    edt_CId->hide();
    grid->itemAtPosition(grid->rowCount() - 1, 0)->widget()->hide(); // its label
    InstallQuoteKeyFilter(edt_MTIIP);

    chk_Auto = new QCheckBox(tr("自动加载设备"), this);
    chk_Auto->setObjectName(QStringLiteral("chk_Auto"));
    // Though hidden, FormShow still sets it from Station/AutoS and the non-server save writes it
    // back, so the stored flag keeps its value.
    chk_Auto->hide();

    // Nothing shows it; its handler stays reachable.
    btn_DelData = new QPushButton(tr("清除数据"), this);
    btn_DelData->setObjectName(QStringLiteral("btn_DelData"));
    btn_DelData->setAutoDefault(false);
    btn_DelData->hide();
    connect(btn_DelData, &QPushButton::clicked, this, &TDbSetForm::btn_DelDataClick);

    btn_ok = new QPushButton(tr("确认"), this);
    btn_ok->setObjectName(QStringLiteral("btn_ok"));
    btnCancel = new QPushButton(tr("退出"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Enter belongs to the dialog's own handling, never to a default button.
    for (QPushButton* button : {btn_ok, btnCancel}) {
        button->setAutoDefault(false);
        button->setDefault(false);
        // The filter also sees Enter on the buttons. They are not in its field list, so there
        // Enter only moves the focus.
        button->installEventFilter(this);
    }
    connect(btn_ok, &QPushButton::clicked, this, &TDbSetForm::btn_okClick);
    connect(btnCancel, &QPushButton::clicked, this, &TDbSetForm::btnCancelClick);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btn_ok);
    buttons->addWidget(btnCancel);

    auto* layout = new QVBoxLayout(ScrollingContent(this));
    layout->setContentsMargins(24, 20, 24, 16);
    layout->addLayout(grid);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    setTabOrder(edt_MTIIP, edt_MTIPORT);
    setTabOrder(edt_MTIPORT, edt_UserName);
    setTabOrder(edt_UserName, edt_PassWord);
    setTabOrder(edt_PassWord, edtPort);
    setTabOrder(edtPort, btn_ok);
    setTabOrder(btn_ok, btnCancel);
    // The dialog is at least 340 pixels wide, whatever the layout asks for.
    FitToScreen(this, layout->sizeHint().expandedTo(QSize(340, 0)));
}

TDbSetForm::~TDbSetForm() = default;

QLineEdit* TDbSetForm::addField(QGridLayout* grid, const char* labelName, const QString& caption,
                                const char* editName, int maxLength)
{
    auto* label = new QLabel(caption, this);
    label->setObjectName(QLatin1String(labelName));
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QLatin1String(editName));
    edit->setMaxLength(maxLength);
    edit->setMinimumWidth(200);
    edit->installEventFilter(this);
    label->setBuddy(edit);
    // Each call adds two items, so count/2 is the next free row: the first call gets row 0, the
    // fifth (the port) row 4.
    const int row = grid->count() / 2; // a label and an edit per row
    grid->addWidget(label, row, 0);
    grid->addWidget(edit, row, 1);
    return edit;
}

void TDbSetForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only shows the program asks for refill the fields. A spontaneous one, such as restoring the
    // window from the taskbar, keeps what was typed.
    if (!event->spontaneous())
        FormShow();
}

bool TDbSetForm::serverMode() const
{
    return IsPostgreSqlMode(AppConfig().DBMod);
}

void TDbSetForm::FormShow()
{
    const IniFile ini(ConfigFilePath());
    const bool server = serverMode();
    // The same four edits map either to the PostgreSQL keys or to the SQL Server keys, all in the
    // [Server] section.
    const struct
    {
        const char* key;
        QLineEdit* edit;
    } fields[] = {
        {server ? "PgHost" : "DBSource", edt_MTIIP},
        {server ? "PgDatabase" : "DBName", edt_MTIPORT},
        {server ? "PgUser" : "SQLUser", edt_UserName},
        {server ? "PgPassword" : "PassWord", edt_PassWord},
    };
    // The port is stored plain and falls back to ConfigDefaults::PgPort; the other four values go
    // through DecodeConfigField.
    if (server)
        edtPort->setText(
            TrimAsciiBlanks(ini.readString(kServer, QStringLiteral("PgPort"), ConfigDefaults::PgPort)));
    for (const auto& field : fields) {
        const QString stored = ini.readString(kServer, QLatin1String(field.key), QString());
        // A blank stored key leaves the edit as it stands, so text typed before a re-show is kept.
        if (!TrimAsciiBlanks(stored).isEmpty())
            ShowStored(field.edit, TrimAsciiBlanks(DecodeConfigField(stored)));
    }
    chk_Auto->setChecked(TrimAsciiBlanks(ini.readString(kStation, QStringLiteral("AutoS"),
                                                        QStringLiteral("0"))) == QLatin1String("1"));
    edt_MTIIP->setFocus();
}

bool TDbSetForm::serverValuesUsable()
{
    // The scrambler gives a few characters back as others: such a value would
    // be stored as another one, and the connection would fail at the next start.
    for (QLineEdit* edit : {edt_MTIIP, edt_MTIPORT, edt_UserName, edt_PassWord}) {
        // The check runs on the trimmed text, which is the form that gets saved; the first edit
        // that fails gets the focus.
        if (!SurvivesConfigScramble(TrimAsciiBlanks(edit->text()))) {
            ShowNotice(tr("This value contains a character that Config.ini cannot keep (such as '!'). "
                          "Please enter it without that character!"),
                       MsgWarning, QStringLiteral("系统提示"));
            edit->setFocus();
            return false;
        }
    }
    // Reached only in server mode, where the port row is shown and its validator applies.
    if (!edtPort->hasAcceptableInput()) {
        ShowNotice(tr("Please enter the server's port, a number from 1 to 65535!"), MsgWarning,
                   QStringLiteral("系统提示"));
        edtPort->setFocus();
        return false;
    }
    return true;
}

bool TDbSetForm::saveServerValues(QString* error)
{
    IniFile ini(ConfigFilePath());
    const struct
    {
        const char* key;
        QString value;
    } writes[] = {
        {"PgHost", EncodeConfigField(TrimAsciiBlanks(edt_MTIIP->text()))},
        {"PgPort", TrimAsciiBlanks(edtPort->text())},
        {"PgDatabase", EncodeConfigField(TrimAsciiBlanks(edt_MTIPORT->text()))},
        {"PgUser", EncodeConfigField(TrimAsciiBlanks(edt_UserName->text()))},
        {"PgPassword", EncodeConfigField(TrimAsciiBlanks(edt_PassWord->text()))},
    };
    // Keys are written in the listed order, and the first failure returns. Keys before it stay
    // written, and AppConfig is left unchanged.
    for (const auto& write : writes) {
        if (!ini.writeString(kServer, QLatin1String(write.key), write.value, error))
            return false;
    }
    // The in-memory settings are updated only after every key is written, and with the plain
    // values, not the encoded ones.
    TAppConfig& config = AppConfig();
    config.PgHost = TrimAsciiBlanks(edt_MTIIP->text());
    config.PgPort = TrimAsciiBlanks(edtPort->text());
    config.PgDatabase = TrimAsciiBlanks(edt_MTIPORT->text());
    config.PgUser = TrimAsciiBlanks(edt_UserName->text());
    config.PgPassword = TrimAsciiBlanks(edt_PassWord->text());
    return true;
}

void TDbSetForm::btn_okClick()
{
    QString error;
    if (serverMode()) {
        if (!serverValuesUsable())
            return;
        // Starting from the current settings keeps any server setting this dialog does not edit;
        // only the five typed values are replaced.
        ServerSettings typed = ServerSettingsOf(AppConfig());
        typed.host = TrimAsciiBlanks(edt_MTIIP->text());
        typed.port = TrimAsciiBlanks(edtPort->text());
        typed.database = TrimAsciiBlanks(edt_MTIPORT->text());
        typed.user = TrimAsciiBlanks(edt_UserName->text());
        typed.password = TrimAsciiBlanks(edt_PassWord->text());
        // The typed values must connect before anything is stored. A failure stores nothing and
        // keeps the dialog open.
        if (!ConnectServer(typed, &error)) {
            qWarning().noquote() << "database connection failed:" << error;
            ShowNotice(QStringLiteral("数据库连接失败，请重新设置参数！"), MsgWarning,
                       QStringLiteral("系统提示"), error);
            edt_MTIIP->setFocus();
            return;
        }
        // A write failure after a successful connect leaves SettingsSaved false and the dialog
        // open, though earlier keys may already be in Config.ini.
        if (!saveServerValues(&error)) {
            ShowPrompt(error, QApplication::applicationDisplayName(), MsgError);
            return;
        }
        ShowPrompt(QStringLiteral("设置成功!"), QStringLiteral("提示"), MsgInformation);
        SettingsSaved = true;
        accept();
        return;
    }
    // ConnectDatabase takes password, user, database and source in that order, the reverse of the
    // edits' order on screen.
    if (!ConnectDatabase(TrimAsciiBlanks(edt_PassWord->text()), TrimAsciiBlanks(edt_UserName->text()),
                         TrimAsciiBlanks(edt_MTIPORT->text()), TrimAsciiBlanks(edt_MTIIP->text()), &error)) {
        qWarning().noquote() << "database connection failed:" << error;
        ShowNotice(tr("数据库连接失败，请重新设置参数！"), MsgWarning, tr("系统提示"));
        edt_MTIIP->setFocus();
        return;
    }

    IniFile ini(ConfigFilePath());
    // The hidden CId and AutoS values are written together with the four server keys.
    const struct
    {
        const QString& section;
        const char* key;
        QString value;
    } writes[] = {
        {kServer, "DBSource", EncodeConfigField(TrimAsciiBlanks(edt_MTIIP->text()))},
        {kServer, "DBName", EncodeConfigField(TrimAsciiBlanks(edt_MTIPORT->text()))},
        {kServer, "SQLUser", EncodeConfigField(TrimAsciiBlanks(edt_UserName->text()))},
        {kServer, "PassWord", EncodeConfigField(TrimAsciiBlanks(edt_PassWord->text()))},
        {kStation, "CId", TrimAsciiBlanks(edt_CId->text())},
        {kStation, "AutoS", chk_Auto->isChecked() ? QStringLiteral("1") : QStringLiteral("0")},
    };
    for (const auto& write : writes) {
        if (!ini.writeString(write.section, QLatin1String(write.key), write.value, &error)) {
            // Not saved: the dialog stays open and the caller learns nothing was stored.
            ShowPrompt(error, QApplication::applicationDisplayName(), MsgError);
            return;
        }
    }
    ShowPrompt(tr("设置成功!"), tr("提示"), MsgInformation);
    SettingsSaved = true;
    accept();
}

void TDbSetForm::btn_DelDataClick()
{
    if (ShowPrompt(tr("删除数据后需要重新搜索探头，你确认要删除么？"), tr("删除探头数据？"),
                   MsgYesNoQuestion) != IdYes)
        return;
    // This runs on the connection ADOConnect returns, not on the values typed in the dialog. The
    // statements before a failed one stay done.
    const MaintenanceResult result = DeleteMeasurementData(ADOConnect());
    if (result.ok)
        ShowNotice(tr("删除成功！"), MsgWarning, tr("系统提示"));
    else
        ShowNotice(tr("删除失败！"), MsgWarning, tr("系统提示"), result.reason);
}

void TDbSetForm::btnCancelClick()
{
    // Cancel clears SettingsSaved even if an earlier OK had set it.
    SettingsSaved = false;
    reject();
}

bool TDbSetForm::eventFilter(QObject* watched, QEvent* event)
{
    // Only Return and Enter key presses are taken here; every other event goes on to QDialog.
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return QDialog::eventFilter(watched, event);
    // Enter in these fields tests and saves; anywhere else it moves on.
    if (watched == edt_MTIPORT || watched == edt_UserName || watched == edt_PassWord || watched == edtPort ||
        watched == edt_CId) {
        btn_okClick();
        return true;
    }
    // edt_MTIIP and the two buttons land here. Enter moves the focus on, so it neither starts OK
    // from the server field nor clicks a focused button.
    focusNextChild();
    return true;
}
