#pragma once

// What the editor windows share as windows.

#include <QDialog>

class QGroupBox;
class QVBoxLayout;

// What the editor windows share as windows: Escape does not close them, so
// typed work is never lost to one key, and FormShow runs once, the first
// time the window is shown. They are built alike: the window's own layout
// without margins, and in it a widget meant to scroll that holds the group
// box "Parameter configuration".
class TEditorWindow : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TEditorWindow)

public:
    using QDialog::QDialog;
    ~TEditorWindow() override = default;

protected:
    struct Frame
    {
        QVBoxLayout* window = nullptr; // the window's layout: the content, then the bar
        QWidget* content = nullptr;    // to be put into a scrolling area (ScrollingArea)
        QGroupBox* group = nullptr;    // "Parameter configuration", filling the content
        QVBoxLayout* inside = nullptr; // the group box's layout
    };
    // groupName: the group box's objectName; contentTop and groupBottom the
    // room above the group box and below its last control.
    Frame buildFrame(const char* groupName, int contentTop, int groupBottom);

    // Fills the controls from what the window remembers.
    virtual void FormShow() = 0;

    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool m_shown = false;
};
