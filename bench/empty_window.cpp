// SPDX-License-Identifier: GPL-3.0-or-later
// The floor for start-up timing: a Qt Widgets program that shows an empty
// main window and ends after its first paint, exactly as Markwell does when
// MARKWELL_QUIT_WHEN_SHOWN is set.
#include <QApplication>
#include <QMainWindow>

namespace {

class Window : public QMainWindow {
protected:
    void paintEvent(QPaintEvent* event) override
    {
        QMainWindow::paintEvent(event);
        if (!m_painted) {
            m_painted = true;
            QMetaObject::invokeMethod(qApp, &QApplication::quit, Qt::QueuedConnection);
        }
    }

private:
    bool m_painted = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Window window;
    window.resize(1220, 800);
    window.show();
    return app.exec();
}
