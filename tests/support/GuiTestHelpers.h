#pragma once

#include <QAbstractButton>
#include <QPushButton>
#include <QTest>
#include <QWidget>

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
