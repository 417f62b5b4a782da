#include "ParamConfigFrm.h"

#include "settings/Workbook.h"
#include "settings/ui/ConfigEditor.h"
#include "settings/ui/EditorControls.h"
#include "settings/ui/ProfileSaving.h"
#include "widgets/ui/ScreenFit.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace paramconfig;

TParamConfigFrm::TParamConfigFrm(QWidget* parent) : TEditorWindow(parent)
{
    setObjectName(QStringLiteral("ParamConfigFrm"));
    setWindowTitle(tr("Parameter configuration"));

    // The editor scrolls where the screen is too small for it; the buttons
    // below it stay in view.
    const Frame frame = buildFrame("grp1", 2, 2);
    m_editor = new ConfigEditor(kAlarmAreaHeight, frame.group);
    frame.inside->addWidget(m_editor);
    QVBoxLayout* layout = frame.window;
    layout->addWidget(ScrollingArea(frame.content), 1);

    auto* pnl2 = new QWidget(this);
    pnl2->setObjectName(QStringLiteral("pnl2"));
    pnl2->setFixedHeight(48);
    auto* bar = new QHBoxLayout(pnl2);
    bar->setContentsMargins(14, 8, 14, 8);
    // The profile path row and "Save As Excel" are carried but never shown:
    // this window loads no profile, and its workbook comes with the profile.
    auto* lbl6 = MakeNamedLabel(pnl2, "lbl6", tr("Profile file Path"));
    auto* edtLoadPath = MakePathField(pnl2, "edtLoadPath");
    auto* btnSelect = MakeBarButton(pnl2, "btnSelect", tr("Select"), 0);
    auto* btnSaveExcel = MakeBarButton(pnl2, "btnSaveExcel", tr("Save As Excel"), 0);
    for (QWidget* never : std::initializer_list<QWidget*>{lbl6, edtLoadPath, btnSelect, btnSaveExcel})
        never->hide();
    bar->addStretch();
    auto* btnSave = MakeBarButton(pnl2, "btnSave", tr("Save As Profile"), 130);
    auto* btn1 = MakeBarButton(pnl2, "btn1", tr("Close"), 100);
    bar->addWidget(btnSave);
    bar->addSpacing(12);
    bar->addWidget(btn1);
    layout->addWidget(pnl2);
    connect(btnSave, &QPushButton::clicked, this, &TParamConfigFrm::btnSaveClick);
    connect(btn1, &QPushButton::clicked, this, &TParamConfigFrm::btn1Click);
    connect(btnSaveExcel, &QPushButton::clicked, this, &TParamConfigFrm::btnSaveExcelClick);

    // The designed size where the screen allows; maximise and restore change it.
    FitToScreen(this, QSize(kClientWidth, kClientHeight), WindowFrame::Resizable);
}

TParamConfigFrm::~TParamConfigFrm() = default;

void TParamConfigFrm::FormShow()
{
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
    SaveEditorAsProfile(this, *m_editor,
                        tr("The parameter is incomplete. Please fill it out and save it again."),
                        WorkbookVariant::Full);
}

void TParamConfigFrm::btnSaveExcelClick()
{
    SaveAsExcel(this, m_editor->settings(), WorkbookVariant::Full);
}
