// SPDX-License-Identifier: GPL-3.0-or-later
// The white-background offer previews what its sliders set, and answers
// with those settings or with "keep it as it is".
#include "common/TestEnvironment.h"
#include "view/WhiteBackgroundDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QSlider>
#include <QTest>

using namespace markwell;

class TestWhiteBackgroundDialog : public QObject {
    Q_OBJECT

private slots:
    void previewFollowsTheSliders();
};

void TestWhiteBackgroundDialog::previewFollowsTheSliders()
{
    // Light grey paper (distance 40 from white) with a black line.
    QImage scan(60, 30, QImage::Format_RGB32);
    scan.fill(QColor(215, 215, 215));
    for (int x = 0; x < 60; ++x)
        scan.setPixel(x, 15, qRgb(0, 0, 0));
    WhiteBackgroundDialog dialog(scan, true);
    const auto paper = [&] { return dialog.preview().pixelColor(1, 1); };

    // The default tolerance leaves the grey half visible over the board.
    dialog.softnessSlider()->setValue(0);
    dialog.toleranceSlider()->setValue(20);
    QCOMPARE(paper(), QColor(215, 215, 215));
    dialog.toleranceSlider()->setValue(48);
    QCOMPARE(paper(), QColor(255, 255, 255)); // the board's light square
    QCOMPARE(dialog.preview().pixelColor(1, 15), QColor(0, 0, 0));
    QCOMPARE(dialog.removal(), (WhiteRemoval { 48, 0 }));

    // Keeping the picture: the preview shows it unchanged.
    dialog.findChild<QCheckBox*>()->setChecked(false);
    QCOMPARE(paper(), QColor(215, 215, 215));
    QVERIFY(!dialog.removal());
}

MARKWELL_TEST_MAIN(TestWhiteBackgroundDialog, QApplication)
#include "tst_whitebackgrounddialog.moc"
