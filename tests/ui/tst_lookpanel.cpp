// SPDX-License-Identifier: GPL-3.0-or-later
// The sidebar's look controls driven by mouse and keys in the window: off
// without a selection, a slider drag is one undo step, the blend and the
// angle from the keyboard.
#include "common/PdfFixtures.h"
#include "common/ScriptedDialogs.h"
#include "common/TestEnvironment.h"
#include "model/DocumentActions.h"
#include "ui/ContentView.h"
#include "ui/Sidebar.h"

#include <QApplication>
#include <QComboBox>
#include <QSlider>
#include <QSpinBox>
#include <QStyleOptionSlider>
#include <QTemporaryDir>

#include <memory>

using namespace markwell;
using markwell::test::FixturePage;
using markwell::test::ScriptedDialogs;

namespace {

// Builds a style option mirroring the slider's current orientation, range and position, then asks
// the slider's own style where the handle is drawn, so the press lands on the handle and starts a
// drag.
QPoint sliderHandleCentre(QSlider* slider)
{
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.subControls = QStyle::SC_All;
    return slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider).center();
}

} // namespace

class TestLookPanel : public QObject {
    Q_OBJECT
private:
    // Holds the fixture PDF written later; initTestCase fails the whole case early if it could not
    // be created.
    QTemporaryDir m_dir;
    ScriptedDialogs m_dialogs;

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void drivenByMouseAndKeys()
    {
        ContentView view(&m_dialogs, WorkspaceSettings { false, 0.1 });
        view.resize(1220, 900);
        view.show();
        // Waiting for exposure lets mouse positions and keyboard focus act on a laid-out, visible
        // widget.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto* slider = view.sidebar()->findChild<QSlider*>(QStringLiteral("lookOpacity"));
        auto* blend = view.sidebar()->findChild<QComboBox*>(QStringLiteral("lookBlend"));
        auto* angle = view.sidebar()->findChild<QSpinBox*>(QStringLiteral("lookAngle"));
        QVERIFY(slider && blend && angle);
        QVERIFY(!slider->isEnabled() && !blend->isEnabled() && !angle->isEnabled());

        m_dialogs.answers = { test::writeFixturePdf(m_dir.path(), QList<FixturePage>(1)) };
        Workspace& ws = view.workspace();
        ws.document()->openPDF();
        ws.document()->addStampToCurrentPage(ws.stampLibrary().selectedPreset());
        QVERIFY(ws.selectedStampID());
        const QUuid id = *ws.selectedStampID();
        // Re-reads the stamp on page 0 at each call, so every check sees the model as it is after
        // the latest edit or undo.
        const auto look = [&] { return ws.placements().findStamp(0, id)->look; };
        QVERIFY(slider->isEnabled() && blend->isEnabled() && angle->isEnabled());
        QCOMPARE(slider->value(), 100);

        // Dragged to the left in several moves: one step.
        const int steps = ws.undoStack().count();
        // The undo count is taken before the press, so the drag's entries are counted on their
        // own.
        const QPoint handle = sliderHandleCentre(slider);
        QTest::mousePress(slider, Qt::LeftButton, {}, handle);
        for (const int dx : { -10, -25, -40 }) {
            // The moves are built by hand so each one carries the held left button in its buttons,
            // which the slider needs to treat them as a drag.
            QMouseEvent move(QEvent::MouseMove, QPointF(handle + QPoint(dx, 0)),
                slider->mapToGlobal(QPointF(handle + QPoint(dx, 0))), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(slider, &move);
        }
        QTest::mouseRelease(slider, Qt::LeftButton, {}, handle + QPoint(-40, 0));
        QVERIFY2(look().opacity < 1.0, qPrintable(QString::number(look().opacity)));
        // Model and slider agree through rounding: an opacity of 0.6 shows as 60.
        QCOMPARE(std::lround(look().opacity * 100), long(slider->value()));
        // However many moves the drag had, it adds exactly one undo entry.
        QCOMPARE(ws.undoStack().count(), steps + 1);
        ws.document()->undo();
        QCOMPARE(look().opacity, 1.0);
        QCOMPARE(slider->value(), 100);

        // The keyboard: the blend box takes the next entry, the angle a typed value.
        blend->setFocus();
        QTest::keyClick(blend, Qt::Key_Down);
        QCOMPARE(look().blend, StampBlend::Multiply);
        QCOMPARE(ws.statusText(), QStringLiteral("Mischmodus: Multiplizieren."));
        QTest::keyClick(blend, Qt::Key_Tab);
        QTRY_VERIFY(angle->hasFocus());
        angle->selectAll();
        QTest::keyClicks(angle, QStringLiteral("45"));
        // Typing alone leaves the rotation at 0, and only Return commits it.
        QCOMPARE(look().rotation, 0.0); // not digit by digit
        QTest::keyClick(angle, Qt::Key_Return);
        QCOMPARE(look().rotation, 45.0);
        // The undo earlier leaves the drag's entry undone, and the blend change pushes over it, so
        // blend and angle together give steps + 2.
        QCOMPARE(ws.undoStack().count(), steps + 2);

        // A change elsewhere shows; without a selection the controls are off.
        ws.document()->setSelectedStampOpacity(0.3);
        // An edit made through the document shows in the slider as well: 0.3 becomes 30.
        QCOMPARE(slider->value(), 30);
        ws.setSelectedStampID(std::nullopt);
        QVERIFY(!slider->isEnabled() && !blend->isEnabled() && !angle->isEnabled());
    }
};

MARKWELL_TEST_MAIN(TestLookPanel, QApplication)
#include "tst_lookpanel.moc"
