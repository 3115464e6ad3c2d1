// SPDX-License-Identifier: GPL-3.0-or-later
// Tiny hand-written PDFs with filled rectangles at known page-space spots,
// for the page view and renderer tests.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QRectF>

#include <optional>

namespace markwell::test {

// One filled rectangle in a page's content. The rect goes out as the x, y, width and height of a
// PDF `re` operator, so rect.y() is the edge nearest the page origin in PDF's upward y.
struct RawFill {
    QRectF rect; // page space
    QColor color;
};

struct RawPage {
    // 612 by 792 points is a US Letter page.
    QRectF mediaBox { 0, 0, 612, 792 };
    // Written as /CropBox only when set; otherwise the page has none.
    std::optional<QRectF> cropBox;
    // Zero leaves out /Rotate; any other value is written exactly as given.
    int rotate = 0;
    QList<RawFill> fills;
};

inline QByteArray pdfNumber(double v)
{
    // Three fixed decimals (0.5 becomes "0.500"), so no exponent form reaches the PDF.
    return QByteArray::number(v, 'f', 3);
}

inline QByteArray pdfBox(const QRectF& r)
{
    // QRectF's top is its smaller y, so QRectF(0, 0, 612, 792) becomes "[0.000 0.000 612.000
    // 792.000]", the lower-left and upper-right order PDF boxes use.
    return "[" + pdfNumber(r.left()) + " " + pdfNumber(r.top()) + " " + pdfNumber(r.right()) + " "
        + pdfNumber(r.bottom()) + "]";
}

// A complete PDF with a correct cross-reference table.
inline QByteArray rawPdf(const QList<RawPage>& pages)
{
    QList<QByteArray> objects; // object n is objects[n - 1]
    QByteArray kids;
    // Object 1 is the catalog and 2 the page tree; page i is object 3 + 2i and its content stream
    // 4 + 2i. The second page (i = 1) is object 5 with content 6.
    const int firstPage = 3;
    for (int i = 0; i < pages.size(); ++i)
        kids += QByteArray::number(firstPage + 2 * i) + " 0 R ";
    objects << "<< /Type /Catalog /Pages 2 0 R >>";
    objects << "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages.size()) + " >>";
    for (int i = 0; i < pages.size(); ++i) {
        const RawPage& p = pages[i];
        QByteArray dict = "<< /Type /Page /Parent 2 0 R /MediaBox " + pdfBox(p.mediaBox);
        if (p.cropBox)
            dict += " /CropBox " + pdfBox(*p.cropBox);
        if (p.rotate)
            dict += " /Rotate " + QByteArray::number(p.rotate);
        dict += " /Contents " + QByteArray::number(firstPage + 2 * i + 1) + " 0 R >>";
        QByteArray content;
        // redF() and the other channels lie in 0 to 1, as `rg` expects; `re f` fills the rectangle
        // with that colour.
        for (const RawFill& f : p.fills)
            content += pdfNumber(f.color.redF()) + " " + pdfNumber(f.color.greenF()) + " " + pdfNumber(f.color.blueF())
                + " rg " + pdfNumber(f.rect.x()) + " " + pdfNumber(f.rect.y()) + " " + pdfNumber(f.rect.width()) + " "
                + pdfNumber(f.rect.height()) + " re f\n";
        objects << dict;
        // /Length counts only the bytes between "stream\n" and "endstream", so a page without
        // fills has length 0.
        objects << "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "endstream";
    }
    QByteArray out = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (int n = 0; n < objects.size(); ++n) {
        // Each offset is taken before its object is appended, so it points at the "n 0 obj" line
        // the xref entry needs.
        offsets << out.size();
        out += QByteArray::number(n + 1) + " 0 obj\n" + objects[n] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    // The subsection starts at object 0, the free head entry, so it has one more entry than there
    // are objects. Every entry is exactly 20 bytes.
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype o : offsets)
        out += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    // startxref gives the byte offset of the "xref" keyword recorded above.
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

} // namespace markwell::test
