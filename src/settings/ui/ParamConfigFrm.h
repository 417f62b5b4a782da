#pragma once

// The parameter configuration window.

#include "settings/ui/EditorWindow.h"

class QPushButton;

class ConfigEditor;

// The parameter configuration window: the shared editor and a bottom bar
// whose "Save As Profile" writes the settings text and then the workbook.
class TParamConfigFrm final : public TEditorWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TParamConfigFrm)

public:
    static constexpr int kAlarmAreaHeight = 547;
    static constexpr int kClientWidth = 1296;
    static constexpr int kClientHeight = 654;

    explicit TParamConfigFrm(QWidget* parent = nullptr);
    ~TParamConfigFrm() override;

    ConfigEditor* editor() const { return m_editor; }

    // "Save As Profile": check, settings text, workbook, "Save successed!".
    void SaveAsProfile();

protected:
    void FormShow() override;

private:
    void btnSaveClick();
    void btn1Click();
    // "Save As Excel" (never shown): the workbook alone, unchecked.
    void btnSaveExcelClick();

    ConfigEditor* m_editor = nullptr;
};
