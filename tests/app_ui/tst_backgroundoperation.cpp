// A long operation the person may stop: it runs on a worker thread while the window's
// thread answers its calls; "Renunt" under the progress window and Esc both stop it where it
// next looks, the stop is offered only while it runs, and an error it throws is shown under
// the operation's title.

#include "ui_test_support.h"

#include "app/ui/BackgroundOperation.h"
#include "app/ui/ProgressWindow.h"
#include "app/ui/QtInteraction.h"

#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>

using namespace kadrela;
using namespace kadrela::testing;

namespace {

// Once the progress window shows `text`, runs `act` on it.
void whenProgressShows(const QString &text, const std::function<void(app::ProgressWindow &)> &act)
{
    auto poll = std::make_shared<std::function<void()>>();
    std::weak_ptr<std::function<void()>> self = poll;
    *poll = [self, text, act] {
        app::ProgressWindow &progress = app::ProgressWindow::instance();
        if (progress.isVisible() && progress.description() == text) {
            act(progress);
            return;
        }
        if (auto again = self.lock())
            QTimer::singleShot(20, [again] { (*again)(); });
    };
    QTimer::singleShot(0, [poll] { (*poll)(); });
}

// Works until asked to stop (a minute at most, so that a stop never asked fails the test
// rather than hangs it); says whether it was asked.
bool workUntilStopped(storage::Interaction &ui, const app::StopAsked &stopAsked)
{
    ui.progressShow();
    ui.progressDescribe("Lucrez...");
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!stopAsked() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const bool asked = stopAsked();
    ui.progressHide();
    return asked;
}

} // namespace

class TestBackgroundOperation : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { cancelPendingPollers(); }

    void renuntOrEscStopsTheOperation_data()
    {
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("Renunt") << false;
        QTest::newRow("Esc") << true;
    }
    void renuntOrEscStopsTheOperation()
    {
        QFETCH(bool, byEscape);
        QWidget window;
        window.show();
        app::QtInteraction ui(&window);
        bool offered = false;
        whenProgressShows(QStringLiteral("Lucrez..."), [&](app::ProgressWindow &progress) {
            offered = progress.stopButton()->isVisible();
            if (byEscape)
                QTest::keyClick(&progress, Qt::Key_Escape);
            else
                progress.stopButton()->click();
        });
        std::atomic<bool> stoppedOnRequest{false};
        std::thread::id worker;
        const bool ended = app::runStoppable(ui, "Lucru lung", [&](storage::Interaction &w, const app::StopAsked &stop) {
            worker = std::this_thread::get_id();
            stoppedOnRequest = workUntilStopped(w, stop);
        });
        QVERIFY(ended);
        QVERIFY(offered);
        QVERIFY(stoppedOnRequest);
        QVERIFY(worker != std::this_thread::get_id());
        QVERIFY(!app::ProgressWindow::instance().isVisible());
        QVERIFY(!app::ProgressWindow::instance().stopButton()->isVisible()); // offered no longer
        QVERIFY(window.isEnabled());
    }

    void anErrorIsShownUnderTheTitle()
    {
        QWidget window;
        window.show();
        app::QtInteraction ui(&window);
        const auto shown = answerMessage(QStringLiteral("OK"));
        const bool ended = app::runStoppable(ui, "Lucru lung", [](storage::Interaction &w, const app::StopAsked &) {
            w.progressShow();
            w.progressHide();
            throw std::runtime_error("Discul este plin!");
        });
        QVERIFY(!ended);
        QVERIFY(shown->shown);
        QCOMPARE(shown->heading, QStringLiteral("Lucru lung"));
        QCOMPARE(shown->lines.join(QLatin1Char(' ')).replace(QStringLiteral("&nbsp;"), QStringLiteral(" ")),
                 QStringLiteral("Discul este plin!"));
        QVERIFY(!app::ProgressWindow::instance().stopButton()->isVisible());
    }
};

QTEST_MAIN(TestBackgroundOperation)
#include "tst_backgroundoperation.moc"
