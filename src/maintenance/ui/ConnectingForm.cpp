/*
 * A frameless modal splash with a painted spinner. After the connect delay it opens the database
 * connection with the trimmed Config.ini values, then closes itself. Showing it starts the spinner
 * and the single-shot timer. The tick stops both, stores the outcome in ConnectOk and
 * ConnectError, and accepts the dialog whether or not the connection opened. The delay is a
 * file-wide value copied into each splash when the splash is made.
 */
#include "ConnectingForm.h"

#include "base/Text.h"
#include "store/AppConfig.h"
#include "store/DataModule.h"
#include "widgets/ui/ScreenFit.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

using namespace paramconfig;

namespace {
// Only the constructor reads this, so SetConnectDelay changes splashes built afterwards, not one
// that already exists.
std::chrono::milliseconds g_connectDelay = TConnectingForm::kConnectDelay;
} // namespace

// A painted spinner: twelve spokes, the bright one walking round.
class Spinner final : public QWidget
{
public:
    explicit Spinner(QWidget* parent) : QWidget(parent)
    {
        setFixedSize(48, 48);
        // Twelve steps of 80 ms bring the bright spoke round in just under a second.
        m_timer.setInterval(80);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_step = (m_step + 1) % kSpokes;
            update();
        });
    }
    void start() { m_timer.start(); }
    void stop() { m_timer.stop(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(width() / 2.0, height() / 2.0);
        for (int i = 0; i < kSpokes; ++i) {
            // The age is how many steps ago spoke i was the bright one. With m_step 3, spoke 3 has
            // age 0 (fully opaque), spoke 2 has age 1 (alpha 11/12) and spoke 4 has age 11 (alpha
            // 1/12).
            const int age = (m_step - i + kSpokes) % kSpokes;
            QColor colour(0x1f, 0x4e, 0x79);
            colour.setAlphaF(1.0 - age / double(kSpokes));
            p.setPen(QPen(colour, 4, Qt::SolidLine, Qt::RoundCap));
            p.save();
            // Each spoke is turned 30 degrees from the last and drawn from radius 10 to radius 20
            // above the centre.
            p.rotate(i * 360.0 / kSpokes);
            p.drawLine(QPointF(0, -10), QPointF(0, -20));
            p.restore();
        }
    }

private:
    static constexpr int kSpokes = 12;
    QTimer m_timer;
    int m_step = 0;
};

TConnectingForm::TConnectingForm(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("ConnectingForm"));
    // Borderless, so the caption shows only where the desktop lists windows.
    setWindowTitle(tr("Parameter configuration software"));
    setModal(true);
    setStyleSheet(QStringLiteral("#ConnectingForm { background: #eef4fa; border: 1px solid #1f4e79; }"));

    m_animation = new Spinner(this);
    m_animation->setObjectName(QStringLiteral("Animate1"));
    m_label = new QLabel(tr("Connecting to database, please wait."), this);
    m_label->setObjectName(QStringLiteral("Label1"));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(24, 20, 32, 20);
    row->setSpacing(18);
    row->addWidget(m_animation);
    row->addWidget(m_label);

    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("Timer1"));
    m_timer->setInterval(g_connectDelay);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &TConnectingForm::Timer1Timer);
    FitToScreen(this, sizeHint());
}

TConnectingForm::~TConnectingForm() = default;

void TConnectingForm::SetConnectDelay(std::chrono::milliseconds delay)
{
    g_connectDelay = delay;
}

void TConnectingForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_animation->start();
    m_timer->start();
}

void TConnectingForm::keyPressEvent(QKeyEvent* event)
{
    event->accept();
}

void TConnectingForm::Timer1Timer()
{
    m_timer->stop();
    const TAppConfig& config = AppConfig();
    ConnectError.clear();
    // The connect blocks the event loop, so the spinner stands still until it returns.
    ConnectOk =
        ConnectDatabase(TrimAsciiBlanks(config.SQLPassWord), TrimAsciiBlanks(config.SQLUser),
                        TrimAsciiBlanks(config.DBName), TrimAsciiBlanks(config.DBSource), &ConnectError);
    if (!ConnectOk)
        qWarning().noquote() << "database connection failed:" << ConnectError;
    m_animation->stop();
    // The splash closes on failure too; the caller reads ConnectOk to decide what follows.
    accept();
}
