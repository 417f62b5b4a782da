/*
 * Holds what the editor windows share as windows: the first show runs FormShow once, Escape is
 * swallowed, and buildFrame lays out the margin-less window layout with a content widget that
 * holds the group box.
 */
#include "EditorWindow.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QVBoxLayout>

void TEditorWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Later shows, after a hide, skip FormShow, so whatever was typed stays.
    if (m_shown)
        return;
    m_shown = true;
    FormShow();
}

void TEditorWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // The accepted key never reaches QDialog, which would otherwise reject and close the
        // window.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

TEditorWindow::Frame TEditorWindow::buildFrame(const char* groupName, int contentTop, int groupBottom)
{
    Frame frame;
    frame.window = new QVBoxLayout(this);
    frame.window->setContentsMargins(0, 0, 0, 0);
    frame.window->setSpacing(0);
    frame.content = new QWidget;
    auto* contentLayout = new QVBoxLayout(frame.content);
    contentLayout->setContentsMargins(6, contentTop, 6, 0);
    frame.group = new QGroupBox(tr("Parameter configuration"), frame.content);
    frame.group->setObjectName(QLatin1String(groupName));
    frame.inside = new QVBoxLayout(frame.group);
    frame.inside->setContentsMargins(6, 0, 6, groupBottom);
    contentLayout->addWidget(frame.group, 1);
    return frame;
}
