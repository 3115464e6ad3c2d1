// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ContentView.h"

#include "platform/widgets/QtFileDialogs.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace markwell {

ContentView::ContentView(QWidget* parent)
    : QWidget(parent)
    , m_ownDialogs(std::make_unique<QtFileDialogs>(this))
    , m_workspace(std::make_unique<Workspace>(m_ownDialogs.get()))
{
    build();
}

ContentView::ContentView(FileDialogs* dialogs, WorkspaceSettings settings, QWidget* parent)
    : QWidget(parent)
    , m_workspace(std::make_unique<Workspace>(dialogs, settings))
{
    build();
}

ContentView::~ContentView() = default;

void ContentView::build()
{
    setMinimumSize(1220, 800);
    auto* toolbar = new QHBoxLayout;
    toolbar->setSpacing(10);
    toolbar->setContentsMargins(12, 12, 12, 12);
    const auto addButton = [&](const QString& text, auto action) {
        auto* button = new QPushButton(text, this);
        connect(button, &QPushButton::clicked, m_workspace.get(), action);
        toolbar->addWidget(button);
        return button;
    };
    m_openButton = addButton(QStringLiteral("PDF öffnen"), &Workspace::openPDF);
    m_openButton->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    m_importButton = addButton(QStringLiteral("Stempel importieren"), &Workspace::importStampToLibrary);
    m_importButton->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    m_insertButton = addButton(QStringLiteral("Stempel auf aktueller Seite"),
        [this] { m_workspace->addStampToCurrentPage(m_workspace->stampLibrary().selectedPreset()); });
    m_deleteButton = addButton(QStringLiteral("Ausgewählten löschen"), &Workspace::deleteSelectedStamp);
    m_saveButton = addButton(QStringLiteral("Als neue PDF speichern"), &Workspace::beginExportFlow);
    toolbar->addStretch(1);
    m_statusLabel = new QLabel(this);
    toolbar->addWidget(m_statusLabel);

    m_documentLabel = new QLabel(this);
    m_documentLabel->setAlignment(Qt::AlignCenter);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(toolbar);
    column->addWidget(m_documentLabel, 1);

    connect(m_workspace.get(), &Workspace::changed, this, &ContentView::refresh);
    refresh();
}

void ContentView::refresh()
{
    const Workspace& ws = *m_workspace;
    const bool hasDocument = ws.pdfDocument() != nullptr;
    m_insertButton->setEnabled(hasDocument && ws.stampLibrary().selectedPreset().has_value());
    m_deleteButton->setEnabled(ws.selectedStampID().has_value());
    m_saveButton->setEnabled(hasDocument);
    m_statusLabel->setText(ws.statusText());
    m_documentLabel->setText(hasDocument
            ? QStringLiteral("Seite %1 · Stempel gesamt: %2").arg(ws.pageDisplayText()).arg(ws.totalStampCount())
            : QStringLiteral("Keine PDF geladen"));
}

} // namespace markwell
