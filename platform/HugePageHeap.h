// SPDX-License-Identifier: GPL-3.0-or-later
// The heap on transparent huge pages. On the virtual machines the program
// often runs on, the first touch of each 4 KiB page of memory costs tens
// of microseconds; at start-up and while a long document opens that was a
// large share of the time.
#pragma once

#include <QByteArray>

namespace markwell {

// Reserves a region at the top of the heap that the kernel backs with huge
// pages, and keeps every thread on this one heap so that the threads that
// open a document allocate there too. Call first in main, before any thread
// is started. Changes nothing where huge pages are off.
void useHugePageHeap();

// The environment entry ("GLIBC_TUNABLES=...") that has glibc do the same
// in a child process from its start; empty when the environment already
// sets glibc's tunables (the user's own are kept).
QByteArray hugePageHeapEnvironment();

} // namespace markwell
