#pragma once

#include <QDialog>

// What the editor windows share as windows: Escape does not close them, so
// typed work is never lost to one key, and FormShow runs once, the first
// time the window is shown.
class TEditorWindow : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TEditorWindow)

public:
    using QDialog::QDialog;
    ~TEditorWindow() override = default;

protected:
    // Fills the controls from what the window remembers.
    virtual void FormShow() = 0;

    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool m_shown = false;
};
