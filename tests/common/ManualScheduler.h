// SPDX-License-Identifier: GPL-3.0-or-later
// Delayed jobs that run when the test says so instead of when a timer fires.
#pragma once

#include <QList>

#include <functional>
#include <utility>

namespace markwell::test {

class ManualScheduler {
public:
    // For a settings field that takes (delay in ms, job).
    auto scheduler()
    {
        return [this](int delayMs, std::function<void()> job) {
            delays.append(delayMs);
            m_jobs.append(std::move(job));
        };
    }

    qsizetype pendingCount() const { return m_jobs.size(); }

    // Runs the jobs scheduled so far, oldest first.
    void runPending()
    {
        const auto jobs = std::exchange(m_jobs, {});
        for (const auto& job : jobs)
            job();
    }

    QList<int> delays; // every delay asked for, in order

private:
    QList<std::function<void()>> m_jobs;
};

} // namespace markwell::test
