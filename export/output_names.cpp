/*
 * Derives the output file names of the exports and the screenshot from the path last opened.
 * FileNameOf splits off the file name, ExtensionDot finds that name's extension dot, and
 * ReplaceExtension swaps in the new extension. AvoidInput adds "_decoded" when the result would
 * name the input file itself. ExportPath writes the default name into the caller's empty
 * lastOpenedPath, so later calls derive their names from it too.
 */
#include "export/output_names.h"

#include <filesystem>
#include <system_error>

namespace orsel {

namespace {

// Index of the dot that starts the file name's extension, or npos.
std::size_t ExtensionDot(std::string_view path) {
    // nameStart is where the file name begins, and a dot before it lies in a folder name: for
    // "logs.d/pass1", nameStart is 7, so the dot at 4 is ignored and npos is returned.
    const std::size_t nameStart = path.size() - FileNameOf(path).size();
    const std::size_t dot = path.rfind('.');
    return dot != std::string_view::npos && dot >= nameStart ? dot : std::string_view::npos;
}

bool SameFile(const std::string& a, std::string_view b) {
    if (a == b) return true;
    // Another spelling of the same file (a link, "./", a case-blind file system).
    std::error_code ec;
    // With an error_code, a path that does not exist yet (an output not written so far) gives
    // false instead of throwing, so it counts as a different file.
    return std::filesystem::equivalent(a, std::filesystem::path(b), ec) && !ec;
}

std::string ExportPath(std::string& lastOpenedPath, std::string_view defaultName,
                       std::string_view extension) {
    // The default name is the export's own, not an input: writing it again is fine.
    if (lastOpenedPath.empty()) lastOpenedPath = defaultName;
    std::string output = ReplaceExtension(lastOpenedPath, extension);
    if (lastOpenedPath == defaultName) return output;
    return AvoidInput(std::move(output), lastOpenedPath);
}

}  // namespace

std::string_view FileNameOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string ReplaceExtension(std::string_view path, std::string_view extension) {
    const std::size_t dot = ExtensionDot(path);
    std::string out(dot == std::string_view::npos ? path : path.substr(0, dot));
    out += '.';
    out += extension;
    return out;
}

std::string AvoidInput(std::string output, std::string_view input) {
    if (input.empty() || !SameFile(output, input)) return output;
    const std::size_t dot = ExtensionDot(output);
    const std::size_t at = dot == std::string_view::npos ? output.size() : dot;
    // For "pass1.csv" the dot is at 5, giving "pass1_decoded.csv"; a name without an extension
    // gets the suffix at its end.
    output.insert(at, "_decoded");
    return output;
}

std::string CsvOutputPath(std::string& lastOpenedPath) {
    return ExportPath(lastOpenedPath, kDefaultCsvName, "csv");
}

std::string TlmOutputPath(std::string& lastOpenedPath) {
    return ExportPath(lastOpenedPath, kDefaultTlmName, "tlm");
}

std::string ScreenshotPath(std::string_view imageFolder, std::string_view lastOpenedPath) {
    std::string path(imageFolder);
    if (lastOpenedPath.empty()) {
        path += kDefaultScreenshotName;
        return path;
    }
    // Only the opened path's file name is kept and it is appended with no separator, so
    // imageFolder must already end with one; AvoidInput then compares the whole new path with the
    // opened file.
    path += ReplaceExtension(FileNameOf(lastOpenedPath), "bmp");
    return AvoidInput(std::move(path), lastOpenedPath);
}

std::string PngPathOf(std::string_view bitmapPath) {
    return ReplaceExtension(bitmapPath, "png");
}

}  // namespace orsel
