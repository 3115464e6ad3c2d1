// SPDX-License-Identifier: GPL-3.0-or-later
// Turns SIGTERM and SIGINT into an orderly close of all windows, so a
// session logout or Ctrl+C ends the program like closing its window.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace markwell {

class TerminationHandler : public QObject {
    Q_OBJECT
public:
    explicit TerminationHandler(QObject* parent = nullptr);
    ~TerminationHandler() override;

signals:
    // SIGTERM or SIGINT arrived; the windows close right after this.
    void terminationRequested();

private:
    void onSignal();
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace markwell
