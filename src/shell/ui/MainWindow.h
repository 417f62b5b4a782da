#pragma once

// The main window and the start-up sequence it runs.

#include <QMainWindow>

#include <functional>
#include <memory>

class QDialog;
class QAction;
class QLabel;
class QTimer;

namespace paramconfig {
class TFDM;
}
class IdleWatch;
namespace paramconfig {
struct TrailVerification;
}

// The main window: the menu that opens every other window, the status bar
// with the operator and a clock, and the close confirmation.
class TFrmMain : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFrmMain)

public:
    explicit TFrmMain(QWidget* parent = nullptr);
    ~TFrmMain() override;

    // The start-up sequence (database, login). Returns false when the program
    // is to end without showing the main window.
    bool FormCreate();

    // Runs one window of the start-up sequence modally and returns its result.
    // By default exec(); tests drive the windows through their own runner.
    using ModalRunner = std::function<int(QDialog&)>;
    void setModalRunner(ModalRunner runner) { m_runModal = std::move(runner); }

    // Shows a freshly created window modally and destroys it afterwards.
    static void ShowModalAndFree(QDialog* window);

    QLabel* statusPanel(int index) const;

    // After the idle period (the database's, set in the operators window)
    // without input, every window of the program is covered and the idle
    // lock asks for the password again (TFrmIdleLock), through the modal
    // runner. Started by a completed sign-in.
    IdleWatch* idleWatch() const { return m_idle; }
    void lockForIdle();

    // Handlers no menu entry is bound to: the data initialisation and the
    // label print settings.
    void N6Click();
    void N15Click();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // How many of the trail's last rows the start checks.
    static constexpr qint64 kStartTrailRows = 1000;
    void Timer1Timer();
    void WarnTrailFailed(const paramconfig::TrailVerification& trail);
    void N9Click();
    void Parameterconfiguration1Click();
    void UploadToDevice1Click();
    void OperatorsManagement1Click();
    void AuditTrail1Click();
    void Modifypassword1Click();
    void N16Click();
    void N2Click();
    void N3Click();
    void buildMenu();
    void buildHiddenMenus();
    void buildStatusBar();

    int runModal(QDialog& window);
    // The status bar and the menu for CurrentOperator.
    void showOperator();
    // The idle period as the database holds it now.
    void readIdlePeriod();

    QAction* OperatorsManagement1 = nullptr;
    QAction* AuditTrail1 = nullptr;
    QTimer* m_timer = nullptr;
    QLabel* m_panels[2] = {nullptr, nullptr};
    std::unique_ptr<paramconfig::TFDM> m_fdm;
    ModalRunner m_runModal;
    bool m_started = false;
    IdleWatch* m_idle = nullptr;
    bool m_locked = false;
    bool m_quitConfirmed = false; // asked already (at the idle lock): close without asking again
};

// "MM/dd/yyyy HH:mm:ss" of the status bar clock.
QString StatusClockText(const QDateTime& local);
