#include "signal_window.h"

#include "editors/layout_units.h"
#include "link/module_session.h"
#include "link/module_workflow.h"
#include "link/signal_value.h"
#include "window_title.h"

#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <algorithm>

namespace velmaro {

namespace {

constexpr QSize ClientSize(pixels(2445), pixels(1845));
constexpr QRect OutlineRect = twipRect(240, 240, 255, 1455);
constexpr QRect ValueRect = twipRect(520, 720, 495, 255);
constexpr int ValueAboveBar = pixels(50);
constexpr QRect CloseButtonRect = twipRect(1560, 1440, 855, 375);

// The shown value, back as a number: the bar follows exactly what the text says.
double shownLevel(const QString &text)
{
    return QString(text).replace(u',', u'.').toDouble();
}

} // namespace

SignalWindow::SignalWindow(ModuleWorkflow &workflow, ModuleSession &session, int signalScale, QWidget *parent)
    : QDialog(parent), m_workflow(workflow), m_session(session), m_signalScale(signalScale)
{
    setObjectName(QStringLiteral("pwr_form"));
    setWindowTitle(QStringLiteral("Siła sygnału GSM"));
    buildLayout();

    m_pollTimer.setObjectName(QStringLiteral("Timer1"));
    connect(&m_pollTimer, &MinimumTimer::expired, this, &SignalWindow::poll);
}

void SignalWindow::buildLayout()
{
    // Wider than designed where the title bar needs it; the button keeps its margin on the right.
    const int width = std::max(ClientSize.width(), widthForTitle(windowTitle()));
    setFixedSize(width, ClientSize.height());

    m_bar = new QFrame(this);
    m_bar->setObjectName(QStringLiteral("Shape2"));
    m_bar->setStyleSheet(QStringLiteral("background-color: #2e9e4f;"));

    m_outline = new QFrame(this);
    m_outline->setObjectName(QStringLiteral("Shape1"));
    m_outline->setFrameShape(QFrame::Box);
    m_outline->setGeometry(OutlineRect);

    m_value = new QLabel(this);
    m_value->setObjectName(QStringLiteral("Label3"));
    // Wide enough for 15 significant digits, which the original field was not.
    m_value->setGeometry(ValueRect.left(), ValueRect.top(), width - ValueRect.left(), ValueRect.height());
    m_value->setIndent(3);

    auto *closeButton = new QPushButton(QStringLiteral("Zamknij"), this);
    closeButton->setObjectName(QStringLiteral("Command1"));
    // As wide as its caption needs in the system's font, and no narrower than designed.
    QRect buttonRect = CloseButtonRect;
    buttonRect.setLeft(buttonRect.right() - std::max(buttonRect.width(), closeButton->sizeHint().width()) + 1);
    closeButton->setGeometry(buttonRect.translated(width - ClientSize.width(), 0));
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);

    m_bar->setGeometry(OutlineRect.left(), OutlineRect.bottom() + 1, OutlineRect.width(), 0);
}

void SignalWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        m_pollTimer.start(FirstPollMs);
}

void SignalWindow::poll()
{
    // While a message (the give-up of the last poll) waits to be read, no
    // new poll may put another one on top of it.
    if (QMessageBox *message = openMessage()) {
        connect(message, &QDialog::finished, this, [this] { m_pollTimer.start(PollIntervalMs); },
                Qt::SingleShotConnection);
        return;
    }
    m_workflow.pollSignal([window = QPointer(this)](const OperationReport &report) {
        if (window)
            window->pollEnded(report);
    });
}

QMessageBox *SignalWindow::openMessage() const
{
    const QWidget *owner = parentWidget() ? parentWidget() : this;
    for (QMessageBox *message : owner->findChildren<QMessageBox *>()) {
        if (message->isVisible())
            return message;
    }
    return nullptr;
}

// A poll whose port could not be opened ends the polling, its message
// telling why; so does closing the window. A poll refused while another
// operation runs is tried again at the next interval.
void SignalWindow::pollEnded(const OperationReport &report)
{
    if (report.outcome == Outcome::PortFailure || report.outcome == Outcome::Abandoned)
        return;
    if (report.outcome != Outcome::Busy)
        showReading(report.signalReading.value_or(QString()));
    m_pollTimer.start(PollIntervalMs);
}

void SignalWindow::showReading(const QString &reply)
{
    const QString text = formatSignalValue(reply, m_signalScale);
    m_value->setText(text);
    // A reading above the scale rises over the outline, up to the window's top.
    const int bottom = OutlineRect.bottom() + 1;
    // Clamped before the conversion: a reading may be far beyond int.
    const int height = qRound(std::clamp(shownLevel(text) * OutlineRect.height(), 0.0, double(bottom)));
    m_bar->setGeometry(OutlineRect.left(), bottom - height, OutlineRect.width(), height);
    // The value rides just above the bar, but a low one stops above
    // "Zamknij" instead of sinking under it.
    const int aboveCloseButton = CloseButtonRect.top() - m_value->height();
    m_value->move(m_value->x(), std::clamp(bottom - height - ValueAboveBar, 0, aboveCloseButton));
}

void SignalWindow::done(int result)
{
    m_pollTimer.stop();
    m_session.abandon();
    QDialog::done(result);
}

} // namespace velmaro
