// SPDX-License-Identifier: GPL-3.0-or-later
// The export job done with MuPDF's scripting, for comparison: the stamp
// image added once, then drawn at the same place on every page.
// Usage: mutool run export_stamp.js in.pdf stamp.png out.pdf x y w h
var input = scriptArgs[0], png = scriptArgs[1], output = scriptArgs[2];
var x = scriptArgs[3], y = scriptArgs[4], w = scriptArgs[5], h = scriptArgs[6];

var doc = new PDFDocument(input);
var image = doc.addImage(new Image(png));
// The page's own content may leave the graphics state changed (Qt's PDF
// writer leaves a y flip), so it is wrapped in q ... Q like ours.
var save = doc.addStream("q\n", null);
var drawing = "Q\nq " + w + " 0 0 " + h + " " + x + " " + y + " cm /Stamp Do Q\n";

// The page tree walked once: findPage(i) searches it from the root for
// every page, which grows with the square of the page count.
var pages = [];
function collect(node, depth) {
    var kids = node.get("Kids");
    if (!kids || !kids.isArray() || depth > 64) {
        pages.push(node);
        return;
    }
    for (var k = 0; k < kids.length; ++k)
        collect(kids.get(k), depth + 1);
}
collect(doc.getTrailer().get("Root").get("Pages"), 0);

for (var i = 0; i < pages.length; ++i) {
    var page = pages[i];
    var resources = page.get("Resources");
    if (!resources || resources.isNull()) {
        resources = doc.newDictionary();
        page.put("Resources", resources);
    }
    var xobjects = resources.get("XObject");
    if (!xobjects || xobjects.isNull()) {
        xobjects = doc.newDictionary();
        resources.put("XObject", xobjects);
    }
    xobjects.put("Stamp", image);

    var stream = doc.addStream(drawing, null);
    var contents = page.get("Contents");
    var list = doc.newArray();
    list.push(save);
    if (contents && contents.isArray()) {
        for (var k = 0; k < contents.length; ++k)
            list.push(contents.get(k));
    } else if (contents && !contents.isNull()) {
        list.push(contents);
    }
    list.push(stream);
    page.put("Contents", list);
}
// Only the new image is compressed; existing streams are copied as they are.
doc.save(output, "compress-images");
