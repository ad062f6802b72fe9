// The SatNOGS reader on arbitrary text: with tiny buffers (long lines read from the input,
// separators split between blocks) it must give what it gives with the normal ones, and
// without console lines the same frames.
#include "fuzz/fuzz_observer.h"
#include "sources/file_readers.h"

using namespace orsel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const LineReadSizes tiny{2u + data[0] % 64, 2u + data[1] % 32};
    const std::span<const std::uint8_t> text(data + 2, size - 2);

    fuzz::CheckingObserver normal(true);
    fuzz::CheckingObserver small(true);
    fuzz::CheckingObserver quiet(false);
    ReceptionTime rx1, rx2, rx3;
    MemoryInput in1(text), in2(text), in3(text);
    fuzz::Check(ReadSatnogsCsv(in1, rx1, normal).ok);
    fuzz::Check(ReadSatnogsCsv(in2, rx2, small, tiny).ok);
    fuzz::Check(ReadSatnogsCsv(in3, rx3, quiet, tiny).ok);
    fuzz::Check(normal.console == small.console && normal.frames == small.frames && rx1 == rx2);
    fuzz::Check(normal.frames == quiet.frames && rx1 == rx3);
    fuzz::Check(normal.finished == 1 && quiet.finished == 1);
    return 0;
}
