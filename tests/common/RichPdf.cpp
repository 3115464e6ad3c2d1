// SPDX-License-Identifier: GPL-3.0-or-later
// Built with qpdf's object API on top of the plain fixture pages.
#include "common/RichPdf.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QDir>
#include <QTest>

namespace markwell::test {

namespace {

QPDFObjectHandle parse(const std::string& text)
{
    return QPDFObjectHandle::parse(text);
}

std::string rect(const QRectF& r)
{
    return "[" + std::to_string(r.left()) + " " + std::to_string(r.top()) + " " + std::to_string(r.right()) + " "
        + std::to_string(r.bottom()) + "]";
}

// A form XObject of the rectangle's size whose content fills its whole bbox with the given RGB
// triple. The annotation's /Rect places it, so only width and height are used here.
QPDFObjectHandle formStream(QPDF& pdf, const QRectF& r, const std::string& colour)
{
    QPDFObjectHandle stream
        = pdf.newStream(colour + " rg 0 0 " + std::to_string(r.width()) + " " + std::to_string(r.height()) + " re f\n");
    stream.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    stream.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
    stream.getDict().replaceKey(
        "/BBox", parse("[0 0 " + std::to_string(r.width()) + " " + std::to_string(r.height()) + "]"));
    stream.getDict().replaceKey("/Resources", QPDFObjectHandle::newDictionary());
    return stream;
}

// A text-field widget that is its own field, with field and widget keys in one dictionary. It has
// the value "text", print flag 4 and a blue normal appearance. /P ties it to the page, whose
// /Annots must also list it.
QPDFObjectHandle widget(QPDF& pdf, const QPDFObjectHandle& page, const char* name, const QRectF& r)
{
    QPDFObjectHandle field = pdf.makeIndirectObject(parse("<< /Type /Annot /Subtype /Widget /FT /Tx /T ("
        + std::string(name) + ") /V (text) /F 4 /DA (/Helv 10 Tf 0 g) /Rect " + rect(r) + " >>"));
    field.replaceKey("/P", page);
    QPDFObjectHandle ap = QPDFObjectHandle::newDictionary();
    ap.replaceKey("/N", formStream(pdf, r, "0 0 1"));
    field.replaceKey("/AP", ap);
    return field;
}

std::string xmp(bool pdfA1)
{
    return "<?xpacket begin=\"\xef\xbb\xbf\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
           "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\""
           " xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">\n"
           "<xmp:ModifyDate>2020-01-02T03:04:05Z</xmp:ModifyDate>\n"
        + std::string(pdfA1 ? "<pdfaid:part>1</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>\n" : "")
        + "</rdf:Description></rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>";
}

// Needs at least two pages. Otherwise pages.at throws, and writeRichPdf turns the exception into a
// failed test.
void enrich(QPDF& pdf, const RichOptions& options)
{
    QPDFObjectHandle root = pdf.getRoot();
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
    QPDFObjectHandle first = pages.at(0).getObjectHandle(), second = pages.at(1).getObjectHandle();

    pdf.getTrailer().replaceKey("/Info",
        pdf.makeIndirectObject(parse("<< /Title (Rich fixture) /Author (Tests) /ModDate (D:20200102030405Z) >>")));
    QPDFObjectHandle metadata = pdf.newStream(xmp(options.pdfA1));
    metadata.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/Metadata"));
    metadata.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/XML"));
    root.replaceKey("/Metadata", metadata);
    root.replaceKey("/Lang", QPDFObjectHandle::newString("de-DE"));
    // Page 0 is labelled in lower-case roman and page 1 in decimals starting at 5, so the labels
    // read i and 5.
    root.replaceKey("/PageLabels", parse("<< /Nums [0 << /S /r >> 1 << /S /D /St 5 >>] >>"));

    // Outline: two entries, one per page.
    QPDFObjectHandle outlines = pdf.makeIndirectObject(parse("<< /Type /Outlines /Count 2 >>"));
    // The two entries form a linked list. Both name the outline root as /Parent and point to each
    // other through /Next and /Prev, and the root names them as /First and /Last to match /Count
    // 2.
    QPDFObjectHandle one = pdf.makeIndirectObject(parse("<< /Title (Eins) >>"));
    QPDFObjectHandle two = pdf.makeIndirectObject(parse("<< /Title (Zwei) >>"));
    one.replaceKey("/Parent", outlines);
    two.replaceKey("/Parent", outlines);
    one.replaceKey("/Next", two);
    two.replaceKey("/Prev", one);
    one.replaceKey("/Dest", QPDFObjectHandle::newArray({ first, QPDFObjectHandle::newName("/Fit") }));
    two.replaceKey("/Dest", QPDFObjectHandle::newArray({ second, QPDFObjectHandle::newName("/Fit") }));
    outlines.replaceKey("/First", one);
    outlines.replaceKey("/Last", two);
    root.replaceKey("/Outlines", outlines);

    // An embedded invoice, also associated with the document.
    QPDFObjectHandle invoice = pdf.newStream(std::string("<Invoice><ID>4711</ID></Invoice>"));
    invoice.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/EmbeddedFile"));
    // #2F is the PDF name escape for a slash, so the subtype reads text/xml.
    invoice.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/text#2Fxml"));
    QPDFObjectHandle attachedFile = pdf.makeIndirectObject(
        parse("<< /Type /Filespec /F (invoice.xml) /UF (invoice.xml) /AFRelationship /Data >>"));
    // The one file specification is used in three places: the EmbeddedFiles name tree, the
    // catalog's /AF array and the attachment annotation's /FS.
    QPDFObjectHandle ef = QPDFObjectHandle::newDictionary();
    ef.replaceKey("/F", invoice);
    attachedFile.replaceKey("/EF", ef);
    QPDFObjectHandle names = QPDFObjectHandle::newDictionary();
    names.replaceKey("/EmbeddedFiles",
        QPDFObjectHandle::newDictionary({ { "/Names",
            QPDFObjectHandle::newArray({ QPDFObjectHandle::newString("invoice.xml"), attachedFile }) } }));
    root.replaceKey("/Names", names);
    root.replaceKey("/AF", QPDFObjectHandle::newArray({ attachedFile }));

    // Annotations on page 1.
    QPDFObjectHandle annots = QPDFObjectHandle::newArray();
    // /Border [0 0 0] leaves this link without a visible border. Its destination is page 2, fitted
    // to the window.
    QPDFObjectHandle link = pdf.makeIndirectObject(
        parse("<< /Type /Annot /Subtype /Link /Border [0 0 0] /Rect " + rect(rich::internalLink) + " >>"));
    link.replaceKey("/Dest", QPDFObjectHandle::newArray({ second, QPDFObjectHandle::newName("/Fit") }));
    annots.appendItem(link);
    annots.appendItem(pdf.makeIndirectObject(parse("<< /Type /Annot /Subtype /Link /Border [0 0 2] /C [1 0 1] /Rect "
        + rect(rich::uriLink) + " /A << /S /URI /URI (https://example.org/) >> >>")));
    QPDFObjectHandle attachment = pdf.makeIndirectObject(
        parse("<< /Type /Annot /Subtype /FileAttachment /Name /Paperclip /Contents (Beleg) /Rect [500 50 520 70] >>"));
    attachment.replaceKey("/FS", attachedFile);
    annots.appendItem(attachment);
    QPDFObjectHandle note = pdf.makeIndirectObject(
        parse("<< /Type /Annot /Subtype /Text /Contents (Bitte pruefen) /Rect [550 50 570 70] >>"));
    // The note and its pop-up point at each other through /Popup and /Parent, and both go into the
    // page's /Annots.
    QPDFObjectHandle popup
        = pdf.makeIndirectObject(parse("<< /Type /Annot /Subtype /Popup /Open false /Rect [400 300 550 400] >>"));
    popup.replaceKey("/Parent", note);
    note.replaceKey("/Popup", popup);
    annots.appendItem(note);
    annots.appendItem(popup);
    // The same widget objects go into /Annots and into /AcroForm /Fields, so page and form refer
    // to one object per field.
    QPDFObjectHandle beside = widget(pdf, first, "beside", rich::fieldBeside);
    QPDFObjectHandle under = widget(pdf, first, "under", rich::fieldUnder);
    annots.appendItem(beside);
    annots.appendItem(under);
    first.replaceKey("/Annots", annots);
    root.replaceKey("/AcroForm", parse("<< /DA (/Helv 0 Tf 0 g) >>"));
    // getKey returns a handle to the dictionary just stored in the catalog, so adding /Fields
    // through it changes the catalog's /AcroForm.
    root.getKey("/AcroForm").replaceKey("/Fields", QPDFObjectHandle::newArray({ beside, under }));

    // Page 1 tagged: its text is marked content 0 of a paragraph.
    QPDFObjectHandle content = first.getKey("/Contents");
    // qpdf_dl_generalized decodes the common filters, so `text` is the plain content operators.
    // Writing them back with null /Filter and /DecodeParms stores the stream unfiltered. /Contents
    // is treated as a single stream.
    const auto data = content.getStreamData(qpdf_dl_generalized);
    const std::string text(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    // Wrapping the whole page content in one BDC … EMC pair makes all of it marked content 0.
    content.replaceStreamData(
        "/P << /MCID 0 >> BDC\n" + text + "EMC\n", QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
    // /StructParents 0 is this page's key in the parent tree. Entry 0 there is an array indexed by
    // MCID, whose element 0 is the paragraph, matching the paragraph's /K 0.
    first.replaceKey("/StructParents", QPDFObjectHandle::newInteger(0));
    QPDFObjectHandle structRoot = pdf.makeIndirectObject(parse("<< /Type /StructTreeRoot >>"));
    QPDFObjectHandle paragraph = pdf.makeIndirectObject(parse("<< /Type /StructElem /S /P /K 0 >>"));
    paragraph.replaceKey("/P", structRoot);
    paragraph.replaceKey("/Pg", first);
    structRoot.replaceKey("/K", QPDFObjectHandle::newArray({ paragraph }));
    structRoot.replaceKey("/ParentTree",
        QPDFObjectHandle::newDictionary({ { "/Nums",
            QPDFObjectHandle::newArray(
                { QPDFObjectHandle::newInteger(0), QPDFObjectHandle::newArray({ paragraph }) }) } }));
    root.replaceKey("/StructTreeRoot", structRoot);
    root.replaceKey("/MarkInfo", parse("<< /Marked true >>"));
}

} // namespace

QString writeRichPdf(const QString& dir, const RichOptions& options)
{
    // Builds the plain two-page base under its own name in `dir`, because enrich needs both pages.
    const QString plain
        = writeFixturePdf(dir, { FixturePage { .text = "Seite eins" }, FixturePage { .text = "Seite zwei" } },
            { .fileName = QStringLiteral("plain-for-rich.pdf") });
    if (plain.isEmpty())
        return {};
    const QString path = QDir(dir).filePath(options.file.fileName);
    try {
        QPDF pdf;
        pdf.processFile(plain.toLocal8Bit().constData());
        enrich(pdf, options);
        // qpdf keeps the name's pointer until the write.
        const QByteArray target = path.toLocal8Bit();
        QPDFWriter writer(pdf, target.constData());
        // A static /ID keeps the output identical byte for byte from run to run.
        writer.setStaticID(true);
        const QByteArray user = options.file.userPassword.toUtf8(), owner = options.file.ownerPassword.toUtf8();
        // Any password encrypts: RC4 revision 3 when rc4 is set, AES-256 revision 6 otherwise.
        // Both grant every permission except modifying other content, and allow full printing.
        // R6's last argument also encrypts the metadata stream.
        if (options.file.rc4 && (!user.isEmpty() || !owner.isEmpty()))
            writer.setR3EncryptionParametersInsecure(
                user.constData(), owner.constData(), true, true, true, true, true, false, qpdf_r3p_full);
        else if (!user.isEmpty() || !owner.isEmpty())
            writer.setR6EncryptionParameters(
                user.constData(), owner.constData(), true, true, true, true, true, false, qpdf_r3p_full, true);
        // Generating object streams makes qpdf write a cross-reference stream as well; disabling
        // them keeps a plain table.
        writer.setObjectStreamMode(options.file.xrefStream ? qpdf_o_generate : qpdf_o_disable);
        writer.write();
    } catch (const std::exception& e) {
        // qFail marks the running test failed. The caller gets an empty path and must return.
        QTest::qFail(e.what(), __FILE__, __LINE__);
        return {};
    }
    // The intermediate file is removed only after a successful write.
    QFile::remove(plain);
    return path;
}

} // namespace markwell::test
