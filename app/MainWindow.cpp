// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/MainWindow.h"

#include "ui/ContentView.h"

namespace markwell {

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
    , m_contentView(new ContentView(this))
{
    setCentralWidget(m_contentView);
}

void MainWindow::paintEvent(QPaintEvent* event)
{
    QMainWindow::paintEvent(event);
    if (!m_painted) {
        m_painted = true;
        emit firstPainted();
    }
}

} // namespace markwell
