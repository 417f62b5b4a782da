/*
 * Opens each window of the program for tests that must visit all of them: AddEveryWindowRow adds a
 * data column "open" of factories, one row per window. A test creates a main window, fetches the
 * factory and calls it with that main window. Windows the program opens over its main window get
 * it as their parent; the other factories ignore it and build their window without one. Windows
 * that need input are given sample values, so every factory builds a window without further setup.
 */
#pragma once

// Every window of the program, opened as a test opens it: over the main
// window where the program opens it there.

#include "accounts/ui/FormApproveProfile.h"
#include "accounts/ui/FormCheckRight.h"
#include "accounts/ui/FormManger.h"
#include "accounts/ui/FrmChangePW.h"
#include "accounts/ui/FrmIdleLock.h"
#include "accounts/ui/FrmReason.h"
#include "accounts/ui/LoginForm.h"
#include "maintenance/ui/ConnectingForm.h"
#include "maintenance/ui/DbSetForm.h"
#include "maintenance/ui/FrmDataInit.h"
#include "maintenance/ui/FrmPrintSet.h"
#include "settings/ui/ParamConfigFrm.h"
#include "shell/ui/MainWindow.h"
#include "store/DataModule.h"
#include "temperatureonly/ui/FrmSysConfig.h"
#include "trail/ui/FrmDesks.h"
#include "trail/ui/FrmTrail.h"
#include "upload/ui/UploadToDeviceFrm.h"

#include <QTest>

#include <functional>

using namespace paramconfig;

using WindowFactory = std::function<QWidget*(QWidget* mainWindow)>;

// One data row per window, in the column "open".
inline void AddEveryWindowRow()
{
    // Adds the column as well as the rows, so it belongs in a test's _data slot.
    QTest::addColumn<WindowFactory>("open");
    // Ignores the given main window and builds a separate one, so this row opens the main window
    // itself.
    QTest::newRow("main window") << WindowFactory([](QWidget*) { return new TFrmMain; });
    QTest::newRow("parameter configuration")
        << WindowFactory([](QWidget* main) { return new TParamConfigFrm(main); });
    QTest::newRow("upload to device")
        << WindowFactory([](QWidget* main) { return new TUploadToDeviceFrm(main); });
    QTest::newRow("older parameter configuration")
        << WindowFactory([](QWidget* main) { return new TFrmSysConfig(main); });
    QTest::newRow("login") << WindowFactory([](QWidget*) { return new TLoginForm; });
    QTest::newRow("operators management") << WindowFactory([](QWidget*) { return new TFormManger; });
    QTest::newRow("password change") << WindowFactory([](QWidget*) { return new TFrmChangePW; });
    // The same window built for replacing a default password rather than changing one.
    QTest::newRow("first password") << WindowFactory(
        [](QWidget*) { return new TFrmChangePW(nullptr, TFrmChangePW::Purpose::ReplaceDefault); });
    QTest::newRow("administrator check") << WindowFactory([](QWidget*) { return new TFormCheckRight; });
    // Built for a sample profile path, just enough to open the window.
    QTest::newRow("profile approval") << WindowFactory(
        [](QWidget*) { return new TFormApproveProfile(QStringLiteral("/home/op/setting13122026.txt")); });
    QTest::newRow("connection settings") << WindowFactory([](QWidget*) { return new TDbSetForm; });
    QTest::newRow("connecting splash") << WindowFactory([](QWidget*) { return new TConnectingForm; });
    QTest::newRow("data initialisation") << WindowFactory([](QWidget*) { return new TFrmDataInit; });
    QTest::newRow("label print settings") << WindowFactory([](QWidget*) { return new TFrmPrintSet; });
    // The prompt passes through TFormManger's translations with %1 left unfilled.
    QTest::newRow("reason for a change") << WindowFactory(
        [](QWidget*) { return new TFrmReason(TFormManger::tr("Why is operator ID %1 unlocked?")); });
    QTest::newRow("idle lock") << WindowFactory([](QWidget*) { return new TFrmIdleLock(15); });
    QTest::newRow("audit trail") << WindowFactory([](QWidget* main) { return new TFrmTrail(main); });
    // Given a default-built ZConnection besides the main window as parent.
    QTest::newRow("desks") << WindowFactory([](QWidget* main) { return new TFrmDesks(ZConnection(), main); });
}
