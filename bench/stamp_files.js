// SPDX-License-Identifier: GPL-3.0-or-later
// The stamp command's job done by one MuPDF process, for comparison: the
// stamp image read once, then added to and drawn on the first page of each
// file, each saved under its name in the output folder.
// Usage: mutool run stamp_files.js stamp.png out-folder x y w h in.pdf...
var png = scriptArgs[0], folder = scriptArgs[1];
var drawing = "Q\nq " + scriptArgs[4] + " 0 0 " + scriptArgs[5] + " " + scriptArgs[2] + " " + scriptArgs[3]
    + " cm /Stamp Do Q\n";
var stamp = new Image(png);

for (var n = 6; n < scriptArgs.length; ++n) {
    var input = scriptArgs[n];
    var doc = new PDFDocument(input);
    var page = doc.findPage(0);
    var resources = page.get("Resources");
    if (resources.isNull()) {
        resources = doc.newDictionary();
        page.put("Resources", resources);
    }
    var xobjects = resources.get("XObject");
    if (xobjects.isNull()) {
        xobjects = doc.newDictionary();
        resources.put("XObject", xobjects);
    }
    xobjects.put("Stamp", doc.addImage(stamp));
    var list = doc.newArray();
    list.push(doc.addStream("q\n", null));
    var contents = page.get("Contents");
    if (contents.isArray()) {
        for (var k = 0; k < contents.length; ++k)
            list.push(contents.get(k));
    } else if (!contents.isNull()) {
        list.push(contents);
    }
    list.push(doc.addStream(drawing, null));
    page.put("Contents", list);
    doc.save(folder + "/" + input.substring(input.lastIndexOf("/") + 1), "compress-images");
}
