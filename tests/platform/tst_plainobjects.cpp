// SPDX-License-Identifier: GPL-3.0-or-later
// Objects read the quick way are the objects qpdf reads; whatever the
// quick reader is not sure of, it leaves to qpdf.
#include "common/TestEnvironment.h"
#include "platform/PlainObjects.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <QCoreApplication>
#include <QTest>

#include <memory>

using namespace markwell;

namespace {

// A file whose objects 1 and 2 are a catalog and an empty page tree, and
// from 3 on the bodies given, each "N 0 obj" at the offset its
// cross-reference entry gives.
QByteArray fileWith(const QByteArrayList& bodies)
{
    // Objects 1 and 2 come first so that the given bodies start at object 3, and the catalog's
    // /Pages 2 0 R finds the empty tree; fileWith({ body, "<< /K 1 >>" }) thus yields four
    // objects.
    QByteArrayList all { "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>" };
    all += bodies;
    QByteArray file = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < all.size(); ++i) {
        // The offset is taken before the header is appended, so it points at the digit that opens
        // "N 0 obj", which is where a cross-reference entry must point; "%PDF-1.4\n" is 9 bytes,
        // so object 1 sits at offset 9.
        offsets.append(file.size());
        file += QByteArray::number(i + 1) + " 0 obj\n" + all[i] + "\nendobj\n";
    }
    const qsizetype xref = file.size();
    // The subsection starts at object 0, so its count is all.size() + 1, and entry 0 is the
    // free-list head with generation 65535; ending each entry in "\r\n" keeps it at the 20 bytes
    // the table format requires.
    file += "xref\n0 " + QByteArray::number(all.size() + 1) + "\n0000000000 65535 f\r\n";
    for (const qsizetype offset : offsets)
        file += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n\r\n";
    // /Size matches the subsection count, and startxref gives the offset of the "xref" keyword
    // recorded above.
    file += "trailer\n<< /Size " + QByteArray::number(all.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
    return file;
}

// Warnings are suppressed because many rows are malformed on purpose, for instance with wrong
// lengths or references to missing objects.
std::unique_ptr<QPDF> parsed(const QByteArray& bytes)
{
    auto pdf = std::make_unique<QPDF>();
    pdf->setSuppressWarnings(true);
    pdf->processMemoryFile("test", bytes.constData(), size_t(bytes.size()));
    return pdf;
}

} // namespace

class TestPlainObjects : public QObject {
    Q_OBJECT
private slots:
    // Each body as object 3 (object 4 is a small dictionary to refer to):
    // read the quick way, it must equal qpdf's reading, or be left to qpdf
    // where that is expected.
    void readsAsQpdfReads_data()
    {
        // "plain" is whether the quick reader must return an object rather than leave it to qpdf.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("plain");
        QTest::newRow("page") << QByteArray("<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 595.000000 842.000000 ] "
                                            "/Contents 4 0 R /Resources 4 0 R /Annots 4 0 R >>")
                              << true;
        QTest::newRow("no spaces") << QByteArray("<</Type/Page/MediaBox[0 0 612 792]/Rotate 90/Parent 2 0 R>>") << true;
        QTest::newRow("resources") << QByteArray("<< /ColorSpace << /CSp /DeviceRGB /PCSp 4 0 R >> /ExtGState << "
                                                 "/GSa 4 0 R >> /Font << /F7 4 0 R >> /Pattern << >> /XObject << >> >>")
                                   << true;
        QTest::newRow("array of references") << QByteArray("[4 0 R 4 0 R\n4 0 R]") << true;
        QTest::newRow("empty array") << QByteArray("[]") << true;
        QTest::newRow("numbers") << QByteArray("[ 007 +5 -0 -.5 5. +.25 -12.50 123456789012345 ]") << true;
        QTest::newRow("booleans") << QByteArray("[true false]") << true;
        QTest::newRow("nested") << QByteArray("<< /A [ [ << /B [ 1 [ 2 ] ] >> ] ] >>") << true;
        QTest::newRow("integer") << QByteArray("1825") << true;
        // The literal keeps its embedded NUL, which a QByteArray built from a plain char pointer
        // would stop at; the NUL separates 2 and 3 as white space does.
        QTest::newRow("white space of every kind") << QByteArrayLiteral("<<\t/A\f1\r/B\n[2\0003]>>") << true;
        // Without a trailing R, "4 0" pairs are only integers.
        QTest::newRow("integers that are no reference") << QByteArray("[ 4 0 4 0 ]") << true;
        // The file has only objects 1 to 4, so 99 cannot be resolved by the quick reader.
        QTest::newRow("reference to a missing object") << QByteArray("<< /A 99 0 R >>") << false;
        // The cross-reference gives object 4 generation 0, so a generation-1 reference does not
        // match.
        QTest::newRow("reference of another generation") << QByteArray("<< /A 4 1 R >>") << false;
        QTest::newRow("reference to object 0") << QByteArray("[ 0 0 R ]") << false;
        QTest::newRow("string") << QByteArray("<< /T (text) >>") << false;
        QTest::newRow("hex string") << QByteArray("<< /T <41> >>") << false;
        QTest::newRow("null") << QByteArray("<< /A null >>") << false;
        QTest::newRow("escaped name") << QByteArray("<< /A#20B 1 >>") << false;
        QTest::newRow("key given twice") << QByteArray("<< /A 1 /A 2 >>") << false;
        QTest::newRow("comment") << QByteArray("<< /A 1 % note\n>>") << false;
        // Twenty digits exceed a signed 64-bit integer, whose largest value has nineteen; the
        // "numbers" row stays within range with fifteen.
        QTest::newRow("too long a number") << QByteArray("[ 12345678901234567890 ]") << false;
        QTest::newRow("two points") << QByteArray("[ 1.2.3 ]") << false;
        QTest::newRow("key that is no name") << QByteArray("<< 1 2 >>") << false;
        QTest::newRow("unclosed dictionary") << QByteArray("<< /A 1") << false;
        QTest::newRow("stream") << QByteArray("<< /Length 3 >>\nstream\nabc\nendstream") << false;
        // The stray 5 sits between the dictionary and endobj.
        QTest::newRow("no endobj") << QByteArray("<< /A 1 >> 5") << false;
    }
    void readsAsQpdfReads()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, plain);
        // The body is object 3 and "<< /K 1 >>" is object 4, the target of every "4 0 R" in the
        // rows.
        const QByteArray file = fileWith({ body, "<< /K 1 >>" });
        const std::unique_ptr<QPDF> reference = parsed(file);
        // Indexed by object number: slot 0 is the free entry, and objects 1 to 4 have generation
        // 0, as the cross-reference lists them.
        const std::vector<int> generations { -1, 0, 0, 0, 0 };
        // The leading newline anchors the match to the start of a line, and + 1 steps past it onto
        // the "3".
        const qint64 offset = file.indexOf("\n3 0 obj") + 1;
        const std::optional<QPDFObjectHandle> read = PlainObjects::read(
            *reference, std::string_view(file.constData(), size_t(file.size())), offset, QPDFObjGen(3, 0), generations);
        QCOMPARE(read.has_value(), plain);
        if (read) {
            QPDFObjectHandle quick = *read;
            // Comparing unparseResolved text checks values and structure together, with references
            // shown as "N G R" on both sides.
            QCOMPARE(QString::fromStdString(quick.unparseResolved()),
                QString::fromStdString(reference->getObject(3, 0).unparseResolved()));
        }

        // A dictionary's entries as text, put together again, read as qpdf
        // reads the object.
        const std::unique_ptr<QPDF> pdf = parsed(file);
        const PlainObjects objects(*pdf, file);
        const auto entries = objects.entries(QPDFObjGen(3, 0));
        // Only dictionaries the quick reader accepts yield entries; arrays, integers and rejected
        // bodies yield none.
        QCOMPARE(entries.has_value(), plain && body.startsWith("<<"));
        if (entries) {
            // Rejoining each key and value with spaces must parse back to the same dictionary, so
            // every Entry has to hold a whole key and a whole value as text.
            std::string joined = "<<";
            for (const PlainObjects::Entry& entry : *entries)
                joined += " " + std::string(entry.key) + " " + std::string(entry.value);
            joined += " >>";
            // entries also reads dictionary text given directly, not just an object by number.
            QCOMPARE(objects.entries(joined).has_value(), true);
            QCOMPARE(QString::fromStdString(QPDFObjectHandle::parse(pdf.get(), joined).unparseResolved()),
                QString::fromStdString(reference->getObject(3, 0).unparseResolved()));
        }
    }

    // Each body as object 3 (object 4 is a length): a stream read here has
    // qpdf's dictionary and data; one qpdf would warn about is left to it.
    void readsStreamsAsQpdfReads_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("plain");
        QTest::newRow("length given") << QByteArray("<< /Length 3 >>\nstream\nq Q\nendstream") << true;
        QTest::newRow("CR LF") << QByteArray("<< /Length 3 >>\nstream\r\nq Q\r\nendstream") << true;
        // The data "q Q" runs straight into the keyword, with no line end between.
        QTest::newRow("no line end before endstream") << QByteArray("<< /Length 3 >>\nstream\nq Qendstream") << true;
        // Object 4 is the integer 3 in this test, so the reference resolves to the right length.
        QTest::newRow("length in an object") << QByteArray("<< /Length 4 0 R >>\nstream\nq Q\nendstream") << true;
        QTest::newRow("filtered") << QByteArray("<</Filter/FlateDecode/Length 3>>stream\nabc\nendstream") << true;
        QTest::newRow("length too short") << QByteArray("<< /Length 2 >>\nstream\nq Q\nendstream") << false;
        QTest::newRow("length too long") << QByteArray("<< /Length 9 >>\nstream\nq Q\nendstream") << false;
        QTest::newRow("length past the file") << QByteArray("<< /Length 999999 >>\nstream\nq Q\nendstream") << false;
        // A lone CR after the stream keyword, with /Length 4, is left to qpdf.
        QTest::newRow("CR alone") << QByteArray("<< /Length 4 >>\nstream\rq Q\nendstream") << false;
        QTest::newRow("no length") << QByteArray("<< >>\nstream\nq Q\nendstream") << false;
        // 3.0 is a real, not an integer, so it is not accepted as a length.
        QTest::newRow("length no integer") << QByteArray("<< /Length 3.0 >>\nstream\nq Q\nendstream") << false;
        QTest::newRow("no stream") << QByteArray("<< /Length 3 >>") << false;
        QTest::newRow("filter in an array")
            << QByteArray("<</Filter [ /FlateDecode ] /Length 3>>stream\nabc\nendstream") << true;
        QTest::newRow("filter with parameters")
            << QByteArray("<</Filter/FlateDecode/DecodeParms<</Predictor 12>>/Length 3>>stream\nabc\nendstream")
            << true;
        QTest::newRow("two filters") << QByteArray(
            "<</Filter[/ASCIIHexDecode/FlateDecode]/Length 3>>stream\nabc\nendstream")
                                     << true;
        QTest::newRow("data in another file")
            << QByteArray("<</Filter/FlateDecode/F/other.bin/Length 3>>stream\nabc\nendstream") << true;
        QTest::newRow("filtered, length in an object")
            << QByteArray("<< /Length 4 0 R /Filter /FlateDecode >>\nstream\nq Q\nendstream") << true;
        QTest::newRow("filtered, length too short")
            << QByteArray("<< /Length 2 /Filter /FlateDecode >>\nstream\nq Q\nendstream") << false;
    }
    void readsStreamsAsQpdfReads()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, plain);
        // Object 4 is the integer 3, the length "4 0 R" refers to.
        const QByteArray file = fileWith({ body, "3" });
        const std::unique_ptr<QPDF> reference = parsed(file);
        const std::unique_ptr<QPDF> pdf = parsed(file);
        PlainObjects objects(*pdf, file);
        const std::optional<PlainObjects::RawStream> read = objects.stream(QPDFObjGen(3, 0));
        QCOMPARE(read.has_value(), plain);
        if (read) {
            QPDFObjectHandle stream = reference->getObject(3, 0);
            QPDFObjectHandle dict = read->dict;
            QCOMPARE(QString::fromStdString(dict.unparse()), QString::fromStdString(stream.getDict().unparse()));
            // Raw data is undecoded, so the filtered rows compare the bytes "abc" as stored,
            // without inflating them.
            const auto raw = stream.getRawStreamData();
            QCOMPARE(QByteArray(read->data.data(), qsizetype(read->data.size())),
                QByteArray(reinterpret_cast<const char*>(raw->getBuffer()), qsizetype(raw->getSize())));
        }

        // Compressed data found without building objects: only for the one
        // filter inflated directly, and then qpdf's raw data.
        const std::optional<std::string_view> flate = objects.flateData(QPDFObjGen(3, 0));
        QPDFObjectHandle object = reference->getObject(3, 0);
        // A non-stream object gets an empty dictionary here, so getKey returns null and plainFlate
        // comes out false.
        QPDFObjectHandle dict = object.isStream() ? object.getDict() : QPDFObjectHandle::newDictionary();
        QPDFObjectHandle filter = dict.getKey("/Filter");
        // A one-element filter array counts as its single filter, as in "filter in an array"; "two
        // filters" stays an array, so no flate data is expected.
        if (filter.isArray() && filter.getArrayNItems() == 1)
            filter = filter.getArrayItem(0);
        // For example, "filter with parameters" is plain but has /DecodeParms, and "data in
        // another file" has /F, so both must give no flate data.
        const bool plainFlate
            = plain && filter.isNameAndEquals("/FlateDecode") && !dict.hasKey("/DecodeParms") && !dict.hasKey("/F");
        QCOMPARE(flate.has_value(), plainFlate);
        // When present, the flate data must be the same bytes stream() returned as raw data.
        if (flate)
            QCOMPARE(QByteArray(flate->data(), qsizetype(flate->size())),
                QByteArray(read->data.data(), qsizetype(read->data.size())));
    }

    // The wrong header or an offset that misses the object: left to qpdf.
    void readsOnlyTheObjectAsked()
    {
        // Three objects here, which is why generations has four slots.
        const QByteArray file = fileWith({ "<< /A 1 >>" });
        const std::unique_ptr<QPDF> pdf = parsed(file);
        const std::string_view bytes(file.constData(), size_t(file.size()));
        const std::vector<int> generations { -1, 0, 0, 0 };
        const qint64 offset = file.indexOf("\n3 0 obj") + 1;
        QVERIFY(PlainObjects::read(*pdf, bytes, offset, QPDFObjGen(3, 0), generations));
        // The header at this offset says object 3, not 2.
        QVERIFY(!PlainObjects::read(*pdf, bytes, offset, QPDFObjGen(2, 0), generations));
        // The header's generation is 0, not 1.
        QVERIFY(!PlainObjects::read(*pdf, bytes, offset, QPDFObjGen(3, 1), generations));
        // offset + 3 lands on the space before "obj", in the middle of the header.
        QVERIFY(!PlainObjects::read(*pdf, bytes, offset + 3, QPDFObjGen(3, 0), generations));
        // Offset 0 is the "%PDF" line, not an object.
        QVERIFY(!PlainObjects::read(*pdf, bytes, 0, QPDFObjGen(3, 0), generations));
        // An offset at the file's end leaves nothing to read.
        QVERIFY(!PlainObjects::read(*pdf, bytes, qint64(file.size()), QPDFObjGen(3, 0), generations));
    }

    // Preloaded into a parse, every object reads as in a parse without:
    // the plain ones as read here, the rest by qpdf, a stream's length
    // read ahead of the stream.
    void preloadedObjectsAreQpdfs()
    {
        // Objects 3 to 7 are: a page; a dictionary holding a string, which the quick reader
        // rejects; a stream whose length is object 6; the integer 3; and an array with a real.
        const QByteArray file = fileWith(
            { "<< /Type /Page /MediaBox [0 0 10 10] /Contents 5 0 R /Parent 2 0 R >>", "<< /T (text) /N 3 0 R >>",
                "<< /Length 6 0 R >>\nstream\nq Q\nendstream", "3", "[ 3 0 R 4 0 R 5 0 R -1.50 ]" });
        const std::unique_ptr<QPDF> reference = parsed(file);
        const std::unique_ptr<QPDF> pdf = parsed(file);
        PlainObjects plain(*pdf, file);
        // Everything is preloaded before the first getObject on pdf, so each later read sees what
        // preload stored.
        for (int number = 1; number <= 7; ++number)
            plain.preload(QPDFObjGen(number, 0));
        // The reference parse was never preloaded, so it gives qpdf's own reading to compare
        // against.
        for (int number = 1; number <= 7; ++number) {
            QPDFObjectHandle quick = pdf->getObject(number, 0);
            QPDFObjectHandle slow = reference->getObject(number, 0);
            QCOMPARE(QString::fromStdString(quick.unparseResolved()), QString::fromStdString(slow.unparseResolved()));
        }
        QPDFObjectHandle stream = pdf->getObject(5, 0);
        // Object 5 has no filter, so its decoded data is the three bytes "q Q", sized by the
        // length in object 6.
        QCOMPARE(stream.getStreamData()->getSize(), size_t(3));
    }
};

MARKWELL_TEST_MAIN(TestPlainObjects, QCoreApplication)
#include "tst_plainobjects.moc"
