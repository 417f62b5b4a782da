/*
 * The base showEvent runs before the one-time FormShow guarded by m_shown, and Escape is accepted
 * and goes no further.
 */
#include "EditorWindow.h"

#include <QKeyEvent>

void TEditorWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    FormShow();
}

void TEditorWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
