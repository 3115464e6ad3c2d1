// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/MainWindow.h"

#include "ui/ContentView.h"

#include <QScreen>

namespace markwell {

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
    , m_contentView(new ContentView(this))
{
    setCentralWidget(m_contentView);
    // Roomy where the screen allows, never beyond what it has room for.
    const QSize roomy(1280, 860);
    const QSize room = screen() ? screen()->availableGeometry().size() * 0.92 : roomy;
    resize(roomy.boundedTo(room).expandedTo(minimumSizeHint()));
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
