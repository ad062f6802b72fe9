// Merging an archive the program did not write: any file is refused or merged, never a
// crash, and a merge repeated adds nothing.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "archive/archive_reader.h"
#include "archive/archive_writer.h"
#include "fuzz/fuzz_observer.h"

using namespace orsel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The folder is made once per process: mkdtemp fills in the pattern in place, and on failure
    // the files go straight into /tmp.
    static const std::string folder = [] {
        std::string pattern = "/tmp/orsel-archive-fuzz-XXXXXX";
        return mkdtemp(pattern.data()) ? pattern : std::string("/tmp");
    }();
    const std::string source = folder + "/other.sqlite";
    const std::string target = folder + "/archive.sqlite";
    // Both files and their -wal and -shm companions are removed, so each input starts from nothing
    // and no earlier input's leftovers are read.
    for (const auto& p :
         {source, source + "-wal", source + "-shm", target, target + "-wal", target + "-shm"}) {
        std::remove(p.c_str());
    }
    if (std::FILE* f = std::fopen(source.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    ArchiveFile other;
    // Input that cannot be opened as an archive is refused, which counts as a pass.
    if (!other.open(source, ArchiveAccess::Read)) return 0;
    ArchiveFile archive;
    fuzz::Check(archive.open(target, ArchiveAccess::Write));
    ArchiveCounts first;
    // The second round must add nothing and find each reception the first round saw, e.g. 5 new
    // and 2 already archived give 7.
    for (int round = 0; round < 2; ++round) {
        ArchiveWriter writer(archive, 600'000);
        const MergeOutcome merged = MergeArchive(other, writer, 1'000);
        if (!merged.ok) return 0;  // a damaged file: said, nothing half-merged
        if (round == 0) first = writer.counts();
        if (round == 1) {
            fuzz::Check(writer.counts().newFrames == 0 && writer.counts().newReceptions == 0);
            fuzz::Check(writer.counts().alreadyArchived ==
                        first.newReceptions + first.alreadyArchived);
        }
    }
    // Reading back aborts on any frame that is not 61 bytes long.
    fuzz::CheckingObserver records(false);
    fuzz::Check(ReadArchive(archive, {}, records).ok);
    return 0;
}
