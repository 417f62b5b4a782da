#include "../../accounts/ui/AccountsFixture.h"
#include "EveryWindow.h"
#include "ScriptedPrompts.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStackedWidget>
#include <QTabBar>
#include <QTextEdit>
#include <QtTest>

#include <memory>

using namespace paramconfig;

// What a screen reader says for each control: every input is named by its
// label (a buddy or an accessible name) and every button by its caption or
// accessible name, each name once in its window, so that the operator who
// cannot see the window knows which field or button the focus is on.
class TestAccessibleNames : public QObject
{
    Q_OBJECT

    // Whether the operator sees the control now or on another tab page.
    static bool ShownOnSomePage(QWidget* control, QWidget* window)
    {
        for (QWidget* w = control; w && w != window; w = w->parentWidget()) {
            if (w->isHidden() && !qobject_cast<QStackedWidget*>(w->parentWidget()))
                return false;
        }
        return true;
    }

    // The inputs and buttons the operator meets in the window, on every tab
    // page; the parts Qt builds inside a combo box, a spin box or a tab bar
    // belong to those.
    static QList<QWidget*> InputsAndButtons(QWidget* window)
    {
        QList<QWidget*> controls;
        for (QWidget* w : window->findChildren<QWidget*>()) {
            QWidget* parent = w->parentWidget();
            if (!ShownOnSomePage(w, window) || qobject_cast<QComboBox*>(parent) ||
                qobject_cast<QAbstractSpinBox*>(parent) || qobject_cast<QTabBar*>(parent) ||
                qobject_cast<QAbstractItemView*>(parent) || w->objectName().startsWith(QLatin1String("qt_")))
                continue;
            if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
                qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w))
                controls << w;
        }
        return controls;
    }

    // The name as the accessibility bridge hands it on. A combo box's name
    // under X11 is its value; its label comes as a relation.
    static QString AccessibleName(QWidget* control)
    {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(control);
        if (!iface)
            return QString();
        if (qobject_cast<QComboBox*>(control)) {
            if (!control->accessibleName().isEmpty())
                return control->accessibleName();
            const auto labels = iface->relations(QAccessible::Label);
            return labels.isEmpty() ? QString() : labels.constFirst().first->text(QAccessible::Name);
        }
        return iface->text(QAccessible::Name);
    }

    // A reader says the kind of control with its name: a box "Logo" beside
    // the field "Logo" it switches on is no confusion.
    static QString Role(QWidget* control)
    {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(control);
        return iface ? QStringLiteral("(%1) ").arg(int(iface->role())) : QString();
    }

    std::unique_ptr<ScriptedPrompts> m_prompts;
    std::unique_ptr<AccountsFixture> m_fixture;
    std::unique_ptr<TFrmMain> m_main;

private slots:
    void init()
    {
        m_prompts = std::make_unique<ScriptedPrompts>();
        m_fixture = std::make_unique<AccountsFixture>();
        QVERIFY2(m_fixture->error().isEmpty(), qPrintable(m_fixture->error()));
        m_fixture->signIn(QStringLiteral("001"), QStringLiteral("Administrator"), 1);
        m_main = std::make_unique<TFrmMain>();
        m_main->setGeometry(m_main->screen()->availableGeometry());
        m_main->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
    }
    void cleanup()
    {
        m_main.reset();
        m_fixture.reset();
        QVERIFY2(m_prompts->problems().isEmpty(), qPrintable(m_prompts->problems()));
        m_prompts.reset();
    }

    void everyControlHasItsOwnName_data() { AddEveryWindowRow(); }
    void everyControlHasItsOwnName()
    {
        QFETCH(WindowFactory, open);
        std::unique_ptr<QWidget> window(open(m_main.get()));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Every alarm row switched on shows the next, to the last.
        for (bool more = true; more;) {
            more = false;
            for (QCheckBox* alarm : window->findChildren<QCheckBox*>()) {
                if (alarm->objectName().startsWith(QLatin1String("chkAlarm")) && !alarm->isChecked() &&
                    ShownOnSomePage(alarm, window.get())) {
                    alarm->setChecked(true);
                    more = true;
                }
            }
        }

        QStringList unnamed;
        if (AccessibleName(window.get()).trimmed().isEmpty())
            unnamed << QStringLiteral("the window");
        QMultiHash<QString, QString> byName;
        const QList<QWidget*> controls = InputsAndButtons(window.get());
        for (QWidget* control : controls) {
            const QString name = AccessibleName(control).trimmed();
            const QString which = control->objectName() + QLatin1Char(' ') +
                                  QString::fromLatin1(control->metaObject()->className());
            if (name.isEmpty())
                unnamed << which;
            else
                byName.insert(Role(control) + name, which);
        }
        QStringList shared;
        for (const QString& name : byName.uniqueKeys()) {
            if (byName.count(name) > 1)
                shared
                    << QStringLiteral("\"%1\": %2").arg(name, byName.values(name).join(QStringLiteral(", ")));
        }
        QVERIFY2(unnamed.isEmpty() && shared.isEmpty(),
                 qPrintable(QStringLiteral("no name: %1\none name for several: %2")
                                .arg(unnamed.join(QStringLiteral(", ")), shared.join(QStringLiteral("; ")))));
    }
};

QTEST_MAIN(TestAccessibleNames)
#include "test_accessiblenames.moc"
