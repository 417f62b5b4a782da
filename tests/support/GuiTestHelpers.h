#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <QtTest/qtestspontaneevent.h>

#include <type_traits>

namespace detail {
// What a missing control is replaced by: an object of the type asked for (a
// push button where only the abstract button is asked for).
template <typename T>
using PlaceholderOf = std::conditional_t<std::is_same_v<T, QAbstractButton>, QPushButton, T>;
} // namespace detail

// Finds a control by objectName. A missing control (or one of another type)
// fails the current test with the control's name and hands back an unattached
// placeholder, so the test goes on to its end without crashing and the other
// tests still run. The placeholder is never freed: it only exists in a
// failing test.
template <typename T> T* Control(QObject* root, const char* name)
{
    if (T* found = root->findChild<T*>(QLatin1String(name)))
        return found;
    QTest::qFail(
        qPrintable(
            QStringLiteral("control %1 not found (or not of the expected type)").arg(QLatin1String(name))),
        __FILE__, __LINE__);
    return new detail::PlaceholderOf<T>();
}

// Types a script, key by key, into whatever has the focus in the window, with
// the texts the X11 platform gives the keys (Delete and Escape carry control
// characters). Plain characters are typed as they are; other keys are written
// in angle brackets: <Del>, <BS>, <Esc>, <Tab>, <Enter>, <Left>, <Right>,
// <Up>, <Down>, <Home>, <End>, <PgUp>, <PgDn>, and the shortcuts <Ctrl+A>,
// <Ctrl+C>, <Ctrl+X>, <Ctrl+V>, <Ctrl+Z>. "<<" types a "<".
inline void TypeKeys(QWidget* window, const QString& script)
{
    struct Named
    {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        char16_t text;
    };
    static const Named kKeys[] = {
        {"Del", Qt::Key_Delete, Qt::NoModifier, u'\x7f'},
        {"BS", Qt::Key_Backspace, Qt::NoModifier, u'\b'},
        {"Esc", Qt::Key_Escape, Qt::NoModifier, u'\x1b'},
        {"Tab", Qt::Key_Tab, Qt::NoModifier, u'\t'},
        {"Enter", Qt::Key_Return, Qt::NoModifier, u'\r'},
        {"Left", Qt::Key_Left, Qt::NoModifier, 0},
        {"Right", Qt::Key_Right, Qt::NoModifier, 0},
        {"Up", Qt::Key_Up, Qt::NoModifier, 0},
        {"Down", Qt::Key_Down, Qt::NoModifier, 0},
        {"Home", Qt::Key_Home, Qt::NoModifier, 0},
        {"End", Qt::Key_End, Qt::NoModifier, 0},
        {"PgUp", Qt::Key_PageUp, Qt::NoModifier, 0},
        {"PgDn", Qt::Key_PageDown, Qt::NoModifier, 0},
        {"Ctrl+A", Qt::Key_A, Qt::ControlModifier, u'\x01'},
        {"Ctrl+C", Qt::Key_C, Qt::ControlModifier, u'\x03'},
        {"Ctrl+X", Qt::Key_X, Qt::ControlModifier, u'\x18'},
        {"Ctrl+V", Qt::Key_V, Qt::ControlModifier, u'\x16'},
        {"Ctrl+Z", Qt::Key_Z, Qt::ControlModifier, u'\x1a'},
    };
    const auto press = [window](Qt::Key key, Qt::KeyboardModifiers modifiers, const QString& text) {
        QWidget* target = window->focusWidget() ? window->focusWidget() : window;
        QTest::sendKeyEvent(QTest::Click, target, key, text, modifiers);
    };
    for (qsizetype i = 0; i < script.size(); ++i) {
        const QChar c = script.at(i);
        if (c != u'<' || script.mid(i, 2) == QLatin1String("<<")) {
            if (c == u'<')
                ++i;
            const Qt::Key key = c.isLetterOrNumber() && c.unicode() < 128 ? Qt::Key(c.toUpper().unicode())
                                                                          : Qt::Key(c.unicode());
            press(key, c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier, QString(c));
            continue;
        }
        const qsizetype end = script.indexOf(u'>', i);
        const QString name = script.mid(i + 1, end - i - 1);
        bool found = false;
        for (const Named& k : kKeys) {
            if (name == QLatin1String(k.name)) {
                press(k.key, k.modifiers, k.text ? QString(QChar(k.text)) : QString());
                found = true;
            }
        }
        if (!found)
            QTest::qFail(qPrintable(QStringLiteral("unknown key <%1>").arg(name)), __FILE__, __LINE__);
        i = end;
    }
}

// Turns the mouse wheel over the middle of a control, as the platform
// delivers it: to the innermost widget under the pointer, passed on to its
// parents while none takes it. Positive steps turn it away from the user.
inline void WheelOver(QWidget* control, int steps)
{
    const QPoint middle = control->rect().center();
    QWidget* target = control->childAt(middle);
    const QPoint local = target ? target->mapFrom(control, middle) : middle;
    if (!target)
        target = control;
    QWheelEvent wheel(QPointF(local), QPointF(target->mapToGlobal(local)), QPoint(), QPoint(0, 120 * steps),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    QApplication::instance()->notify(target, &wheel);
}

// An editor window maximises and restores: the window manager is offered a
// maximise button and room to grow, the maximised window stays on its screen
// and its alarm panel (pnlAlarm) follows the width of its scroll area
// (scrlbxAlarm); restoring brings back the designed size and the narrow panel.
// Failures are recorded in the current test; the caller returns on
// QTest::currentTestFailed().
inline void CheckMaximiseAndRestore(QWidget* window)
{
    auto* area = Control<QWidget>(window, "scrlbxAlarm");
    auto* panel = Control<QWidget>(window, "pnlAlarm");
    const QSize designed = window->size();
    const int narrow = panel->width();
    QVERIFY(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    QVERIFY(window->maximumWidth() > designed.width());
    QVERIFY(window->maximumHeight() > designed.height());
    QCOMPARE(narrow, area->width());
    window->showMaximized();
    QTRY_VERIFY(window->isMaximized());
    QTRY_VERIFY(window->width() > designed.width());
    QVERIFY(window->screen()->availableGeometry().contains(window->frameGeometry()));
    QVERIFY(area->width() > narrow);
    QCOMPARE(panel->width(), area->width());
    window->showNormal();
    QTRY_COMPARE(window->size(), designed);
    QCOMPARE(panel->width(), area->width());
    QCOMPARE(panel->width(), narrow);
}
