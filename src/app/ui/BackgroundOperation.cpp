/*
 * Runs a long operation on a worker thread while the GUI thread keeps its event loop turning, and
 * sends every question, chooser and progress call the worker makes back to the GUI thread.
 * runInBackground starts the worker with a ForwardingInteraction, runs a local QEventLoop until
 * the worker posts quit, joins it and rethrows whatever the operation threw. runStoppable adds an
 * atomic flag that both the progress window's Renunt and Esc set, and gives the operation a
 * StopAsked that reads it; the operation must poll it itself. Its guard objects are made before
 * the run and destroyed after it, so button and filter last exactly as long.
 */
#include "app/ui/BackgroundOperation.h"

#include "app/ui/Operation.h"
#include "app/ui/ProgressWindow.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMetaObject>
#include <QThread>

#include <atomic>
#include <exception>
#include <thread>

namespace kadrela::app {

namespace {

// The interaction the worker sees: each call is made on the GUI thread, the worker waiting.
class ForwardingInteraction : public storage::Interaction {
public:
    explicit ForwardingInteraction(storage::Interaction &target)
        : m_target(target)
    {
    }

    int message(const std::string &title, const std::string &text, int buttons, int kind) override
    {
        int result = storage::ResultRenunt;
        onGuiThread([&] { result = m_target.message(title, text, buttons, kind); });
        return result;
    }
    void fieldProblem(const std::string &field, const std::string &text) override
    {
        onGuiThread([&] { m_target.fieldProblem(field, text); });
    }
    void progressShow() override { onGuiThread([&] { m_target.progressShow(); }); }
    void progressDescribe(const std::string &text) override { onGuiThread([&] { m_target.progressDescribe(text); }); }
    void progressSetMaximum(int maximum) override { onGuiThread([&] { m_target.progressSetMaximum(maximum); }); }
    void progressSetPosition(int position) override { onGuiThread([&] { m_target.progressSetPosition(position); }); }
    void progressStep() override { onGuiThread([&] { m_target.progressStep(); }); }
    void progressHide() override { onGuiThread([&] { m_target.progressHide(); }); }
    std::optional<std::filesystem::path> chooseOpenFile(const std::string &title, const std::string &filter) override
    {
        std::optional<std::filesystem::path> chosen;
        onGuiThread([&] { chosen = m_target.chooseOpenFile(title, filter); });
        return chosen;
    }
    std::optional<std::filesystem::path> chooseSaveFile(const std::string &title, const std::string &filter,
                                                        const std::filesystem::path &suggested) override
    {
        std::optional<std::filesystem::path> chosen;
        onGuiThread([&] { chosen = m_target.chooseSaveFile(title, filter, suggested); });
        return chosen;
    }
    std::optional<std::filesystem::path> chooseFolder(const std::string &title, const std::filesystem::path &start) override
    {
        std::optional<std::filesystem::path> chosen;
        onGuiThread([&] { chosen = m_target.chooseFolder(title, start); });
        return chosen;
    }
    void openWithAssociatedProgram(const std::filesystem::path &file) override
    {
        onGuiThread([&] { m_target.openWithAssociatedProgram(file); });
    }

private:
    // BlockingQueuedConnection holds the worker until the lambda has run on the GUI thread, so
    // capturing locals by reference holds; it must never be called from the GUI thread itself,
    // where it would wait on itself, which runInBackground ensures by handing this object only to
    // the worker. An exception thrown by the target is carried back in an exception_ptr and
    // rethrown on the worker.
    template <typename Call>
    void onGuiThread(Call &&call)
    {
        std::exception_ptr error;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [&] {
                try {
                    call();
                } catch (...) {
                    error = std::current_exception();
                }
            },
            Qt::BlockingQueuedConnection);
        if (error)
            std::rethrow_exception(error);
    }

    storage::Interaction &m_target;
};

// While a stoppable operation runs, Esc pressed anywhere in the program asks it to stop; a
// question the operation asks meanwhile keeps its own Esc.
class EscapeStops : public QObject {
public:
    explicit EscapeStops(std::atomic<bool> &stopAsked)
        : m_stopAsked(stopAsked)
    {
        // Installed on the application object, so it sees key presses for every widget; removed in
        // the destructor, before the flag it refers to goes away.
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~EscapeStops() override { QCoreApplication::instance()->removeEventFilter(this); }
    EscapeStops(const EscapeStops &) = delete;
    EscapeStops &operator=(const EscapeStops &) = delete;

    // If a modal dialog other than the progress window is active, such as a question the operation
    // asked, Esc passes on so that dialog handles it; otherwise the flag is set and the key is
    // swallowed by returning true.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            const QWidget *modal = QApplication::activeModalWidget();
            if (modal && modal != &ProgressWindow::instance())
                return QObject::eventFilter(watched, event);
            m_stopAsked = true;
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::atomic<bool> &m_stopAsked;
};

// The progress window's "Renunt" for the length of the object.
class StopOffered {
public:
    explicit StopOffered(std::atomic<bool> &stopAsked)
    {
        ProgressWindow::instance().offerStop([&stopAsked] { stopAsked = true; });
    }
    // The offered callback captures the flag by reference, so clearing it here keeps Renunt from
    // touching the flag after it is destroyed.
    ~StopOffered() { ProgressWindow::instance().offerStop({}); }
    StopOffered(const StopOffered &) = delete;
    StopOffered &operator=(const StopOffered &) = delete;
};

} // namespace

void runInBackground(storage::Interaction &ui, const std::function<void(storage::Interaction &)> &operation)
{
    QCoreApplication *application = QCoreApplication::instance();
    // With no application, or off the GUI thread, there is no loop to keep alive: the caller's
    // interaction is used directly.
    if (!application || QThread::currentThread() != application->thread()) {
        operation(ui); // not on the GUI thread: nothing to keep alive
        return;
    }
    ForwardingInteraction forwarding(ui);
    QEventLoop loop;
    std::exception_ptr error;
    // The worker captures loop, error and forwarding by reference; all outlive it because join
    // comes before this function returns.
    std::thread worker([&] {
        try {
            operation(forwarding);
        } catch (...) {
            error = std::current_exception();
        }
        // Posted as a queued call to the loop, it is delivered on the GUI thread; if the worker
        // ends before exec starts, the call waits in the queue and ends the loop as soon as it
        // runs.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // The loop must run here: the worker's forwarded calls can only be carried out while the GUI
    // thread processes events.
    loop.exec();
    worker.join();
    if (error)
        std::rethrow_exception(error);
}

bool runStoppable(storage::Interaction &ui, const std::string &title,
                  const std::function<void(storage::Interaction &, const StopAsked &stopAsked)> &operation)
{
    // Declared before offered and escape, so it is destroyed after both, which hold references to
    // it.
    std::atomic<bool> stopAsked{false};
    const StopAsked asked = [&stopAsked] { return stopAsked.load(); };
    const StopOffered offered(stopAsked);
    const EscapeStops escape(stopAsked);
    return runOperation(ui, title, [&] {
        runInBackground(ui, [&](storage::Interaction &worker) { operation(worker, asked); });
    });
}

} // namespace kadrela::app
