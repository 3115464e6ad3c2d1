// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/TerminationHandler.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace markwell {

namespace {

// Both ends of one socket pair: the signal handler writes into index 0 and the notifier watches
// index 1; -1 marks a pair not made or already closed.
int signalPipe[2] = { -1, -1 };

// Only async-signal-safe work here: one byte into the pipe.
void handleSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[0], &byte, 1);
}

} // namespace

TerminationHandler::TerminationHandler(QObject* parent)
    : QObject(parent)
{
    // When the pair cannot be made, no handler is installed and both signals keep the action they
    // had before.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return;
    m_notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationHandler::onSignal);
    struct sigaction action = {};
    action.sa_handler = handleSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls cut short by the signal resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

TerminationHandler::~TerminationHandler()
{
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
    // The handlers go back to the default first, so no later signal writes into a closed
    // descriptor.
    if (signalPipe[0] >= 0) {
        ::close(signalPipe[0]);
        ::close(signalPipe[1]);
        signalPipe[0] = signalPipe[1] = -1;
    }
}

void TerminationHandler::onSignal()
{
    char byte;
    // Takes the one byte out, so the notifier stops reporting the same signal.
    [[maybe_unused]] const auto got = ::read(signalPipe[1], &byte, 1);
    // Emitted before the windows close, so a receiver can get ready for the close.
    emit terminationRequested();
    QApplication::closeAllWindows();
    QApplication::quit();
}

} // namespace markwell
