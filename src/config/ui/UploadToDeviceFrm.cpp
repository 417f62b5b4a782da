/*
 * Builds the upload dialog around the shared TConfigEditor and adds a panel below its tabs with
 * two display-only path fields and four buttons. On the first show it fills the editor and both
 * fields. Select loads a profile file into the editor's controls through EditorProfileTarget, and
 * the device Select fills the folder field. Both paths are stored in the path section of
 * Config.ini when they are picked, and read back on the first show. Upload checks the editor's
 * settings, asks for a folder if none is set, and writes SETTING.txt there.
 */
#include "UploadToDeviceFrm.h"

#include "app/AppDir.h"
#include "app/FileDialogs.h"
#include "app/Prompt.h"
#include "app/ui/ScreenFit.h"
#include "config/ProfileReader.h"
#include "config/SettingsText.h"
#include "config/ui/ConfigEditor.h"
#include "config/ui/EditorProfileTarget.h"
#include "data/IniFile.h"

#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kDeviceBrowserTitle = QStringLiteral("Please select the Device Directory");

// Minimum width of the label column, the two Select buttons and Close; the upload button takes 140
// instead.
constexpr int kLabelWidth = 130;
constexpr int kButtonWidth = 100;

// A remembered path that cannot be stored costs only the convenience of
// seeing it next time; the flow goes on.
void Remember(const QString& key, const QString& value)
{
    // The writer reports its reason through error, which reaches only the debug log.
    QString error;
    if (!WriteConfigString(ConfigKeys::PathSection, key, value, &error))
        qWarning("Config.ini: cannot remember %s: %s", qUtf8Printable(key), qUtf8Printable(error));
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, int minimumWidth)
{
    // Auto-default is off so that pressing Enter in a field does not press the button.
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setAutoDefault(false);
    button->setMinimumWidth(minimumWidth);
    return button;
}

// A display-only path field: the window's flows fill it, the operator cannot type.
QLineEdit* MakePathField(QWidget* parent, const char* name)
{
    // Disabled rather than read-only, so the field takes neither focus nor typing, while setText
    // from code still changes it.
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setEnabled(false);
    return edit;
}

} // namespace

TUploadToDeviceFrm::TUploadToDeviceFrm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("UploadToDeviceFrm"));
    setWindowTitle(QStringLiteral("Upload To Device"));

    // Everything scrolls where the screen is too small for the window.
    auto* layout = new QVBoxLayout(ScrollingContent(this));
    layout->setContentsMargins(6, 0, 6, 2);
    layout->setSpacing(0);

    auto* grbgrp1 = new QGroupBox(QStringLiteral("Parameter configuration"));
    grbgrp1->setObjectName(QStringLiteral("grbgrp1"));
    auto* inside = new QVBoxLayout(grbgrp1);
    inside->setContentsMargins(6, 0, 6, 0);
    m_editor = new TConfigEditor(kAlarmAreaHeight, grbgrp1);
    inside->addWidget(m_editor);
    layout->addWidget(grbgrp1, 1);

    // The bottom panel sits under the alarm tabs on the right-hand side.
    auto* pnl2 = new QWidget;
    pnl2->setObjectName(QStringLiteral("pnl2"));
    pnl2->setFixedHeight(kBottomPanelHeight);
    auto* grid = new QGridLayout(pnl2);
    grid->setContentsMargins(4, 8, 4, 8);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(10);
    // Column 0 keeps at least kLabelWidth for the labels; column 1 gets the stretch set below, so
    // the path fields take the spare width.
    grid->setColumnMinimumWidth(0, kLabelWidth);

    auto* lbl6 = new QLabel(QStringLiteral("Profile file Path"), pnl2);
    lbl6->setObjectName(QStringLiteral("lbl6"));
    edtLoadPath = MakePathField(pnl2, "edtLoadPath");
    auto* btnSelect = MakeButton(pnl2, "btnSelect", QStringLiteral("Select"), kButtonWidth);
    grid->addWidget(lbl6, 0, 0);
    grid->addWidget(edtLoadPath, 0, 1);
    grid->addWidget(btnSelect, 0, 2);

    auto* lbl7 = new QLabel(QStringLiteral("Device Path"), pnl2);
    lbl7->setObjectName(QStringLiteral("lbl7"));
    edtDevicePath = MakePathField(pnl2, "edtDevicePath");
    auto* btnSelectDevice = MakeButton(pnl2, "btnSelectDevice", QStringLiteral("Select"), kButtonWidth);
    grid->addWidget(lbl7, 1, 0);
    grid->addWidget(edtDevicePath, 1, 1);
    grid->addWidget(btnSelectDevice, 1, 2);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch();
    auto* btnUpload = MakeButton(pnl2, "btnUpload", QStringLiteral("Upload To Device"), 140);
    auto* btn1 = MakeButton(pnl2, "btn1", QStringLiteral("Close"), kButtonWidth);
    buttons->addWidget(btnUpload);
    buttons->addWidget(btn1);
    // The button row spans all three columns of grid row 2, and its leading stretch pushes both
    // buttons to the right.
    grid->addLayout(buttons, 2, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    // The panel is handed to the editor, which places it under its alarm tabs rather than in this
    // dialog's own layout.
    m_editor->addBelowTabs(pnl2);

    connect(btnSelect, &QPushButton::clicked, this, &TUploadToDeviceFrm::btnSelectClick);
    connect(btnSelectDevice, &QPushButton::clicked, this, &TUploadToDeviceFrm::btnSelectDeviceClick);
    connect(btnUpload, &QPushButton::clicked, this, &TUploadToDeviceFrm::btnUploadClick);
    connect(btn1, &QPushButton::clicked, this, &TUploadToDeviceFrm::btn1Click);

    // The designed size where the screen allows; maximise and restore change it.
    FitToScreen(this, QSize(kClientWidth, kClientHeight), WindowFrame::Resizable);
}

TUploadToDeviceFrm::~TUploadToDeviceFrm() = default;

void TUploadToDeviceFrm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The base handling comes first; m_shown makes FormShow run only the first time, so reshowing
// keeps the operator's edits and loaded profile.
void TUploadToDeviceFrm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    FormShow();
}

// The editor fills first; each field then shows whatever ReadConfigString returns for its key.
void TUploadToDeviceFrm::FormShow()
{
    m_editor->FormShow();
    edtLoadPath->setText(ReadConfigString(ConfigKeys::PathSection, ConfigKeys::LastProfilePath));
    edtDevicePath->setText(ReadConfigString(ConfigKeys::PathSection, ConfigKeys::DevicePath));
}

void TUploadToDeviceFrm::btnSelectClick()
{
    // An empty path means the dialog was cancelled, and the field and editor keep what they had.
    const QString path = Dialogs().openFile(this, QStringLiteral("Open"), QStringLiteral("Profile(*.txt)"),
                                            QStringLiteral("txt"));
    if (path.isEmpty())
        return;
    // The native-separator form is what is shown, and the field's text is what gets remembered and
    // read.
    edtLoadPath->setText(QDir::toNativeSeparators(path));
    ReadProfile(edtLoadPath->text());
}

void TUploadToDeviceFrm::ReadProfile(const QString& path)
{
    // Remembered first, so that even a profile that fails to load is offered next time.
    Remember(ConfigKeys::LastProfilePath, path);
    // EditorProfileTarget looks up the editor's controls by object name as it is built and stops
    // the program if one is missing; it lives only for this read.
    EditorProfileTarget target(*m_editor);
    // A failed result is also logged with the line it stopped at and its error text.
    const ProfileReadResult result = ReadProfileAndReport(path, target);
    if (!result.ok)
        qWarning("Profile %s not loaded (line %d): %s", qUtf8Printable(path), result.line,
                 qUtf8Printable(result.error));
}

void TUploadToDeviceFrm::chooseDeviceDirectory()
{
    // When the browser is cancelled the field keeps its old text, and that old text is stored
    // again below.
    const QString folder = Dialogs().chooseFolder(this, kDeviceBrowserTitle);
    if (!folder.isEmpty())
        edtDevicePath->setText(QDir::toNativeSeparators(folder));
    Remember(ConfigKeys::DevicePath, edtDevicePath->text());
}

void TUploadToDeviceFrm::btnSelectDeviceClick()
{
    chooseDeviceDirectory();
}

void TUploadToDeviceFrm::btnUploadClick()
{
    // An empty optional means checkedSettings has already shown the message, so nothing is
    // written.
    const std::optional<TIndicatorSettings> settings = m_editor->checkedSettings(
        QStringLiteral("The parameter is incomplete. Please fill it out and upload again."));
    if (!settings)
        return;

    // With no remembered folder the browser opens here; the field is checked again after it closes
    // to catch a cancel.
    if (edtDevicePath->text().isEmpty())
        chooseDeviceDirectory();
    // No directory chosen: nothing to write to, and the operator knows why.
    if (edtDevicePath->text().isEmpty())
        return;

    // A drive root already ends in a separator; the doubled one still names
    // the file in that root.
    const QString target = JoinNative(edtDevicePath->text(), QStringLiteral("SETTING.txt"));
    // Reports "Upload successed!" only once the file reads back as written.
    WriteSettingsText(*settings, target, SettingsTextVariant::Upload);
}

void TUploadToDeviceFrm::btn1Click()
{
    close();
}
