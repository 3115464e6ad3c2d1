// SPDX-License-Identifier: GPL-3.0-or-later
// Small PDF files for tests, built with qpdf in a folder the test owns.
#pragma once

#include "platform/PdfDocument.h"

#include <QList>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>

namespace markwell::test {

struct FixturePage {
    QRectF mediaBox { 0, 0, 612, 792 }; // page space, may start anywhere
    std::optional<QRectF> cropBox {}; // written only when set
    int rotate = 0; // written as /Rotate when not 0
    // Drawn near the crop box's lower-left corner in an embedded TrueType
    // font (one font object shared by every page of the file).
    QString text {};
    // Box, crop box and rotation sit on a parent Pages node instead of the
    // page, so a reader must resolve them by inheritance.
    bool inherited = false;
    // A square annotation there, with an appearance stream that fills it red.
    std::optional<QRectF> annotation {};
    double userUnit = 1; // written as /UserUnit when not 1 (the boxes stay in units)
};

struct FixtureOptions {
    QString fileName = QStringLiteral("fixture.pdf");
    // Encrypts the file (AES-256, or RC4 with `rc4`) when either is set. An
    // owner password alone still opens without asking.
    QString userPassword {};
    QString ownerPassword {};
    bool rc4 = false;
    // A cross-reference stream (and object streams) instead of a table.
    bool xrefStream = false;
    // Adds an /Info dictionary and a one-entry outline, which exports drop.
    bool withInfoAndOutline = false;
};

// Writes the PDF into `dir` and returns its path; fails the current test
// (QFAIL-style, empty path) when qpdf cannot write it.
QString writeFixturePdf(const QString& dir, const QList<FixturePage>& pages, const FixtureOptions& options = {});

// A file that is plainly not a PDF.
QString writeNotAPdf(const QString& dir, const QString& fileName = QStringLiteral("not-a-pdf.pdf"));

// The opened document, or null when it does not open, for tests that only
// need to know that.
std::shared_ptr<PdfDocument> openPdf(const QString& path);
std::shared_ptr<PdfDocument> openPdfData(const QByteArray& bytes, const QString& path = {});

// A PNG of the given size: opaque solid colour, or a left half fully
// transparent when `transparent` is set.
QByteArray makePng(int width, int height, bool transparent = false, unsigned rgb = 0x2060c0);

} // namespace markwell::test
