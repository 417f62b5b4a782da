#include "../../accounts/ui/AccountsFixture.h"
#include "EveryWindow.h"
#include "GuiTestHelpers.h"
#include "ProfileTestSupport.h"
#include "ScriptedPrompts.h"
#include "settings/IndicatorSettings.h"
#include "settings/ProfileReader.h"
#include "shell/Translations.h"
#include "shell/ui/MainWindow.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include <functional>
#include <memory>

using namespace paramconfig;

// The program's texts all go through the translation mechanism. The build
// makes a pseudo-translation from the translation template (every text
// between the marks ⟦ and ⟧, see cmake/PseudoTranslation.cmake); with it
// installed, every caption of every window and the messages of the core must
// come out marked. A text that is written into the code without the mechanism,
// or that the template misses, comes out unmarked.
class TestTranslations : public QObject
{
    Q_OBJECT

private:
    static bool Marked(const QString& text) { return text.contains(QStringLiteral("⟦")); }

    // Installs the pseudo-translation as the program installs a site's: for
    // the system's language (here Esperanto, which no real translation of
    // the program is for), from the folders it looks in.
    static QStringList InstallPseudoTranslation()
    {
        return InstallTranslations(QLocale(QLocale::Esperanto), {QStringLiteral(PARAM_PSEUDO_TRANSLATIONS)});
    }

    static void RemoveTranslations()
    {
        for (QTranslator* translator : QCoreApplication::instance()->findChildren<QTranslator*>()) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
    }

    // Every text a person reads in the window, each with where it is. What the
    // operator types or the program shows as data (field contents, the names
    // of the operators, the time zones' UTC offsets) is no caption.
    static QStringList CaptionsOf(QWidget* window)
    {
        QStringList captions;
        const auto add = [&captions](const QObject* where, const QString& what, const QString& text) {
            if (!text.trimmed().isEmpty())
                captions << QStringLiteral("%1 %2: %3").arg(where->objectName(), what, text);
        };
        add(window, QStringLiteral("title"), window->windowTitle());
        QList<QWidget*> widgets = window->findChildren<QWidget*>();
        widgets.prepend(window);
        for (QWidget* w : widgets) {
            add(w, QStringLiteral("tool tip"), w->toolTip());
            if (auto* label = qobject_cast<QLabel*>(w))
                add(w, QStringLiteral("label"), label->text());
            else if (auto* button = qobject_cast<QAbstractButton*>(w))
                add(w, QStringLiteral("button"), button->text());
            else if (auto* group = qobject_cast<QGroupBox*>(w))
                add(w, QStringLiteral("group"), group->title());
            else if (auto* edit = qobject_cast<QLineEdit*>(w))
                add(w, QStringLiteral("placeholder"), edit->placeholderText());
            else if (auto* spin = qobject_cast<QSpinBox*>(w))
                add(w, QStringLiteral("suffix"), spin->suffix());
            if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
                for (int i = 0; i < tabs->count(); ++i)
                    add(w, QStringLiteral("tab"), tabs->tabText(i));
            }
            if (auto* combo = qobject_cast<QComboBox*>(w)) {
                const QString name = combo->objectName();
                if (name != QLatin1String("cbbTimeZone") && name != QLatin1String("edt_UserName") &&
                    name != QLatin1String("cbOperator")) {
                    for (int i = 0; i < combo->count(); ++i)
                        add(w, QStringLiteral("item"), combo->itemText(i));
                }
            }
            if (auto* view = qobject_cast<QTableView*>(w); view && view->model()) {
                for (int column = 0; column < view->model()->columnCount(); ++column)
                    add(w, QStringLiteral("header"),
                        view->model()->headerData(column, Qt::Horizontal).toString());
            }
        }
        for (QAction* action : window->findChildren<QAction*>()) {
            add(action, QStringLiteral("menu entry"), action->text());
            add(action, QStringLiteral("tool tip"),
                action->toolTip() == action->text().remove(u'&') ? QString() : action->toolTip());
        }
        for (QMenu* menu : window->findChildren<QMenu*>())
            add(menu, QStringLiteral("menu"), menu->title());
        return captions;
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
    }
    void cleanup()
    {
        m_main.reset();
        RemoveTranslations();
        m_fixture.reset();
        QVERIFY2(m_prompts->problems().isEmpty(), qPrintable(m_prompts->problems()));
        m_prompts.reset();
    }

    // Without a translation for the language nothing is installed and the
    // texts are the program's own.
    void noTranslationKeepsTheProgramsTexts()
    {
        QTemporaryDir empty;
        QVERIFY(empty.isValid());
        QCOMPARE(InstallTranslations(QLocale(QLocale::Esperanto), {empty.path()}), QStringList());
        QCOMPARE(InstallTranslations(QLocale(QLocale::German), {QStringLiteral(PARAM_PSEUDO_TRANSLATIONS)}),
                 QStringList());
        QVERIFY(QCoreApplication::instance()->findChildren<QTranslator*>().isEmpty());
        TFrmChangePW window;
        QCOMPARE(window.windowTitle(), QStringLiteral("Modify Password"));
        QCOMPARE(Control<QAbstractButton>(&window, "BitBtn1")->text(), QStringLiteral("Save"));
    }

    void everyCaptionIsTranslated_data() { AddEveryWindowRow(); }
    void everyCaptionIsTranslated()
    {
        QFETCH(WindowFactory, open);
        QVERIFY(!InstallPseudoTranslation().isEmpty());
        m_main = std::make_unique<TFrmMain>();
        m_main->setGeometry(m_main->screen()->availableGeometry());
        m_main->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
        std::unique_ptr<QWidget> window(open(m_main.get()));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));

        const QStringList captions = CaptionsOf(window.get());
        QVERIFY(!captions.isEmpty());
        QStringList unmarked;
        for (const QString& caption : captions) {
            if (!Marked(caption))
                unmarked << caption;
        }
        QVERIFY2(unmarked.isEmpty(), qPrintable(unmarked.join(QStringLiteral("\n"))));
    }

    // A message box's text and caption, asked as the operator closes the main window.
    void messagesAreTranslated()
    {
        QVERIFY(!InstallPseudoTranslation().isEmpty());
        m_main = std::make_unique<TFrmMain>();
        m_main->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
        m_prompts->answer(IdCancel);
        m_main->close();
        QCOMPARE(m_prompts->messages().size(), 1);
        const ScriptedPrompts::Message message = m_prompts->take().constFirst();
        QCOMPARE(message.text, QStringLiteral("⟦Are you sure you want to quit the system?⟧"));
        QCOMPARE(message.caption, QStringLiteral("⟦Prompt⟧"));
        QVERIFY(m_main->isVisible());
    }

    // The core's results come back in the language too, pieces put together
    // by placeholders.
    void coreResultsAreTranslated()
    {
        QVERIFY(!InstallPseudoTranslation().isEmpty());
        TIndicatorSettings settings;
        settings.OutputPdf = false;
        settings.OutputCsv = false;
        QCOMPARE(ValidateSettings(settings, OutputFormatRule::Required).message,
                 QStringLiteral("⟦Please choose at least one output format!⟧"));
        settings.OutputPdf = true;
        settings.RecordingDays = QStringLiteral("4000");
        QCOMPARE(
            ValidateSettings(settings, OutputFormatRule::Required).message,
            QStringLiteral("⟦The ⟦recording period (days)⟧ has more than 3 digits. Please correct it.⟧"));

        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath(QStringLiteral("setting.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("a letter, not a profile\r\n");
        file.close();
        ProfileSettings profile;
        const Result load = ReadProfileWhole(path, TIndicatorSettings{}, &profile);
        QVERIFY(!load.ok);
        QCOMPARE(load.message, QStringLiteral("⟦Profile load failed!⟧"));
        QVERIFY2(Marked(load.reason), qPrintable(load.reason));
    }
};

QTEST_MAIN(TestTranslations)
#include "test_translations.moc"
