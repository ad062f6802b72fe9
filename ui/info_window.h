#pragma once

#include <QPixmap>
#include <QWidget>

class QKeyEvent;
class QLabel;

namespace orsel {

// The program's satellite picture at the given size.
[[nodiscard]] QPixmap SatellitePicture(QSize size);

// "Version <program version>    (04 Feb 2022)": four spaces before the date.
[[nodiscard]] QString VersionLine();

// The Info window: program title, credits, version, addresses, picture and disclaimer.
// Modeless; the main window keeps at most one.
class InfoWindow : public QWidget {
    Q_OBJECT
  public:
    explicit InfoWindow(QWidget* parent = nullptr);

    [[nodiscard]] QLabel* versionLabel() const { return m_version; }
    [[nodiscard]] QLabel* disclaimerLabel() const { return m_disclaimer; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QLabel* m_version = nullptr;
    QLabel* m_disclaimer = nullptr;
};

}  // namespace orsel
