#pragma once

#include <QString>

#include "ui/platform.h"

class QWidget;

namespace orsel {

// QFileDialog: multiple selection to open, or one file to save, with the setup's filters.
class QtFileChooser : public FileChooser {
  public:
    explicit QtFileChooser(QWidget* parent = nullptr) : m_parent(parent) {}
    [[nodiscard]] FileSelection chooseFiles(const FileDialogSetup& setup) override;
    [[nodiscard]] std::optional<SaveSelection> chooseSaveFile(
        const SaveDialogSetup& setup) override;

  private:
    QWidget* m_parent;
};

class QtMessageBoxes : public MessageBoxes {
  public:
    void plain(QWidget* parent, const QString& text, const QString& title) override;
    void information(QWidget* parent, const QString& text, const QString& title) override;
    [[nodiscard]] bool confirm(QWidget* parent, const QString& text,
                               const QString& accept) override;
};

// QGuiApplication's keyboard modifiers and mouse buttons at this moment.
class QtInputState : public InputState {
  public:
    [[nodiscard]] bool shiftHeld() const override;
    [[nodiscard]] bool rightButtonHeld() const override;
};

}  // namespace orsel
