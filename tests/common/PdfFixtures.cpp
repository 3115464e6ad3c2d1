// SPDX-License-Identifier: GPL-3.0-or-later
// Builds the test PDFs from hand-written objects so each case holds exactly
// the structure it is about.
#include "common/PdfFixtures.h"
#include "platform/ImageCodec.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <exception>
#include <string>

namespace markwell::test {

namespace {

// makeFont throws when this file is absent, and writeFixturePdf turns that into a test failure.
const char* const fontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

// Twelve significant digits in 'g' form keep whole numbers free of a decimal point: 300 gives
// "300", 0.5 gives "0.5".
std::string num(double v)
{
    return QString::number(v, 'g', 12).toStdString();
}

// QRectF's top is its smaller y, so the array reads lower-left x, lower-left y, upper-right x,
// upper-right y. For example, QRectF(10, 20, 30, 40) gives "[10 20 40 60]".
std::string rectArray(const QRectF& r)
{
    return "[" + num(r.left()) + " " + num(r.top()) + " " + num(r.right()) + " " + num(r.bottom()) + "]";
}

// Parentheses and backslashes get a backslash, so "a(b)" becomes "(a\(b\))". toLatin1 turns
// characters outside Latin-1 into '?'.
std::string pdfString(const QString& text)
{
    std::string out = "(";
    for (const char c : text.toLatin1()) {
        if (c == '(' || c == ')' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + ")";
}

QPDFObjectHandle makeFont(QPDF& pdf)
{
    QFile file(QString::fromLatin1(fontPath));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("font missing");
    const QByteArray bytes = file.readAll();
    // /Length1 carries the unencoded size of the embedded TrueType data next to the stream.
    QPDFObjectHandle fontFile = pdf.newStream(bytes.toStdString());
    fontFile.getDict().replaceKey("/Length1", QPDFObjectHandle::newInteger(bytes.size()));
    std::string widths = "[";
    // Codes 32 to 126 give 95 entries, all the same width, matching /FirstChar and /LastChar
    // below.
    for (int c = 32; c <= 126; ++c)
        widths += " 602";
    widths += "]";
    QPDFObjectHandle descriptor = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /FontDescriptor /FontName /DejaVuSansMono /Flags 33 /FontBBox [-558 -375 718 1042]"
        " /ItalicAngle 0 /Ascent 760 /Descent -240 /CapHeight 729 /StemV 80 >>"));
    descriptor.replaceKey("/FontFile2", fontFile);
    QPDFObjectHandle font = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSansMono /FirstChar 32 /LastChar 126"
        " /Encoding /WinAnsiEncoding /Widths "
        + widths + " >>"));
    font.replaceKey("/FontDescriptor", descriptor);
    return font;
}

QPDFObjectHandle makeAnnotation(QPDF& pdf, const QRectF& r)
{
    const std::string w = num(r.width()), h = num(r.height());
    // The appearance fills red from the origin to the rectangle's size, and its /BBox below
    // matches it, so it covers the whole /Rect.
    QPDFObjectHandle appearance = pdf.newStream("1 0 0 rg 0 0 " + w + " " + h + " re f\n");
    appearance.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    appearance.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
    appearance.getDict().replaceKey("/BBox", QPDFObjectHandle::parse("[0 0 " + w + " " + h + "]"));
    QPDFObjectHandle annot = pdf.makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Square /F 4 /C [1 0 0] /Rect " + rectArray(r) + " >>"));
    QPDFObjectHandle ap = QPDFObjectHandle::newDictionary();
    ap.replaceKey("/N", appearance);
    annot.replaceKey("/AP", ap);
    return annot;
}

// Only values that differ from the default are written, so a plain fixture has no /CropBox,
// /Rotate or /UserUnit. The node is either the page or its own parent, depending on
// fixture.inherited.
void putBoxes(QPDFObjectHandle node, const FixturePage& fixture)
{
    node.replaceKey("/MediaBox", QPDFObjectHandle::parse(rectArray(fixture.mediaBox)));
    if (fixture.cropBox)
        node.replaceKey("/CropBox", QPDFObjectHandle::parse(rectArray(*fixture.cropBox)));
    if (fixture.rotate != 0)
        node.replaceKey("/Rotate", QPDFObjectHandle::newInteger(fixture.rotate));
    if (fixture.userUnit != 1)
        node.replaceKey("/UserUnit", QPDFObjectHandle::newReal(fixture.userUnit, 3));
}

void build(QPDF& pdf, const QList<FixturePage>& pages, const FixtureOptions& options)
{
    // emptyPDF leaves a catalog with a /Pages node; its /Kids and /Count are replaced after the
    // loop.
    pdf.emptyPDF();
    QPDFObjectHandle root = pdf.getRoot();
    QPDFObjectHandle pagesNode = root.getKey("/Pages");
    QPDFObjectHandle kids = QPDFObjectHandle::newArray();
    QPDFObjectHandle font;

    for (const FixturePage& fixture : pages) {
        QPDFObjectHandle page = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Page >>"));
        QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
        std::string content;
        if (!fixture.text.isEmpty()) {
            // The font is made on first need and shared by every page with text, so the file
            // embeds it at most once.
            if (!font.isInitialized())
                font = makeFont(pdf);
            QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
            fonts.replaceKey("/F1", font);
            resources.replaceKey("/Font", fonts);
            // Text starts 20 points inside the visible box's lower-left corner. A crop box at
            // 50,50 gives "70 70 Td".
            const QRectF visible = fixture.cropBox.value_or(fixture.mediaBox);
            content = "BT /F1 12 Tf " + num(visible.left() + 20) + " " + num(visible.top() + 20) + " Td "
                + pdfString(fixture.text) + " Tj ET\n";
        }
        page.replaceKey("/Resources", resources);
        // Every page gets its own content stream, which is empty when there is no text.
        page.replaceKey("/Contents", pdf.newStream(content));
        if (fixture.annotation)
            page.replaceKey("/Annots", QPDFObjectHandle::newArray({ makeAnnotation(pdf, *fixture.annotation) }));

        // An intermediate Pages node with /Count 1 holds the boxes, so the page itself has none
        // and a reader must inherit them.
        if (fixture.inherited) {
            QPDFObjectHandle parent = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Pages /Count 1 >>"));
            putBoxes(parent, fixture);
            parent.replaceKey("/Parent", pagesNode);
            parent.replaceKey("/Kids", QPDFObjectHandle::newArray({ page }));
            page.replaceKey("/Parent", parent);
            kids.appendItem(parent);
        } else {
            putBoxes(page, fixture);
            page.replaceKey("/Parent", pagesNode);
            kids.appendItem(page);
        }
    }
    pagesNode.replaceKey("/Kids", kids);
    // Each fixture adds exactly one page, either directly or through its own intermediate node.
    pagesNode.replaceKey("/Count", QPDFObjectHandle::newInteger(pages.size()));

    if (options.withInfoAndOutline) {
        QPDFObjectHandle info = pdf.makeIndirectObject(
            QPDFObjectHandle::parse("<< /Title (Fixture) /Author (Tests) /Producer (qpdf) >>"));
        pdf.getTrailer().replaceKey("/Info", info);
        // The outline's /Dest names the first page, so it is built only when a page exists. This
        // runs after /Kids is set so that getAllPages finds it.
        if (!pages.isEmpty()) {
            QPDFObjectHandle outlines = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Outlines >>"));
            QPDFObjectHandle item = pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Title (First) >>"));
            item.replaceKey("/Parent", outlines);
            item.replaceKey(
                "/Dest", QPDFObjectHandle::newArray({ pdf.getAllPages().front(), QPDFObjectHandle::newName("/Fit") }));
            outlines.replaceKey("/First", item);
            outlines.replaceKey("/Last", item);
            outlines.replaceKey("/Count", QPDFObjectHandle::newInteger(1));
            root.replaceKey("/Outlines", outlines);
        }
    }
}

} // namespace

QString writeFixturePdf(const QString& dir, const QList<FixturePage>& pages, const FixtureOptions& options)
{
    const QString path = QDir(dir).filePath(options.fileName);
    try {
        QPDF pdf;
        build(pdf, pages, options);
        // qpdf keeps the name's pointer until the write.
        const QByteArray target = path.toLocal8Bit();
        QPDFWriter writer(pdf, target.constData());
        // A static ID makes the same input produce the same bytes on every run.
        writer.setStaticID(true);
        const QByteArray user = options.userPassword.toUtf8(), owner = options.ownerPassword.toUtf8();
        // RC4 is used only when rc4 is set and a password is given. Any password without rc4
        // selects R6, and no password writes an unencrypted file.
        if (options.rc4 && (!user.isEmpty() || !owner.isEmpty()))
            writer.setR3EncryptionParametersInsecure(
                user.constData(), owner.constData(), true, true, true, true, true, false, qpdf_r3p_full);
        else if (!user.isEmpty() || !owner.isEmpty())
            writer.setR6EncryptionParameters(
                user.constData(), owner.constData(), true, true, true, true, true, false, qpdf_r3p_full, true);
        if (options.xrefStream)
            writer.setObjectStreamMode(qpdf_o_generate);
        writer.write();
    } catch (const std::exception& e) {
        // qFail records the failure; the caller still gets an empty path and must not use it.
        QTest::qFail(e.what(), __FILE__, __LINE__);
        return {};
    }
    return path;
}

QString writeNotAPdf(const QString& dir, const QString& fileName)
{
    const QString path = QDir(dir).filePath(fileName);
    QFile file(path);
    // An empty path means the file could not be opened or written.
    if (!file.open(QIODevice::WriteOnly) || file.write("This is a shopping list, not a document.\n") < 0)
        return {};
    return path;
}

QByteArray makePng(int width, int height, bool transparent, unsigned rgb)
{
    QImage image(width, height, QImage::Format_ARGB32);
    // fromRgb ignores any alpha in rgb, so the fill is opaque.
    image.fill(QColor::fromRgb(rgb));
    if (transparent) {
        QPainter painter(&image);
        // Source mode replaces pixels. Painting transparent over the image with the default mode
        // would leave it unchanged. With width 5, the two leftmost columns become transparent.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(0, 0, width / 2, height, Qt::transparent);
    }
    return encodePng(image).value();
}

std::shared_ptr<PdfDocument> openPdf(const QString& path)
{
    auto opened = PdfDocument::open(path);
    // Any open error is dropped and the caller gets nullptr.
    return opened ? std::move(opened).value() : nullptr;
}

std::shared_ptr<PdfDocument> openPdfData(const QByteArray& bytes, const QString& path)
{
    auto opened = PdfDocument::openData(bytes, path);
    return opened ? std::move(opened).value() : nullptr;
}

} // namespace markwell::test
