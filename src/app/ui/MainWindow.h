#pragma once

#include <QMainWindow>

namespace kadrela::app {

// The program's main window: a column of large buttons with drop-down menus.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
};

} // namespace kadrela::app
