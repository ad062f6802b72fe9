// The KISS log reader on arbitrary bytes, with and without console lines: the same frames
// either way, one closing step, and a FEND count that matches the input.
#include <algorithm>

#include "fuzz/fuzz_observer.h"
#include "sources/file_readers.h"

using namespace orsel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    fuzz::CheckingObserver withConsole(true);
    fuzz::CheckingObserver quiet(false);
    ReceptionTime rx1 = ReceptionTime::fromText("start");
    ReceptionTime rx2 = rx1;
    MemoryInput in1(bytes);
    MemoryInput in2(bytes);
    fuzz::Check(ReadKissLog(in1, rx1, withConsole).ok);
    fuzz::Check(ReadKissLog(in2, rx2, quiet).ok);
    fuzz::Check(withConsole.frames == quiet.frames && rx1 == rx2);
    fuzz::Check(withConsole.finished == 1 && quiet.finished == 1 && quiet.console.empty());
    const long long fends = size == 0 ? -1 : std::count(bytes.begin(), bytes.end(), 0xC0);
    fuzz::Check(withConsole.console.at(0) == "kiss frames: " + std::to_string(fends));
    return 0;
}
