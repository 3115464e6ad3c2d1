// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/MainWindow.h"

#include "model/Workspace.h"
#include "ui/ContentView.h"

#include <QAction>
#include <QEvent>
#include <QKeySequence>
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

    // F1 names the program and its version on the status line, like every
    // other answer the window gives.
    auto* about = new QAction(QStringLiteral("Über Markwell"), this);
    about->setShortcut(QKeySequence::HelpContents);
    about->setShortcutContext(Qt::WindowShortcut);
    connect(about, &QAction::triggered, this, [this] { m_contentView->workspace().setStatusText(aboutText()); });
    addAction(about);
}

QString MainWindow::aboutText()
{
    return QStringLiteral("Markwell %1 – PNG-Stempel auf PDF-Seiten; freie Software unter der GPL, "
                          "Version 3 oder neuer. Handbuch: man markwell")
        .arg(QStringLiteral(MARKWELL_VERSION));
}

void MainWindow::paintEvent(QPaintEvent* event)
{
    QMainWindow::paintEvent(event);
    if (!m_painted) {
        m_painted = true;
        emit firstPainted();
    }
}

void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // Back from elsewhere: another program may have taken numbers, or the
    // machine slept past minutes the timer did not see.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        m_contentView->workspace().refreshTextStampPictures();
}

} // namespace markwell
