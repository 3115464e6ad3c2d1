// SPDX-License-Identifier: GPL-3.0-or-later
// File dialogs and the unsaved-work question, answered from a script instead
// of showing a window.
#pragma once

#include "platform/FileDialogs.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace markwell::test {

class ScriptedDialogs final : public FileDialogs {
public:
    struct Request {
        QString title;
        QString nameFilter;
        QString proposedName; // empty for open dialogs
        QString folder; // where a save dialog opens; empty for open dialogs
    };

    // Answers are taken in order; an empty answer means the user cancelled.
    QList<std::optional<QString>> answers;
    QList<Request> requests;

    std::optional<QString> chooseFileToOpen(const QString& title, const QString& nameFilter) override
    {
        requests.append({ title, nameFilter, {}, {} });
        return next();
    }
    std::optional<QString> chooseFileToSave(
        const QString& title, const QString& nameFilter, const QString& proposedName, const QString& folder) override
    {
        requests.append({ title, nameFilter, proposedName, folder });
        return next();
    }

    // Answers to the unsaved-work question, in order; Cancel when none is
    // left. Each question's document name is kept.
    QList<UnsavedWorkAnswer> unsavedAnswers;
    QStringList unsavedQuestions;

    UnsavedWorkAnswer askToSaveChanges(const QString& documentName) override
    {
        unsavedQuestions.append(documentName);
        return unsavedAnswers.isEmpty() ? UnsavedWorkAnswer::Cancel : unsavedAnswers.takeFirst();
    }

    // Passwords typed, in order; cancelled when none is left. Each prompt
    // is kept as "name" or "name (falsch)" after a wrong one.
    QList<QString> passwordAnswers;
    QStringList passwordPrompts;

    std::optional<QString> askPassword(const QString& documentName, bool wrongBefore) override
    {
        passwordPrompts.append(wrongBefore ? documentName + QStringLiteral(" (falsch)") : documentName);
        if (passwordAnswers.isEmpty())
            return std::nullopt;
        return passwordAnswers.takeFirst();
    }

private:
    std::optional<QString> next() { return answers.isEmpty() ? std::nullopt : answers.takeFirst(); }
};

} // namespace markwell::test
