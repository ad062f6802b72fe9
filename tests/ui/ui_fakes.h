#pragma once

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

#include <array>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "config/app_paths.h"
#include "sources/daily_log.h"
#include "ui/platform.h"

namespace orsel::testing {

class FakeFileChooser : public FileChooser {
  public:
    FileSelection next;                  // what the dialog answers
    std::vector<FileDialogSetup> shown;  // every dialog shown
    FileSelection chooseFiles(const FileDialogSetup& setup) override {
        shown.push_back(setup);
        return next;
    }
    void choose(QStringList paths) { next = {FileSelection::Outcome::Chosen, std::move(paths)}; }

    std::optional<SaveSelection> nextSave;  // what the Save dialog answers
    std::vector<SaveDialogSetup> saveShown;
    std::optional<SaveSelection> chooseSaveFile(const SaveDialogSetup& setup) override {
        saveShown.push_back(setup);
        return nextSave;
    }
};

class FakeMessageBoxes : public MessageBoxes {
  public:
    struct Shown {
        QString text;
        QString title;
        bool icon;
    };
    std::vector<Shown> shown;
    void plain(QWidget*, const QString& text, const QString& title) override {
        shown.push_back({text, title, false});
    }
    void information(QWidget*, const QString& text, const QString& title) override {
        shown.push_back({text, title, true});
    }
    std::vector<QString> asked;  // texts of the confirmations, answered with `answer`
    bool answer = false;
    bool confirm(QWidget*, const QString& text, const QString& accept) override {
        asked.push_back(text + QStringLiteral(" [") + accept + QStringLiteral("|Cancel]"));
        return answer;
    }
};

class FakeInputState : public InputState {
  public:
    bool shift = false;
    bool right = false;
    bool shiftHeld() const override { return shift; }
    bool rightButtonHeld() const override { return right; }
};

// Records the program and arguments it was asked to start; the test ends the run.
class FakeProcessStarter : public ProcessStarter {
  public:
    QString program;
    QStringList arguments;
    std::function<void(const ProcessOutcome&)> done;
    int started = 0;
    void start(const QString& name, const QStringList& args, QObject*,
               std::function<void(const ProcessOutcome&)> onEnd) override {
        program = name;
        arguments = args;
        done = std::move(onEnd);
        ++started;
    }
};

// All seams faked, and a program folder of its own (conf.ini, data).
struct FakePlatform {
    FakeFileChooser files;
    FakeMessageBoxes messages;
    FakeInputState input;
    FakeProcessStarter processes;
    QTemporaryDir folder;

    Platform platform() { return {&files, &messages, &input, &processes}; }
    AppPaths paths() const {
        const std::filesystem::path dir = folder.path().toStdString();
        return {dir, dir / "conf.ini", dir, true};
    }
};

// A 61-byte telemetry frame: frame text, on-board time, temperature byte and channel
// values 1..23 as `base + channel`.
inline std::vector<std::uint8_t> MakeFrame(int base, std::uint8_t temperature = 75,
                                           const char* text = "ORSEL1") {
    std::vector<std::uint8_t> frame(61, 0);
    for (int i = 0; i < 6; ++i)
        frame[static_cast<std::size_t>(1 + i)] = static_cast<std::uint8_t>(text[i]);
    const std::array<std::uint8_t, 6> time{22, 2, 4, 13, 5, 9};
    for (std::size_t i = 0; i < time.size(); ++i) frame[7 + i] = time[i];
    frame[13] = temperature;
    for (int j = 1; j <= 23; ++j) {
        const auto value = static_cast<std::uint16_t>(static_cast<std::int16_t>(base + j));
        frame[static_cast<std::size_t>(2 * j + 13)] = static_cast<std::uint8_t>(value & 0xFF);
        frame[static_cast<std::size_t>(2 * j + 14)] = static_cast<std::uint8_t>(value >> 8);
    }
    return frame;
}

// A KISS log: for each frame a text timestamp record (none for an empty time), then the frame
// as a data frame (command byte 0x00, escaped).
struct KissEntry {
    std::string rxTime;
    std::vector<std::uint8_t> frame;
};
inline void WriteKissLog(const QString& path, const std::vector<KissEntry>& entries) {
    std::string bytes;
    for (const KissEntry& entry : entries) {
        if (!entry.rxTime.empty()) bytes += TimestampRecord(entry.rxTime);
        bytes += '\xC0';
        bytes += '\x00';
        for (const std::uint8_t b : entry.frame) {
            if (b == 0xC0) {
                bytes += "\xDB\xDC";
            } else if (b == 0xDB) {
                bytes += "\xDB\xDD";
            } else {
                bytes += static_cast<char>(b);
            }
        }
        bytes += '\xC0';
    }
    std::ofstream(path.toStdString(), std::ios::binary) << bytes;
}

}  // namespace orsel::testing
