// SPDX-License-Identifier: GPL-3.0-or-later
// Hand-written PDFs with the faults real files have: content that upsets
// the graphics state or the parser, damaged streams, page trees whose
// counts lie, incomplete trailers. Each page is 300 × 300 points and its
// content fills a green square at 10,10 40 × 40 first, so a test can tell
// that the page's own content is still drawn.
#pragma once

#include <QByteArray>
#include <QList>

namespace markwell::test {

// The green square every hostile page's content starts with.
inline const QByteArray hostileMark = "0 1 0 rg 10 10 40 40 re f\n";

// A stream object's text; `dict` holds extra entries without brackets.
inline QByteArray streamObject(const QByteArray& data, const QByteArray& dict = {})
{
    return "<< /Length " + QByteArray::number(data.size()) + (dict.isEmpty() ? "" : " " + dict) + " >>\nstream\n" + data
        + "\nendstream";
}

// zlib data of `text`, as /FlateDecode wants it.
inline QByteArray flate(const QByteArray& text)
{
    return qCompress(text).mid(4); // qCompress puts the length in front
}

// Flate data that decodes well for a while and then fails: the content
// opens a string there, so a reader that goes on into the next stream of
// the array takes that for part of the string.
inline QByteArray damagedFlate()
{
    QByteArray text = hostileMark + "BT /F1 12 Tf (";
    for (int i = 0; i < 4000; ++i)
        text += char('a' + (i * 7919 % 26));
    QByteArray data = flate(text);
    for (qsizetype i = data.size() / 3; i < data.size(); i += 5)
        data[i] = char(data[i] ^ 0x5a);
    return data;
}

// A complete file: object n is objects[n - 1]; `trailer` is the trailer
// dictionary's text. The cross-reference table is correct.
inline QByteArray pdfFromObjects(const QList<QByteArray>& objects, const QByteArray& trailer)
{
    QByteArray out = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
    QList<qsizetype> offsets;
    for (qsizetype n = 0; n < objects.size(); ++n) {
        offsets << out.size();
        out += QByteArray::number(n + 1) + " 0 obj\n" + objects[n] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype o : offsets)
        out += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n" + trailer + "\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

enum class HostileCase {
    moreQThanq, // extra Q, then a clip to a 1-point square at the base state
    unterminatedString, // the content ends inside a string
    unterminatedInlineImage, // BI … ID and no EI
    damagedStreamInArray, // /Contents [good, flate that fails part-way]
    countTooHigh, // /Count 3 with one page
    countHuge, // /Count 9999999999
    countMissing, // no /Count at all, two pages
    nestedInherited, // two levels of Pages nodes holding box, rotation, resources
    trailerIncomplete, // trailer without /Size, /Root direct and untyped
    noPagesCountFive, // an empty Kids array that claims five pages
    noKids, // a Pages node without Kids
};

// The file for one case and how many pages a reader that follows the
// tree's Kids finds in it.
struct HostilePdf {
    QByteArray bytes;
    int pages = 1;
};

inline HostilePdf hostilePdf(HostileCase which)
{
    const QByteArray box = "/MediaBox [0 0 300 300]";
    const QByteArray font = "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";
    const QByteArray page = "<< /Type /Page /Parent 2 0 R " + box + " " + font + " /Contents 4 0 R >>";
    const QByteArray catalog = "<< /Type /Catalog /Pages 2 0 R >>";
    const QByteArray trailer = "<< /Size 5 /Root 1 0 R >>";
    const auto onePage = [&](const QByteArray& content) {
        return HostilePdf { pdfFromObjects(
                                { catalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", page, streamObject(content) },
                                trailer),
            1 };
    };
    switch (which) {
    case HostileCase::moreQThanq:
        return onePage(hostileMark + "Q Q 0 0 1 1 re W n\n");
    case HostileCase::unterminatedString:
        return onePage(hostileMark + "BT /F1 12 Tf 50 50 Td (never closed");
    case HostileCase::unterminatedInlineImage:
        return onePage(hostileMark + "q 10 0 0 10 250 250 cm BI /W 100 /H 100 /BPC 8 /CS /RGB ID \x01\x02\x03");
    case HostileCase::damagedStreamInArray:
        return { pdfFromObjects({ catalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                    "<< /Type /Page /Parent 2 0 R " + box + " " + font + " /Contents [4 0 R 5 0 R] >>",
                                    streamObject(hostileMark), streamObject(damagedFlate(), "/Filter /FlateDecode") },
                     "<< /Size 6 /Root 1 0 R >>"),
            1 };
    case HostileCase::countTooHigh:
        return { pdfFromObjects(
                     { catalog, "<< /Type /Pages /Kids [3 0 R] /Count 3 >>", page, streamObject(hostileMark) },
                     trailer),
            1 };
    case HostileCase::countHuge:
        return { pdfFromObjects(
                     { catalog, "<< /Type /Pages /Kids [3 0 R] /Count 9999999999 >>", page, streamObject(hostileMark) },
                     trailer),
            1 };
    case HostileCase::countMissing:
        return { pdfFromObjects({ catalog, "<< /Type /Pages /Kids [3 0 R 5 0 R] >>", page, streamObject(hostileMark),
                                    "<< /Type /Page /Parent 2 0 R " + box + " " + font + " /Contents 4 0 R >>" },
                     "<< /Size 6 /Root 1 0 R >>"),
            2 };
    case HostileCase::nestedInherited:
        // The page itself has no box, rotation or resources; the middle
        // node has the box and rotation, the top node the resources, and
        // both counts are wrong.
        return { pdfFromObjects({ catalog, "<< /Type /Pages /Kids [5 0 R] /Count 7 " + font + " >>",
                                    "<< /Type /Page /Parent 5 0 R /Contents 4 0 R >>", streamObject(hostileMark),
                                    "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R] /Count 2 " + box + " /Rotate 90 >>" },
                     "<< /Size 6 /Root 1 0 R >>"),
            1 };
    case HostileCase::trailerIncomplete:
        return { pdfFromObjects({ "<< /Filler true >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", page,
                                    streamObject(hostileMark) },
                     "<< /Root << /Pages 2 0 R >> >>"),
            1 };
    case HostileCase::noPagesCountFive:
        return { pdfFromObjects({ catalog, "<< /Type /Pages /Kids [] /Count 5 >>" }, "<< /Size 3 /Root 1 0 R >>"), 0 };
    case HostileCase::noKids:
        return { pdfFromObjects({ catalog, "<< /Type /Pages /Count 1 >>" }, "<< /Size 3 /Root 1 0 R >>"), 0 };
    }
    return {};
}

} // namespace markwell::test
