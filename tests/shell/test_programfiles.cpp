/*
 * Tests the guard against saving over the program's own files: ProgramFileAt names the own file a
 * path would replace, or returns empty, and ProgramFileRefusal gives a message that is non-empty
 * exactly then and names that file. Rows cover the application directory's files, a name in other
 * case, the database journal, the workbook template, other files beside them, the same name
 * elsewhere, a symbolic link to Config.ini and the running executable.
 */
#include "TestAppDir.h"
#include "base/AppDir.h"
#include "base/IniFile.h"
#include "settings/Workbook.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QtTest>

using namespace paramconfig;

// Which saves would replace one of the program's own files.
class TestProgramFiles : public QObject
{
    Q_OBJECT

private slots:
    void programFiles_data()
    {
        // Besides these, "link" puts a symbolic link to Config.ini in the other directory, and
        // "program" uses the running executable.
        QTest::addColumn<QString>("where"); // "app": the application directory; "other": elsewhere
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("own"); // the own file's name, or empty
        const QString templateName = QString::fromLatin1(kWorkbookTemplateName);
        QTest::newRow("Config.ini") << "app" << QString::fromLatin1(kConfigFileName) << "Config.ini";
        // Names are matched ignoring case, and the own file is reported in its own spelling.
        QTest::newRow("Config.ini in other case") << "app"
                                                  << "config.INI"
                                                  << "Config.ini";
        QTest::newRow("the database") << "app"
                                      << "ParamConfig.db"
                                      << "ParamConfig.db";
        QTest::newRow("the database's journal") << "app"
                                                << "ParamConfig.db-journal"
                                                << "ParamConfig.db-journal";
        QTest::newRow("the workbook template") << "app" << templateName << templateName;
        QTest::newRow("barcode.ini") << "app"
                                     << "barcode.ini"
                                     << "barcode.ini";
        // Files the program writes beside its own are not refused just for sharing the directory.
        QTest::newRow("a profile beside them") << "app"
                                               << "setting09122025.txt" << QString();
        QTest::newRow("a workbook beside them")
            << "app"
            << "Thermal indicator settings, USER-09122025.xlsx" << QString();
        QTest::newRow("Config.ini elsewhere") << "other"
                                              << "Config.ini" << QString();
        // The link is judged by its target, since saving through it would replace Config.ini.
        QTest::newRow("a link elsewhere to Config.ini") << "link"
                                                        << "profile.txt"
                                                        << "Config.ini";
        QTest::newRow("the program itself") << "program" << QString() << QString();
    }
    void programFiles()
    {
        QFETCH(QString, where);
        QFETCH(QString, name);
        QFETCH(QString, own);
        TestAppDir app;
        // Config.ini must exist so that the link row has a real target.
        QVERIFY(app.writeFile(QString::fromLatin1(kConfigFileName), "[Server]\r\nDBMod=2\r\n"));
        QTemporaryDir other;
        QString path;
        if (where == QLatin1String("app")) {
            path = app.filePath(name);
        } else if (where == QLatin1String("other")) {
            path = other.filePath(name);
        } else if (where == QLatin1String("link")) {
            path = other.filePath(name);
            QVERIFY(QFile::link(ConfigFilePath(), path));
        } else {
            // The running executable counts as an own file; its name is only known here, so the
            // expected value is taken from it.
            path = QCoreApplication::applicationFilePath();
            own = QFileInfo(path).fileName();
        }
        QCOMPARE(ProgramFileAt(path), own);
        // A refusal is given exactly when an own file was found, and it names that file.
        QCOMPARE(ProgramFileRefusal(path).isEmpty(), own.isEmpty());
        if (!own.isEmpty())
            QVERIFY(ProgramFileRefusal(path).contains(own));
    }
};

QTEST_GUILESS_MAIN(TestProgramFiles)
#include "test_programfiles.moc"
