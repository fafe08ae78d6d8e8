/*
 * Runs the new year's import inside a small modal window that is also the import's interaction.
 * The first showEvent queues run on a zero-delay timer; run hands runNewYear to a worker and then
 * accepts the window, and the progress methods drive the bar in between. The caller reads report()
 * or failure() after exec() returns.
 */
#include "yearend/ui/ImportExec.h"

#include "app/ui/BackgroundOperation.h"
#include "app/ui/QtInteraction.h"

#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

namespace kadrela::yearend::ui {

ImportExec::ImportExec(std::filesystem::path oldDataFolder, std::filesystem::path applicationFolder, NewYearOptions options,
                       QWidget *parent)
    : QDialog(parent)
    , m_old(std::move(oldDataFolder))
    , m_application(std::move(applicationFolder))
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("ImportExec"));
    setWindowTitle(QStringLiteral("Initializare An Nou"));
    setMinimumWidth(420);
    auto *layout = new QVBoxLayout(this);
    m_description = new QLabel(QStringLiteral("Initializare..."), this);
    m_description->setObjectName(QStringLiteral("Descr"));
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("Bar"));
    m_bar->setRange(0, 1);
    m_bar->setValue(0);
    layout->addWidget(m_description);
    layout->addWidget(m_bar);
}

ImportExec::~ImportExec() = default;

void ImportExec::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // m_started keeps a second show of the window from starting the import again.
    if (!m_started) {
        m_started = true;
        QTimer::singleShot(0, this, &ImportExec::run);
    }
}

void ImportExec::reject()
{
    // While m_running is set, Esc and the close button do nothing, so the window cannot close
    // under a running import.
    if (!m_running)
        QDialog::reject();
}

void ImportExec::run()
{
    m_running = true;
    try {
        // On a worker thread: each call to this window's interaction comes back to this
        // thread, and the window repaints meanwhile.
        app::runInBackground(*this, [this](storage::Interaction &worker) {
            m_report = runNewYear(m_old, m_application, m_options, worker);
        });
    } catch (const std::exception &e) {
        // A thrown failure leaves m_report empty and its text in m_failure; the window is accepted
        // either way, so the caller tells the cases apart by report().
        m_failure = e.what();
    }
    m_running = false;
    accept();
}

int ImportExec::message(const std::string &title, const std::string &text, int buttons, int kind)
{
    return app::QtInteraction(this).message(title, text, buttons, kind);
}

void ImportExec::fieldProblem(const std::string &field, const std::string &text) { app::QtInteraction(this).fieldProblem(field, text); }

void ImportExec::progressDescribe(const std::string &text)
{
    m_description->setText(QString::fromStdString(text));
    // Each new step restarts the bar at zero.
    m_bar->setValue(0);
}

void ImportExec::progressSetMaximum(int maximum)
{
    // The maximum is kept at least 1, because a Qt range of 0 to 0 shows a busy bar instead of a
    // position.
    m_bar->setRange(0, std::max(maximum, 1));
}

void ImportExec::progressSetPosition(int position) { m_bar->setValue(std::min(position, m_bar->maximum())); }

void ImportExec::progressStep()
{
    if (m_bar->value() < m_bar->maximum())
        m_bar->setValue(m_bar->value() + 1);
}

} // namespace kadrela::yearend::ui
