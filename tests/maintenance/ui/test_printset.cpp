/*
 * Tests the print settings window that shows and saves the label height and the two offsets kept
 * under [style] in barcode.ini. Each test writes barcode.ini into a fresh application directory
 * (or leaves it absent) before opening the window, then types with real key events and reads back
 * the fields, the message boxes recorded by ScriptedPrompts and the exact bytes of the file. The
 * tests cover defaults, typing filters and length limits, editing keys, the order of the
 * validation refusals, in-place saving that keeps the rest of the file, a failed write, and
 * closing without saving.
 */
#include "GuiTestHelpers.h"
#include "ScriptedPrompts.h"
#include "TestAppDir.h"
#include "TestFiles.h"
#include "maintenance/PrintSettings.h"
#include "maintenance/ui/FrmPrintSet.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>

using namespace paramconfig;

using Message = ScriptedPrompts::Message;

namespace {

const QString kCaption = QStringLiteral("系统提示");
// The CRLF line endings, the leading comment line and the second height key under [other] let the
// save test show that only the [style] values change and everything else survives byte for byte.
const QByteArray kStoredFile = "; label printer\r\n[printer]\r\nname=Zebra\r\n"
                               "[style]\r\nheight=45.5\r\nfont=3\r\nXPoint=96\r\nYPoint=8\r\n"
                               "[other]\r\nheight=1\r\n";

// Delete and Escape as X11 delivers them, with a control character as text.
void PlatformKey(QWidget* widget, Qt::Key key)
{
    // The editing keys are sent with their control character as text, so the field has to let them
    // through even though that text is neither a digit nor a point.
    const QString text = key == Qt::Key_Delete ? QStringLiteral("\x7f") : QStringLiteral("\x1b");
    QTest::sendKeyEvent(QTest::Click, widget, key, text, Qt::NoModifier);
}

} // namespace

class TestPrintSet : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_prompts = std::make_unique<ScriptedPrompts>();
        m_dir = std::make_unique<TestAppDir>();
    }
    void cleanup()
    {
        m_window.reset();
        m_dir.reset();
        QVERIFY2(m_prompts->problems().isEmpty(), qPrintable(m_prompts->problems()));
        m_prompts.reset();
    }

    void showsStoredValuesOrDefaults_data()
    {
        // An empty array writes no barcode.ini at all.
        QTest::addColumn<QByteArray>("file"); // empty: none
        QTest::addColumn<QStringList>("shown");
        // With no file every field falls back to 60, 220 and 280.
        QTest::newRow("no barcode.ini") << QByteArray() << QStringList{"60", "220", "280"};
        QTest::newRow("stored values") << kStoredFile << QStringList{"45.5", "96", "8"};
        // Longer than the typing limit: shown whole, not cut.
        QTest::newRow("long stored value") << QByteArray("[style]\r\nXPoint=1234567890123456789012345\r\n")
                                           << QStringList{"60", "1234567890123456789012345", "280"};
    }
    void showsStoredValuesOrDefaults()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, shown);
        if (!file.isEmpty())
            QVERIFY(m_dir->writeFile(QStringLiteral("barcode.ini"), file));
        openWindow();
        QCOMPARE(m_window->windowTitle(), QStringLiteral("打印设置"));
        QCOMPARE(
            (QStringList{edit("edtHeight")->text(), edit("edtXPoint")->text(), edit("edtYPoint")->text()}),
            shown);
    }

    void labelsAndRedHints()
    {
        openWindow();
        const QList<QPair<const char*, QString>> labels = {
            {"lbl5", QStringLiteral("标签高度")},
            {"lbl1", QStringLiteral("左右偏移量")},
            {"lbl2", QStringLiteral("上下偏移量")},
            {"lbl6", QStringLiteral("提示：标签高度的单位为毫米，为一个标签加上两个标签之间的缝隙")},
            {"lbl3", QStringLiteral("提示：向左调加大偏移量，向右调减小偏移量，8个偏移量等于1毫米")},
            {"lbl4", QStringLiteral("提示：向上调加大偏移量，向下调减小偏移量，8个偏移量等于1毫米")},
        };
        for (const auto& [name, text] : labels)
            QCOMPARE(Control<QLabel>(m_window.get(), name)->text(), text);
        for (const char* hint : {"lbl6", "lbl3", "lbl4"}) {
            QLabel* label = Control<QLabel>(m_window.get(), hint);
            QCOMPARE(label->palette().color(label->foregroundRole()), QColor(Qt::red));
            QVERIFY(label->isVisible());
        }
        QCOMPARE(Control<QPushButton>(m_window.get(), "btnSave")->text(), QStringLiteral("保存"));
        QCOMPARE(Control<QPushButton>(m_window.get(), "btn1")->text(), QStringLiteral("关闭"));
    }

    // What reaches a field when the text is typed over its whole content.
    void keyFilters_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        // Height keeps digits and points, even a second point; the "two points" refusal later
        // rejects such a value on save.
        QTest::newRow("height: digits and points") << "edtHeight"
                                                   << "6a0.5-,x.1 +"
                                                   << "60.5.1";
        QTest::newRow("X offset: digits only") << "edtXPoint"
                                               << "-12.5a3 e,"
                                               << "1253";
        QTest::newRow("Y offset: digits only") << "edtYPoint"
                                               << "+7.0-"
                                               << "70";
        // The limit is 20 characters, point included: 10 digits, the point and 9 more digits make
        // 20, and the last three digits typed are dropped.
        QTest::newRow("height: 20 characters") << "edtHeight"
                                               << "1234567890.234567890123"
                                               << "1234567890.234567890";
        QTest::newRow("X offset: 20 characters") << "edtXPoint"
                                                 << "1234567890123456789012345"
                                                 << "12345678901234567890";
    }
    void keyFilters()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        openWindow();
        QLineEdit* target = edit(qPrintable(field));
        // Clearing by keys first means the typed text replaces the shown value instead of being
        // added to it.
        clearByKeys(target);
        QTest::keyClicks(target, typed);
        QCOMPARE(target->text(), shown);
    }

    // Editing keys are not typing: Backspace and Delete remove, the arrows
    // move, Tab goes on to the next field.
    void editingKeysWork()
    {
        openWindow();
        QLineEdit* height = edit("edtHeight");
        height->setFocus();
        // With no barcode.ini the field starts at the default "60", so Backspace at the end leaves
        // "6".
        QTest::keyClick(height, Qt::Key_End);
        QTest::keyClick(height, Qt::Key_Backspace);
        QCOMPARE(height->text(), QStringLiteral("6"));
        QTest::keyClick(height, Qt::Key_Home);
        PlatformKey(height, Qt::Key_Delete);
        QCOMPARE(height->text(), QString());
        QTest::keyClick(height, Qt::Key_Tab);
        QCOMPARE(m_window->focusWidget(), edit("edtXPoint"));
    }

    void escapeClosesWithoutSaving()
    {
        QVERIFY(m_dir->writeFile(QStringLiteral("barcode.ini"), kStoredFile));
        openWindow();
        QLineEdit* height = edit("edtHeight");
        // The edit makes the field differ from the file, so an unwanted save would show up in the
        // byte comparison.
        clearByKeys(height);
        QTest::keyClicks(height, QStringLiteral("70"));
        PlatformKey(height, Qt::Key_Escape);
        QVERIFY(!m_window->isVisible());
        QCOMPARE(ReadAll(BarcodeIniPath()), kStoredFile);
        // Escape closes without any box, not even a question about unsaved changes.
        QVERIFY(m_prompts->messages().isEmpty());
    }

    // The checks come in this order; each refusal names the field, puts the
    // focus there and writes nothing.
    void refusals_data()
    {
        // Each row holds exactly three entries, one per field, as typeInto expects.
        QTest::addColumn<QStringList>("typed"); // height, X, Y; "-" leaves the field as shown
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        // All three fields are empty, yet only the height message appears: the first failing check
        // is the only one reported.
        QTest::newRow("height empty, offsets empty")
            << QStringList{"", "", ""} << QStringLiteral("请填写标签高度！") << "edtHeight";
        QTest::newRow("lone point") << QStringList{".", "", ""} << QStringLiteral("请填写合法的标签高度！")
                                    << "edtHeight";
        QTest::newRow("two points") << QStringList{"1.2.3", "-", "-"}
                                    << QStringLiteral("请填写合法的标签高度！") << "edtHeight";
        QTest::newRow("X offset empty")
            << QStringList{"-", "", ""} << QStringLiteral("请填写左右偏移量！") << "edtXPoint";
        QTest::newRow("Y offset empty")
            << QStringList{"-", "-", ""} << QStringLiteral("请填写上下偏移量！") << "edtYPoint";
    }
    void refusals()
    {
        QFETCH(QStringList, typed);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        QVERIFY(m_dir->writeFile(QStringLiteral("barcode.ini"), kStoredFile));
        openWindow();
        typeInto(typed);
        QTest::mouseClick(Control<QPushButton>(m_window.get(), "btnSave"), Qt::LeftButton);
        // Every refusal uses flag value 48 and the same caption, and it is the only box shown.
        QCOMPARE(m_prompts->messages(), (QList<Message>{{message, kCaption, 48}}));
        QCOMPARE(m_window->focusWidget()->objectName(), focus);
        QVERIFY(m_window->isVisible());
        QCOMPARE(ReadAll(BarcodeIniPath()), kStoredFile);
    }

    void saveWritesTheThreeKeysAndKeepsTheRest()
    {
        QVERIFY(m_dir->writeFile(QStringLiteral("barcode.ini"), kStoredFile));
        openWindow();
        // "0" is accepted as an X offset, and "-" keeps the stored Y value of 8.
        typeInto({QStringLiteral("62.5"), QStringLiteral("0"), QStringLiteral("-")});
        QTest::mouseClick(Control<QPushButton>(m_window.get(), "btnSave"), Qt::LeftButton);
        QCOMPARE(m_prompts->messages(), (QList<Message>{{QStringLiteral("保存成功！"), kCaption, 64}}));
        QVERIFY(!m_window->isVisible());
        QCOMPARE(m_window->result(), int(QDialog::Accepted));
        // height and XPoint are rewritten in place; the comment, key order, the [printer] and
        // [other] sections and the CRLF endings are all kept.
        QCOMPARE(ReadAll(BarcodeIniPath()),
                 QByteArray("; label printer\r\n[printer]\r\nname=Zebra\r\n"
                            "[style]\r\nheight=62.5\r\nfont=3\r\nXPoint=0\r\nYPoint=8\r\n"
                            "[other]\r\nheight=1\r\n"));
    }

    void firstSaveCreatesTheFile()
    {
        openWindow();
        // Saving the untouched defaults has to create the file.
        QTest::mouseClick(Control<QPushButton>(m_window.get(), "btnSave"), Qt::LeftButton);
        QCOMPARE(m_prompts->messages().size(), 1);
        // Reads the file back through the settings reader rather than comparing bytes, since the
        // new file's layout is not fixed here.
        const PrintSettings stored = ReadPrintSettings();
        QVERIFY(QFileInfo::exists(BarcodeIniPath()));
        QCOMPARE((QStringList{stored.height, stored.xPoint, stored.yPoint}),
                 (QStringList{"60", "220", "280"}));
    }

    void unwritableFileIsNotReportedAsSaved()
    {
        // A directory named barcode.ini makes writing the file impossible.
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("barcode.ini")));
        openWindow();
        QTest::mouseClick(Control<QPushButton>(m_window.get(), "btnSave"), Qt::LeftButton);
        QCOMPARE(m_prompts->messages().size(), 1);
        // The failure box uses flag value 16 instead of the 64 of a success, and its text names
        // the file path.
        QCOMPARE(m_prompts->messages().first().flags, 16);
        QVERIFY2(m_prompts->messages().first().text.contains(BarcodeIniPath()),
                 qPrintable(m_prompts->messages().first().text));
        QVERIFY(m_window->isVisible());
    }

    void closeButtonLeavesTheFile()
    {
        QVERIFY(m_dir->writeFile(QStringLiteral("barcode.ini"), kStoredFile));
        openWindow();
        // Typing without clearing adds "9" to the stored Y value, so the field no longer matches
        // the file.
        QTest::keyClicks(edit("edtYPoint"), QStringLiteral("9"));
        QTest::mouseClick(Control<QPushButton>(m_window.get(), "btn1"), Qt::LeftButton);
        QVERIFY(!m_window->isVisible());
        QCOMPARE(ReadAll(BarcodeIniPath()), kStoredFile);
    }

private:
    void openWindow()
    {
        // Built fresh for each test, after the test has prepared barcode.ini, because the window
        // is expected to show the stored values as soon as it opens.
        m_window = std::make_unique<TFrmPrintSet>();
        m_window->show();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    }
    QLineEdit* edit(const char* name) { return Control<QLineEdit>(m_window.get(), name); }
    // Ctrl+A and Delete, as a person empties a field.
    static void clearByKeys(QLineEdit* field)
    {
        field->setFocus();
        // Ctrl+A selects the whole text so the Delete that follows removes all of it.
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        PlatformKey(field, Qt::Key_Delete);
    }
    // Replaces each field's text by typing; "-" leaves the field alone.
    void typeInto(const QStringList& texts)
    {
        // Indexes 0 to 2 map to height, X and Y, so texts must hold at least three entries.
        const char* names[] = {"edtHeight", "edtXPoint", "edtYPoint"};
        for (int i = 0; i < 3; ++i) {
            if (texts[i] == QLatin1String("-"))
                continue;
            clearByKeys(edit(names[i]));
            QTest::keyClicks(edit(names[i]), texts[i]);
        }
    }

    std::unique_ptr<ScriptedPrompts> m_prompts;
    std::unique_ptr<TestAppDir> m_dir;
    std::unique_ptr<TFrmPrintSet> m_window;
};

QTEST_MAIN(TestPrintSet)
#include "test_printset.moc"
