// One running copy per application folder: a second start is told to end and the first copy
// brings its window forward; another folder runs its own copy.

#include "app/ui/SingleInstance.h"
#include "temp_dir.h"

#include <QSignalSpy>
#include <QWidget>
#include <QtTest>

using kadrela::app::SingleInstance;

class TestSingleInstance : public QObject {
    Q_OBJECT
private slots:
    void secondStartEndsAndBringsTheFirstForward()
    {
        kadrela::testing::TempDir a;
        kadrela::testing::TempDir b;
        SingleInstance first(QString::fromStdString(a.path().string()));
        QVERIFY(!first.forwardToRunningCopy());
        QWidget window;
        window.showMinimized();
        first.setWindow(&window);
        QSignalSpy forward(&first, &SingleInstance::broughtForward);

        SingleInstance second(QString::fromStdString(a.path().string()));
        QVERIFY(second.forwardToRunningCopy());
        QTRY_COMPARE(forward.count(), 1);
        QVERIFY(!window.isMinimized());

        SingleInstance elsewhere(QString::fromStdString(b.path().string()));
        QVERIFY(!elsewhere.forwardToRunningCopy());
    }
};

QTEST_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
