/*
 * Builds the parameter configuration dialog: a scrolling area holding the shared TConfigEditor
 * inside a group box, with a fixed-height button bar beneath it that stays in view. The editor
 * fills its controls on the first show only, and Escape is swallowed so the dialog stays open.
 * Saving runs in a fixed order: the editor's checked settings, then a text profile, then a
 * workbook. Each step ends the flow silently when it is cancelled, refused or fails, and the
 * success prompt appears only after both files are written.
 */
#include "ParamConfigFrm.h"

#include "app/AppDir.h"
#include "app/Clock.h"
#include "app/FileDialogs.h"
#include "app/Prompt.h"
#include "app/ui/ScreenFit.h"
#include "config/SettingsText.h"
#include "config/Workbook.h"
#include "config/ui/ConfigEditor.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const QString kPrompt = QStringLiteral("Prompt");

// Eight digits with no separators, day first, then month, then the four-digit year; both suggested
// file names use it.
QString DateStamp()
{
    return NowLocal().toString(QStringLiteral("ddMMyyyy"));
}

// A profile never replaces the program's own files (its settings, its
// database, the workbook template, the program itself).
bool RefusedAsProgramFile(const QString& path)
{
    // An empty refusal text means the path is not one of the program's files; otherwise that text
    // itself is shown as a warning and the caller stops.
    const QString refusal = ProgramFileRefusal(path);
    if (refusal.isEmpty())
        return false;
    ShowPrompt(refusal, kPrompt, MsgWarning);
    return true;
}

} // namespace

TParamConfigFrm::TParamConfigFrm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ParamConfigFrm"));
    setWindowTitle(QStringLiteral("Parameter configuration"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The editor scrolls where the screen is too small for it; the buttons
    // below it stay in view.
    auto* content = new QWidget;
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(6, 2, 6, 0);
    auto* grp1 = new QGroupBox(QStringLiteral("Parameter configuration"), content);
    grp1->setObjectName(QStringLiteral("grp1"));
    auto* inside = new QVBoxLayout(grp1);
    inside->setContentsMargins(6, 0, 6, 2);
    // The editor is parented to the group box, so Qt deletes it with the dialog; m_editor only
    // points at it.
    m_editor = new TConfigEditor(kAlarmAreaHeight, grp1);
    inside->addWidget(m_editor);
    contentLayout->addWidget(grp1, 1);
    // Stretch factor 1 gives the scroll area all spare height, while pnl2 keeps its fixed 48
    // pixels.
    layout->addWidget(ScrollingArea(content), 1);

    auto* pnl2 = new QWidget(this);
    pnl2->setObjectName(QStringLiteral("pnl2"));
    pnl2->setFixedHeight(48);
    auto* bar = new QHBoxLayout(pnl2);
    bar->setContentsMargins(14, 8, 14, 8);
    bar->addStretch();
    auto* btnSave = new QPushButton(QStringLiteral("Save As Profile"), pnl2);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    // Auto-default is off so that pressing Enter in an editor field does not fire Save or Close.
    btnSave->setAutoDefault(false);
    btnSave->setMinimumWidth(130);
    auto* btn1 = new QPushButton(QStringLiteral("Close"), pnl2);
    btn1->setObjectName(QStringLiteral("btn1"));
    btn1->setAutoDefault(false);
    btn1->setMinimumWidth(100);
    bar->addWidget(btnSave);
    bar->addSpacing(12);
    bar->addWidget(btn1);
    layout->addWidget(pnl2);
    connect(btnSave, &QPushButton::clicked, this, &TParamConfigFrm::btnSaveClick);
    connect(btn1, &QPushButton::clicked, this, &TParamConfigFrm::btn1Click);

    // The designed size where the screen allows; maximise and restore change it.
    FitToScreen(this, QSize(kClientWidth, kClientHeight), WindowFrame::Resizable);
}

TParamConfigFrm::~TParamConfigFrm() = default;

// Escape is accepted and dropped so that QDialog never rejects the window; every other key goes to
// QDialog as usual.
void TParamConfigFrm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The base handling comes first; m_shown lets the editor fill its controls only the first time, so
// hiding and reshowing keeps the operator's edits.
void TParamConfigFrm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    m_editor->FormShow();
}

void TParamConfigFrm::btnSaveClick()
{
    SaveAsProfile();
}

void TParamConfigFrm::btn1Click()
{
    close();
}

void TParamConfigFrm::SaveAsProfile()
{
    // checkedSettings gets the message to show when fields are missing; an empty optional means it
    // has already reported, and nothing is saved.
    const std::optional<TIndicatorSettings> checked = m_editor->checkedSettings(
        QStringLiteral("The parameter is incomplete. Please fill it out and save it again."));
    if (!checked)
        return;
    const TIndicatorSettings& settings = *checked;

    // The suggested name lies in the document folder, for example setting plus the eight-digit
    // stamp plus .txt; an empty path means the dialog was cancelled.
    const QString textPath =
        Dialogs().saveFile(this, QStringLiteral("Save As"),
                           DocumentFilePath(QStringLiteral("setting") + DateStamp() + QStringLiteral(".txt")),
                           QString(), QStringLiteral("txt"));
    if (textPath.isEmpty() || RefusedAsProgramFile(textPath))
        return;
    // Each writer reports its own failure; the flow just ends.
    if (!WriteSettingsText(settings, textPath, SettingsTextVariant::Profile))
        return;

    // The workbook is asked for only after the text profile has been written, so a cancel here
    // leaves the text file saved on its own.
    const QString bookPath =
        Dialogs().saveFile(this, QStringLiteral("Save As"),
                           DocumentFilePath(QStringLiteral("Thermal indicator settings, USER-") +
                                            DateStamp() + QStringLiteral(".xlsx")),
                           QString(), QStringLiteral("xlsx"));
    if (bookPath.isEmpty() || RefusedAsProgramFile(bookPath))
        return;
    // A declined replace leaves the workbook unwritten: no success to report.
    if (WriteSettingsWorkbook(settings, bookPath, WorkbookVariant::Full) != WorkbookResult::Saved)
        return;

    ShowPrompt(QStringLiteral("Save successed!"), kPrompt, MsgInformation);
}
