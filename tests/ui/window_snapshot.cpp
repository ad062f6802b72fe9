// Developer tool: shows the window with data loaded and saves a picture of the screen.
//   window_snapshot OUT.png [KISS-LOG [lines] [group] [info]]
// Without a log it decodes generated frames; "lines" clears "B", "group" draws the
// magnetometer group, "info" opens the Info window. Run it under xvfb-run.
#include <QApplication>
#include <QCheckBox>
#include <QPixmap>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <cmath>

#include "ui/main_window.h"
#include "ui/window_model.h"
#include "ui_fakes.h"

using namespace orsel;

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc < 2) return 2;
    const QString out = QString::fromLocal8Bit(argv[1]);
    testing::FakePlatform fakes;
    MainWindow window(fakes.platform(), fakes.paths());
    window.move(20, 20);
    window.show();
    if (argc > 2) {
        fakes.files.choose({QString::fromLocal8Bit(argv[2])});
        window.controls().openKissFileAction->trigger();
    } else {
        for (int i = 0; i < 300; ++i) {
            const int s = i % 60;
            const auto rxTime =
                ReceptionTime::fromText("2022-02-04 13:" + std::to_string(10 + i / 60) + ":" +
                                        (s < 10 ? "0" : "") + std::to_string(s) + ".123 UTC");
            const auto wave = static_cast<int>(1000 * std::sin(i / 20.0));
            (void)window.model().decodeFrame(testing::MakeFrame(wave), rxTime);
        }
        window.model().finishLoad();
    }
    const QStringList options = app.arguments().mid(3);
    if (options.contains(QStringLiteral("lines"))) window.controls().barsToggle->click();
    if (options.contains(QStringLiteral("group"))) {
        fakes.input.shift = true;
        window.controls().channelButtons[16]->click();
        fakes.input.shift = false;
    }
    if (options.contains(QStringLiteral("info"))) window.showInfo();
    QTimer::singleShot(800, [&] {
        window.screen()->grabWindow(0).save(out);
        app.quit();
    });
    return QApplication::exec();
}
