#pragma once

#include <string>
#include <string_view>

namespace orsel {

// Names that the exports use when nothing has been opened since the start.
inline constexpr std::string_view kDefaultCsvName = "orsel.csv";
inline constexpr std::string_view kDefaultTlmName = "orsel.tlm";
inline constexpr std::string_view kDefaultScreenshotName = "orsel_screenshot.bmp";

// The file name of a path: the text after its last "/" (the whole text without one).
[[nodiscard]] std::string_view FileNameOf(std::string_view path);

// The path with the extension of its file name replaced by `extension` (given without the
// dot): "logs/pass.old.kss" -> "logs/pass.old.csv"; a file name without "." gets "." and the
// extension appended ("logs/pass1" -> "logs/pass1.csv"). A dot in a folder name is no
// extension.
[[nodiscard]] std::string ReplaceExtension(std::string_view path, std::string_view extension);

// An export never writes over the file it was made from: when `output` names the same file
// as `input` (an opened "pass1.csv" and its CSV export), "_decoded" goes before the
// extension ("pass1_decoded.csv").
[[nodiscard]] std::string AvoidInput(std::string output, std::string_view input);

// Output paths of the CSV export and the TLM report. An empty lastOpenedPath is set to the
// default name first ("orsel.csv" / "orsel.tlm", relative to the current folder), and the
// exports name their files after it from then on.
[[nodiscard]] std::string CsvOutputPath(std::string& lastOpenedPath);
[[nodiscard]] std::string TlmOutputPath(std::string& lastOpenedPath);

// The screenshot bitmap: imageFolder followed directly by the file name of lastOpenedPath
// with the extension "bmp", or by "orsel_screenshot.bmp" when nothing was opened.
[[nodiscard]] std::string ScreenshotPath(std::string_view imageFolder,
                                         std::string_view lastOpenedPath);
// The converter's output beside the bitmap: "shots/pass1.bmp" -> "shots/pass1.png".
[[nodiscard]] std::string PngPathOf(std::string_view bitmapPath);

}  // namespace orsel
