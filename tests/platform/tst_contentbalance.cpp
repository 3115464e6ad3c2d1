// SPDX-License-Identifier: GPL-3.0-or-later
// Page content is read for the saves it leaves open, whatever pieces it
// arrives in; anything that could reach drawing added after it makes it
// one that cannot be wrapped.
#include "common/TestEnvironment.h"
#include "platform/ContentBalance.h"

#include <qpdf/Pl_Flate.hh>
#include <qpdf/Pl_String.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <QCoreApplication>
#include <QTest>

using namespace markwell;

namespace {

// -1: cannot be wrapped. Streams are separated by '|'.
int balanceOf(const QByteArrayList& streams, qsizetype piece)
{
    // Each stream is fed in slices of `piece` bytes, and endStream marks where one stream stops
    // and the next begins.
    ContentBalance balance;
    for (const QByteArray& stream : streams) {
        for (qsizetype at = 0; at < stream.size(); at += piece)
            balance.feed(stream.constData() + at, size_t(std::min(piece, stream.size() - at)));
        balance.endStream();
    }
    // An empty optional means the content cannot be wrapped.
    return balance.openSaves().value_or(-1);
}

// Compresses content with qpdf's Flate pipeline in deflate mode, collecting the output in a
// string.
std::string deflated(const QByteArray& content)
{
    std::string out;
    // The sink is declared first so that flate, which writes into it, is destroyed before it.
    Pl_String sink("deflated", nullptr, out);
    Pl_Flate flate("deflate", &sink, Pl_Flate::a_deflate);
    flate.write(reinterpret_cast<const unsigned char*>(content.constData()), size_t(content.size()));
    // finish() flushes what the compressor still holds into out.
    flate.finish();
    return out;
}

} // namespace

class TestContentBalance : public QObject {
    Q_OBJECT
private slots:
    void countsWhatTheContentLeavesOpen_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("saves");
        QTest::newRow("balanced") << QByteArray("q 1 0 0 1 5 5 cm 0 0 m 9 9 l S Q") << 0;
        // Three saves and one restore leave 2 open; cm is not counted.
        QTest::newRow("saves left open") << QByteArray("q q 1 0 0 -1 0 792 cm q Q") << 2;
        // A restore with nothing saved cannot be undone by wrapping, however many saves follow.
        QTest::newRow("more restores") << QByteArray("q Q Q q") << -1;
        // Only the bare words q and Q count; /q, Tq, qQ and Qq are other tokens.
        QTest::newRow("operators as words only") << QByteArray("/q 1 Tq qQ /Q Qq BTX 0 g") << 0;
        // The q inside the array and the last q count; /Q ends at '<' and is a name.
        QTest::newRow("names end at delimiters") << QByteArray("/F1[q]/Q<<>>q") << 2;
        // An escaped parenthesis does not close a string, and nested parentheses must balance, so
        // only the final q counts.
        QTest::newRow("strings hide operators") << QByteArray("BT (q \\) Q \\\\) Tj (nested (Q) Q) Tj ET q") << 1;
        QTest::newRow("hex strings hide nothing that counts") << QByteArray("<71> Tj <<>> q") << 1;
        // Carriage return ends a comment as newline does: q, Q, q and q remain, leaving 2.
        QTest::newRow("comments run to the line end") << QByteArray("q % Q Q Q\rQ q %Q\nq") << 2;
        QTest::newRow("text left open") << QByteArray("BT /F1 12 Tf") << -1;
        QTest::newRow("text closed") << QByteArray("BT ET") << 0;
        QTest::newRow("marked content left open") << QByteArray("/P <</MCID 0>> BDC q Q") << -1;
        QTest::newRow("marked content closed") << QByteArray("/P BMC EMC /Span <<>> BDC EMC") << 0;
        QTest::newRow("string left open") << QByteArray("(abc Q") << -1;
        QTest::newRow("hex string left open") << QByteArray("q <7171") << -1;
        // Image data runs until EI as a word of its own. "EIQ" is not one, so data continues to
        // the lone EI; q and the last Q then balance.
        QTest::newRow("inline image") << QByteArray("q BI /W 2 /H 1 ID Q\nQ EIQ EI Q") << 0;
        QTest::newRow("inline image data starting with EI") << QByteArray("BI ID EI q") << 1;
        QTest::newRow("inline image ending the content") << QByteArray("BI /W 1 ID xyz EI") << 0;
        QTest::newRow("inline image left open") << QByteArray("q BI ID Q Q Q") << -1;
        // Split at '|' into three streams; BT and ET may sit in different streams, and q q Q
        // leaves 1.
        QTest::newRow("one stream after another") << QByteArray("q BT|ET q|Q") << 1;
        QTest::newRow("streams join at token boundaries") << QByteArray("q|Q") << 0;
        // A string still open at a stream's end makes the content unwrappable.
        QTest::newRow("a string cannot run on into the next stream") << QByteArray("(Q|) q") << -1;
        QTest::newRow("nor inline image data") << QByteArray("BI ID q|EI") << -1;
        // Of everything here only q, Q and q count; Qu, EMCQ and the string (q) do not, leaving 1.
        QTest::newRow("long runs between what counts")
            << QByteArray(40, ' ') + "q 1 0 0 1 10 20 cm 0.25 0.5 0.75 rg 100 200 300 400 re f <0E0B>Tj"
                + QByteArray(37, ' ') + "Q 12 TL q 7.5 Tc /Im1 Do Qu" + QByteArray(21, '9') + " EMCQ (q)Tj"
            << 1;
        QTest::newRow("nul and form feed are white space") << QByteArray("q\0Q\fq", 5) << 1;
        QTest::newRow("operator letters inside hex strings") << QByteArray("<4E45>Tj <BE> Tj <>Tj <qQ>Tj q") << 1;
        // Hex strings of 150 and 141 bytes cross at least one 64-byte block boundary.
        QTest::newRow("hex string longer than a block") << QByteArray("q <") + QByteArray(150, 'E') + "> Tj <"
                + QByteArray(70, 'B') + "\n" + QByteArray(70, 'Q')
                + ">Tj" << 1;
        QTest::newRow("brackets inside strings and comments")
            << QByteArray("(a<b) Tj q (>) Tj % <Q\n<41> Tj % >\rq (<) Tj") << 2;
        QTest::newRow("escaped parentheses") << QByteArray("(\\() q (\\)Q) Tj (a\\\\) q") << 2;
        QTest::newRow("long string with nesting and escapes") << QByteArray("(") + QByteArray(40, 'Q') + "("
                + QByteArray(20, 'q') + "\\)" + QByteArray(30, 'E') + ")" + QByteArray(17, 'B')
                + ") Tj q" << 1;
        QTest::newRow("inline image data with brackets") << QByteArray("q BI /W 4 ID <(%> Q\nEI Q") << 0;
        QTest::newRow("dictionary brackets and hex strings side by side") << QByteArray("<<>><41><<<42>>>q") << 1;
        QTest::newRow("word right after a hex string") << QByteArray("<41>q <42>Q<43>BT<44>ET q") << 1;
        // A '>' with no opening '<' does not start or end anything.
        QTest::newRow("a lone closing bracket hides nothing") << QByteArray("q > Q > q") << 1;
        QTest::newRow("dictionary opening at a block's end") << QByteArray("/Span <</A (>q)>> BDC EMC") << 0;
        QTest::newRow("comment before a hex string longer than the block")
            << QByteArray("% c\nq <41> Tj <") + QByteArray(80, 'A') + "> Tj" << 1;
    }

    void countsWhatTheContentLeavesOpen()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, saves);
        // '|' in a row marks a boundary between streams.
        const QByteArrayList streams = content.split('|');
        // Read with AVX2 (where the processor has it) and with SSE2.
        for (const bool wide : { true, false }) {
            // allowWideVectors selects whether the wider path may be used, so each row is checked
            // on both paths.
            allowWideVectors(wide);
            // Piece sizes from one byte to the whole: a token, string or
            // comment cut anywhere is read as if it came in one.
            for (qsizetype piece = 1; piece <= content.size(); ++piece)
                QVERIFY2(balanceOf(streams, piece) == saves, qPrintable(QStringLiteral("pieces of %1").arg(piece)));
            // The content is read in blocks of 64 bytes: shifted by white
            // space, everything in it meets a block's end somewhere.
            for (qsizetype shift = 1; shift <= 70; ++shift) {
                QByteArrayList shifted = streams;
                shifted.front().prepend(QByteArray(shift, ' '));
                for (const qsizetype piece : { qsizetype(1), qsizetype(13), qsizetype(64), shifted.front().size() })
                    QVERIFY2(balanceOf(shifted, piece) == saves,
                        qPrintable(QStringLiteral("shifted by %1, pieces of %2").arg(shift).arg(piece)));
            }
        }
        // Restored so later tests run with the wide path allowed again.
        allowWideVectors(true);
    }

    // Any byte but '>' inside a hex string leaves it open, read either way.
    void onlyTheBracketEndsAHexString()
    {
        for (const bool wide : { true, false }) {
            allowWideVectors(wide);
            for (int byte = 0; byte < 256; ++byte) {
                if (byte == '>')
                    continue;
                // The Q sits inside the hex string whatever the byte, so only the final q counts.
                const QByteArray content = QByteArray(20, ' ') + "<41" + char(byte) + " Q> q" + QByteArray(20, ' ');
                QVERIFY2(balanceOf({ content }, content.size()) == 1, qPrintable(QString::number(byte)));
            }
        }
        allowWideVectors(true);
    }

    // Compressed content is read as a viewer inflates it, however the
    // stream's data is damaged.
    void readsCompressedStreamsAsTheyDecode_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("damage");
        QTest::addColumn<int>("saves");
        // The Q inside the string does not count; two saves stay open.
        const QByteArray page = "q BT /F1 12 Tf (Q) Tj ET q 1 0 0 1 5 5 cm\n";
        QTest::newRow("whole") << page << QString() << 2;
        QTest::newRow("without its checksum") << page << QStringLiteral("no checksum") << 2;
        QTest::newRow("garbage after the end") << page << QStringLiteral("garbage") << 2;
        QTest::newRow("cut off") << page << QStringLiteral("cut") << -1;
        QTest::newRow("damaged inside") << page << QStringLiteral("flipped") << -1;
        // Inflates to far more than its compressed size suggests.
        QTest::newRow("highly compressed") << page + QByteArray(3'000'000, ' ') + "Q" << QString() << 1;
        QTest::newRow("highly compressed, cut off")
            << page + QByteArray(3'000'000, ' ') + "Q" << QStringLiteral("cut") << -1;
    }

    void readsCompressedStreamsAsTheyDecode()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, damage);
        QFETCH(int, saves);
        std::string data = deflated(content);
        // Dropping the last 4 bytes removes the zlib checksum, which is expected to leave the
        // result unchanged.
        if (damage == QLatin1String("no checksum"))
            data.resize(data.size() - 4);
        else if (damage == QLatin1String("garbage"))
            data += "\r\nendstream garbage";
        else if (damage == QLatin1String("cut"))
            data.resize(data.size() / 2);
        else if (damage == QLatin1String("flipped"))
            data[data.size() / 2] = char(~data[data.size() / 2]);
        QPDF pdf;
        // An empty document gives the new stream an owner.
        pdf.emptyPDF();
        QPDFObjectHandle stream = QPDFObjectHandle::newStream(&pdf, data);
        // With /FlateDecode set, the stream's data must be inflated before it is read.
        stream.getDict().replaceKey("/Filter", QPDFObjectHandle::newName("/FlateDecode"));
        // Twice: the second read reuses what the first left behind.
        for (int round = 0; round < 2; ++round)
            QCOMPARE(openSaves({ stream }).value_or(-1), saves);
    }
};

MARKWELL_TEST_MAIN(TestContentBalance, QCoreApplication)
#include "tst_contentbalance.moc"
