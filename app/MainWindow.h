// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: its content is the workspace's view.
#pragma once

#include <QMainWindow>

namespace markwell {

class ContentView;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ContentView& contentView() const { return *m_contentView; }
    // What F1 puts on the status line: the program, its version, its licence.
    static QString aboutText();

signals:
    // Sent once, after the window's first paint.
    void firstPainted();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    ContentView* m_contentView;
    bool m_painted = false;
};

} // namespace markwell
