// SPDX-License-Identifier: GPL-3.0-or-later
// File dialogs that answer from a script instead of showing a window.
#pragma once

#include "platform/FileDialogs.h"

#include <QList>
#include <QString>

#include <optional>

namespace markwell::test {

class ScriptedDialogs final : public FileDialogs {
public:
    struct Request {
        QString title;
        QString nameFilter;
        QString proposedName;  // empty for open dialogs
    };

    // Answers are taken in order; an empty answer means the user cancelled.
    QList<std::optional<QString>> answers;
    QList<Request> requests;

    std::optional<QString> chooseFileToOpen(const QString& title, const QString& nameFilter) override
    {
        requests.append({ title, nameFilter, {} });
        return next();
    }
    std::optional<QString> chooseFileToSave(const QString& title, const QString& nameFilter,
                                            const QString& proposedName) override
    {
        requests.append({ title, nameFilter, proposedName });
        return next();
    }

private:
    std::optional<QString> next() { return answers.isEmpty() ? std::nullopt : answers.takeFirst(); }
};

} // namespace markwell::test
