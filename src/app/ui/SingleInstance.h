#pragma once
// One running copy per application folder. The first copy listens on a local socket named
// after the folder; a second start connects, asks the first to come forward and ends.

#include <QObject>
#include <QPointer>
#include <QString>

class QLocalServer;
class QWidget;

namespace kadrela::app {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString &applicationFolder, QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when another copy runs (it was asked to come forward): this copy must end.
    // Otherwise this copy starts listening and returns false.
    bool forwardToRunningCopy();
    // The window brought forward when another start knocks: restored when minimised,
    // otherwise raised and activated.
    void setWindow(QWidget *window) { m_window = window; }

    static QString socketName(const QString &applicationFolder);

signals:
    void broughtForward();

private:
    void bringForward();

    QString m_name;
    QLocalServer *m_server = nullptr;
    QPointer<QWidget> m_window;
};

} // namespace kadrela::app
