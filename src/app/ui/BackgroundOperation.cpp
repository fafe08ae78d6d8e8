#include "app/ui/BackgroundOperation.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QThread>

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

} // namespace

void runInBackground(storage::Interaction &ui, const std::function<void(storage::Interaction &)> &operation)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread()) {
        operation(ui); // not on the GUI thread: nothing to keep alive
        return;
    }
    ForwardingInteraction forwarding(ui);
    QEventLoop loop;
    std::exception_ptr error;
    std::thread worker([&] {
        try {
            operation(forwarding);
        } catch (...) {
            error = std::current_exception();
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    if (error)
        std::rethrow_exception(error);
}

} // namespace kadrela::app
