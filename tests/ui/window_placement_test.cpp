#include <QTest>

#include "ui/window_placement.h"

using namespace orsel;

// Limits and Trends open beside the main window, inside the screen, covering none of it
// wherever a side has room.
class WindowPlacementTest : public QObject {
    Q_OBJECT

  private slots:
    void placesBesideTheMainWindow_data() {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QRect>("main");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRect>("placed");
        const QSize limits(900, 320);
        const QRect wide(0, 0, 1920, 1080);
        QTest::newRow("right") << wide << QRect(100, 100, 696, 600) << limits
                               << QRect(804, 100, 900, 320);
        QTest::newRow("left") << wide << QRect(1100, 50, 696, 600) << limits
                              << QRect(192, 50, 900, 320);
        QTest::newRow("below, a wide window")
            << wide << QRect(612, 100, 696, 600) << QSize(1200, 300) << QRect(612, 708, 1200, 300);
        // No side has room for all of it: the one with the most room, the window made
        // smaller to fit it.
        QTest::newRow("narrowed") << QRect(0, 0, 1280, 1024) << QRect(292, 220, 696, 584) << limits
                                  << QRect(292, 812, 900, 212);
        // Not even for its smallest size: cascaded from the main window's corner.
        QTest::newRow("cascaded") << QRect(0, 0, 800, 600) << QRect(0, 0, 696, 584) << limits
                                  << QRect(0, 40, 800, 320);
    }
    void placesBesideTheMainWindow() {
        QFETCH(QRect, area);
        QFETCH(QRect, main);
        QFETCH(QSize, size);
        QFETCH(QRect, placed);
        const QRect got = PlaceBeside(size, QSize(300, 200), main, area);
        QCOMPARE(got, placed);
        QVERIFY(area.contains(got));
    }
};

QTEST_MAIN(WindowPlacementTest)
#include "window_placement_test.moc"
