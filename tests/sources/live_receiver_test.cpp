/*
 * Tests LiveReceiver, which takes a KISS byte stream in pieces through feed, calls back once per
 * frame with a LiveFrame, and appends each frame it passes on to a daily log under the folder it
 * was given. Each logged frame is preceded by a timestamp record taken from the injected Clock.
 * FeedInPieces cuts one stream at chosen offsets and copies what each callback sees into Seen, so
 * results from different cuts can be compared. Other tests check the console and status texts,
 * what happens when log folders are missing, unwritable or deleted, how dropped bytes and broken
 * escapes are counted and reported once per connection with reset between connections, and that
 * ReadKissLog reads the daily log back to the same telemetry.
 */
#include "sources/live_receiver.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sources/file_readers.h"
#include "tests/support/fake_clock.h"
#include "tests/support/kiss_frames.h"
#include "tests/support/recording_observer.h"
#include "tests/support/temp_dir.h"

namespace orsel {
namespace {

using testing::FakeClock;
using testing::TempDir;
using testing::UtcInstant;

// Forwards to the shared test helper so the tests here can call it without a namespace.
Bytes KissFrame(std::uint8_t command, const Bytes& payload) {
    return testing::KissFrame(command, payload);
}

// Byte i is seed + 37 * i, wrapped to 8 bits, so different seeds give different payloads; seed 1
// gives 1, 38, 75, ...
Bytes Payload(std::size_t n, std::uint8_t seed) {
    Bytes p(n);
    for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<std::uint8_t>(seed + 37 * i);
    return p;
}

void Append(Bytes& to, const Bytes& more) {
    to.insert(to.end(), more.begin(), more.end());
}

// Reads the whole file as raw bytes into a string, so it can be compared byte for byte with a log
// assembled in the test.
std::string Slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Owned copies of one callback's frame, payload, time text and log error, kept so that results
// from different cuts can be compared after feeding.
struct Seen {
    Bytes received;
    Bytes payload;
    std::string rxTime;
    std::string error;
    bool telemetry = false;
};

// A clock that moves on by one millisecond at every reading.
class SteppingClock final : public Clock {
  public:
    // Each reading returns the start plus the number of earlier readings in milliseconds, so the
    // times record how many readings were taken; the counter is mutable because now() is const.
    [[nodiscard]] std::chrono::system_clock::time_point now() const override {
        return start + std::chrono::milliseconds(m_readings++);
    }
    [[nodiscard]] int localOffsetMinutes(std::chrono::system_clock::time_point) const override {
        // A fixed one-hour offset for every instant.
        return 60;
    }
    std::chrono::system_clock::time_point start = UtcInstant(2022, 2, 4, 13, 45, 12, 345);

  private:
    mutable int m_readings = 0;
};

// cuts are ascending offsets into stream; each feed gets the slice from the previous cut to the
// next, and the last feed gets the rest, so no cuts means one feed.
std::vector<Seen> FeedInPieces(const std::filesystem::path& folder, const Bytes& stream,
                               const std::vector<std::size_t>& cuts) {
    // A new clock and receiver on each call, so every cut starts from the same time and an empty
    // frame state.
    SteppingClock clock;
    LiveReceiver receiver(folder, clock);
    std::vector<Seen> seen;
    auto onFrame = [&](const LiveFrame& f) {
        seen.push_back({Bytes(f.received.begin(), f.received.end()),
                        Bytes(f.payload.begin(), f.payload.end()), f.rxTime.text, f.log.error,
                        f.isTelemetry()});
    };
    std::size_t from = 0;
    for (const std::size_t cut : cuts) {
        receiver.feed(std::span(stream).subspan(from, cut - from), onFrame);
        from = cut;
    }
    receiver.feed(std::span(stream).subspan(from), onFrame);
    return seen;
}

// What a server sends: its own numeric timestamp record, then frames of every kind.
struct Stream {
    Bytes bytes;
    std::vector<Bytes> listedFrames;  // as they must be logged
    std::vector<Bytes> listedPayloads;
};

// The stream opens with the server's own numeric timestamp record, which is not listed as a frame;
// then come telemetry, a 0x10 frame, and payloads of 9, 10 and 300 bytes.
Stream MixedStream() {
    Stream s;
    Append(s.bytes, KissFrame(kTimestampCommand, {0, 0, 1, 0x7E, 0xC4, 0xFB, 0x53, 0x99}));
    Bytes telemetry = Payload(61, 1);
    // FEND, FESC and TFEND inside the payload make the framing helper escape both delimiters
    // within a telemetry frame.
    telemetry[20] = kFend;  // both escapes inside a telemetry frame
    telemetry[21] = kFesc;
    telemetry[22] = kTfend;
    const std::vector<std::pair<std::uint8_t, Bytes>> frames = {
        {0x00, telemetry},      {0x10, Payload(61, 9)},  {0x00, Payload(9, 3)},
        {0x00, Payload(10, 4)}, {0x00, Payload(300, 5)},
    };
    for (const auto& [command, payload] : frames) {
        const Bytes frame = KissFrame(command, payload);
        Append(s.bytes, frame);
        // Only frames whose payload reaches kLiveMinPayload are expected in callbacks and in the
        // log, in stream order.
        if (payload.size() >= kLiveMinPayload) {
            s.listedFrames.push_back(frame);
            s.listedPayloads.push_back(payload);
        }
    }
    return s;
}

TEST(LiveReceiver, EveryChunkingGivesTheSameFramesAndTheSameLog) {
    const Stream s = MixedStream();
    TempDir whole;
    const std::vector<Seen> expected = FeedInPieces(whole.path(), s.bytes, {});
    ASSERT_EQ(expected.size(), s.listedFrames.size());
    std::string log;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(expected[i].received, s.listedFrames[i]) << i;
        EXPECT_EQ(expected[i].payload, s.listedPayloads[i]) << i;
        EXPECT_TRUE(expected[i].error.empty()) << expected[i].error;
        // For each listed frame the log holds a timestamp record of the frame's time followed by
        // the frame as received, still escaped.
        log += TimestampRecord(expected[i].rxTime);
        log.append(s.listedFrames[i].begin(), s.listedFrames[i].end());
    }
    EXPECT_EQ(Slurp(whole.path() / "2022-02-04_orsel.kss"), log);

    // Split in two at every byte (an FESC pair split between reads among them), and one
    // byte per read: the same frames with the same times, and the same log.
    std::vector<std::vector<std::size_t>> chunkings;
    // A single cut at every offset, so every frame boundary and every FESC pair is split at some
    // point.
    for (std::size_t cut = 1; cut < s.bytes.size(); ++cut) chunkings.push_back({cut});
    std::vector<std::size_t> everyByte;
    for (std::size_t cut = 1; cut < s.bytes.size(); ++cut) everyByte.push_back(cut);
    chunkings.push_back(everyByte);
    TempDir dir;
    for (const auto& cuts : chunkings) {
        // The log is appended to, so it is removed first, or each chunking would add to the
        // previous one's log.
        std::filesystem::remove(dir.path() / "2022-02-04_orsel.kss");
        const std::vector<Seen> seen = FeedInPieces(dir.path(), s.bytes, cuts);
        ASSERT_EQ(seen.size(), expected.size()) << "cut at " << cuts.front();
        for (std::size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].received, expected[i].received);
            EXPECT_EQ(seen[i].payload, expected[i].payload);
        }
        // A whole-log match also shows the timestamps agree, because each run starts a new
        // SteppingClock.
        ASSERT_EQ(Slurp(dir.path() / "2022-02-04_orsel.kss"), log) << "cut at " << cuts.front();
    }
}

TEST(LiveReceiver, DailyLogReadsBackAsTheSameTelemetryWithTheSameTimes) {
    TempDir dir;
    Bytes stream;
    std::vector<Bytes> payloads;
    // Twenty frames alternating command 0x00 and 0x10, all fed in one piece.
    for (std::uint8_t i = 0; i < 20; ++i) {  // twenty frames in one read
        payloads.push_back(Payload(61, static_cast<std::uint8_t>(i * 11)));
        Append(stream, KissFrame(i % 2 == 0 ? 0x00 : 0x10, payloads.back()));
    }
    const std::vector<Seen> seen = FeedInPieces(dir.path(), stream, {});
    ASSERT_EQ(seen.size(), 20u);

    testing::RecordingObserver read;
    ReceptionTime rxTime;
    const ReadResult result = ReadKissLog(dir.path() / "2022-02-04_orsel.kss", rxTime, read);
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_EQ(read.frames.size(), 20u);
    for (std::size_t i = 0; i < 20; ++i) {
        EXPECT_EQ(read.frames[i].bytes, payloads[i]);
        // Each time read back from the log equals the time given to the callback.
        EXPECT_EQ(read.frames[i].rxTime, seen[i].rxTime);
    }
    // Starting at .345, the second frame at .346 shows one clock reading per frame.
    EXPECT_EQ(seen[1].rxTime, "2022-02-04 13:45:12.346 UTC");
}

TEST(LiveReceiver, ConsoleAndStatusTexts) {
    TempDir dir;
    FakeClock clock(std::chrono::sys_days{std::chrono::year{2022} / 2 / 4},
                    std::chrono::hours{13} + std::chrono::minutes{45} + std::chrono::seconds{12} +
                        std::chrono::milliseconds{345});
    LiveReceiver receiver(dir.path(), clock);
    std::vector<std::string> lines;
    std::vector<std::string> statuses;
    auto onFrame = [&](const LiveFrame& f) {
        lines.push_back(LiveConsoleLine(f));
        statuses.push_back(LiveLogText(f));
    };
    // A 10-byte payload: the console line shows its length as 10 and its bytes in hex, while the
    // status counts the 13 bytes written.
    receiver.feed(KissFrame(0x00, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), onFrame);
    Bytes c0 = Payload(61, 2);
    // A FEND inside the payload is written as two bytes, so the frame takes 2 + 62 + 1 = 65 bytes.
    c0[5] = kFend;
    receiver.feed(KissFrame(0x00, c0), onFrame);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "2022-02-04 13:45:12.345 | 10 | 0102030405060708090A");
    const auto path = (dir.path() / "2022-02-04_orsel.kss").string();
    EXPECT_EQ(statuses[0], "13 bytes added to " + path);
    EXPECT_EQ(statuses[1], "65 bytes added to " + path);  // the escape counts
    // Each frame is preceded in the log by a 30-byte timestamp record.
    EXPECT_EQ(Slurp(path).size(), 30u + 13u + 30u + 65u);
}

TEST(LiveReceiver, UnwritableLogFolderIsReportedAndFramesStillArrive) {
    TempDir dir;
    // A plain file where the log folder's parent should be, so the folder cannot be created.
    std::ofstream(dir.path() / "plain-file") << "x";
    FakeClock clock(std::chrono::sys_days{std::chrono::year{2022} / 2 / 4},
                    std::chrono::milliseconds{0});
    LiveReceiver receiver(dir.path() / "plain-file" / "logs", clock);
    std::vector<std::string> statuses;
    std::size_t telemetry = 0;
    receiver.feed(KissFrame(0x00, Payload(61, 0)), [&](const LiveFrame& f) {
        statuses.push_back(LiveLogText(f));
        telemetry += f.isTelemetry() ? 1 : 0;
        EXPECT_FALSE(f.log.ok());
        // The time still comes from the FakeClock at midnight, so time and telemetry do not depend
        // on the log.
        EXPECT_EQ(f.rxTime.text, "2022-02-04 00:00:00.000 UTC");
    });
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_EQ(telemetry, 1u);
    // 64 bytes is FEND, command, 61 payload bytes and FEND.
    EXPECT_EQ(statuses[0],
              "64 bytes could not be written to " +
                  (dir.path() / "plain-file" / "logs" / "2022-02-04_orsel.kss").string() +
                  ": Not a directory");
}

TEST(LiveReceiver, MissingLogFolderIsCreatedAndAnOverlongPartialFrameIsDropped) {
    TempDir dir;
    FakeClock clock(std::chrono::sys_days{std::chrono::year{2022} / 2 / 4},
                    std::chrono::milliseconds{0});
    LiveReceiver receiver(dir.path() / "new" / "orsel", clock);
    // An opening FEND and a command, then 0x55 filler to 100 bytes past kLiveMaxFrameBytes, with
    // no closing FEND.
    Bytes flood{kFend, 0x00};
    flood.resize(kLiveMaxFrameBytes + 100, 0x55);
    std::vector<Bytes> payloads;
    auto onFrame = [&](const LiveFrame& f) {
        payloads.emplace_back(f.payload.begin(), f.payload.end());
    };
    // Fed in pieces of up to 4096 bytes, as a socket would deliver them.
    for (std::size_t at = 0; at < flood.size(); at += 4096)
        receiver.feed(std::span(flood).subspan(at, std::min<std::size_t>(4096, flood.size() - at)),
                      onFrame);
    // The frame after the flood must still decode, so the receiver has to resynchronize at its
    // FEND.
    const Bytes next = KissFrame(0x00, Payload(61, 7));
    receiver.feed(next, onFrame);
    ASSERT_EQ(payloads.size(), 1u);
    EXPECT_EQ(payloads[0], Payload(61, 7));
    EXPECT_EQ(receiver.drops().frames, 1u);
    // Every flood byte except the opening FEND is counted as dropped.
    EXPECT_EQ(receiver.drops().bytes, flood.size() - 1);
    EXPECT_EQ(receiver.dropNotice("host:8001"),
              "64 KB without KISS framing from host:8001 (1 frame longer than 64 KB dropped): is "
              "it a KISS server?");
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "new" / "orsel" / "2022-02-04_orsel.kss"));
}

// A wrong port: what the deframer drops is said once per connection, as soon as it is
// plainly no KISS stream or when the connection ends; the end of a frame joined midway is not.
TEST(LiveReceiver, BytesWithoutFramingAreSaidOncePerConnection) {
    TempDir dir;
    FakeClock clock(std::chrono::sys_days{std::chrono::year{2022} / 2 / 4},
                    std::chrono::milliseconds{0});
    LiveReceiver receiver(dir.path(), clock);
    const auto ignore = [](const LiveFrame&) {};
    // Text with no FEND, as another kind of server would send.
    const std::string banner = "220 mail.example.org ESMTP ready\r\n";
    receiver.feed(std::span(reinterpret_cast<const std::uint8_t*>(banner.data()), banner.size()),
                  ignore);
    // Without the end flag a short drop is not reported yet; with it, the drop is reported with
    // its byte count.
    EXPECT_EQ(receiver.dropNotice("h:25"), std::nullopt);  // a short greeting: wait for more
    EXPECT_EQ(receiver.dropNotice("h:25", true),
              std::to_string(banner.size()) +
                  " bytes without KISS framing from h:25: is it a KISS server?");

    // reset starts a new connection with drop counts cleared, so the next drops can be reported
    // again.
    receiver.reset();  // the next connection, a stream of 12 KB of text
    const Bytes text(12 * 1024, 'x');
    for (std::size_t at = 0; at < text.size(); at += 1024)
        receiver.feed(std::span(text).subspan(at, 1024), ignore);
    EXPECT_EQ(receiver.dropNotice("h:80"),
              "12 KB without KISS framing from h:80: is it a KISS server?");
    // More dropped bytes on the same connection produce no second notice, neither during the
    // connection nor at its end.
    receiver.feed(text, ignore);
    EXPECT_EQ(receiver.dropNotice("h:80"), std::nullopt);
    EXPECT_EQ(receiver.dropNotice("h:80", true), std::nullopt);

    receiver.reset();  // a KISS server joined in the middle of a frame
    // 30 bytes of the frame joined midway, then a whole frame: those bytes are counted but not
    // reported.
    Bytes joined(30, 0x41);
    Append(joined, KissFrame(0x00, Payload(61, 1)));
    receiver.feed(joined, ignore);
    EXPECT_EQ(receiver.drops().bytes, 30u);
    EXPECT_EQ(receiver.dropNotice("h:8001", true), std::nullopt);
}

// A frame with a broken escape is logged as it came and listed, never decoded nor shared,
// and said: the first at once, their number at the connection's end. The log read back
// refuses it the same way.
TEST(LiveReceiver, AFrameWithABrokenEscapeIsLoggedButNeitherDecodedNorShared) {
    TempDir dir;
    FakeClock clock(std::chrono::sys_days{std::chrono::year{2022} / 2 / 4},
                    std::chrono::milliseconds{0});
    LiveReceiver receiver(dir.path(), clock);
    Bytes broken{kFend, 0x00};
    Append(broken, Bytes(60, 0x11));
    // 60 payload bytes and FESC just before the closing FEND, the case ReadKissLog also refuses.
    Append(broken, {kFesc, kFend});  // an escape just before the closing FEND
    std::vector<bool> telemetry;
    const auto onFrame = [&](const LiveFrame& f) { telemetry.push_back(f.isTelemetry()); };
    receiver.feed(broken, onFrame);
    receiver.feed(KissFrame(0x00, Payload(61, 2)), onFrame);
    // The broken frame still reaches the callback, but not as telemetry.
    EXPECT_EQ(telemetry, (std::vector<bool>{false, true}));
    EXPECT_EQ(receiver.drops().brokenEscapes, 1u);
    EXPECT_EQ(receiver.dropNotice("h:8001"),
              "1 frame with a broken KISS escape from h:8001 refused: not decoded nor shared");
    receiver.feed(broken, onFrame);
    receiver.feed(broken, onFrame);
    // After the first notice, more broken frames wait for the connection's end, where their total
    // is reported once.
    EXPECT_EQ(receiver.dropNotice("h:8001"), std::nullopt);
    EXPECT_EQ(receiver.dropNotice("h:8001", true),
              "3 frames with a broken KISS escape from h:8001 refused: not decoded nor shared");
    EXPECT_EQ(receiver.dropNotice("h:8001", true), std::nullopt);
    // reset clears the broken-escape count for the next connection.
    receiver.reset();
    EXPECT_EQ(receiver.drops().brokenEscapes, 0u);

    testing::RecordingObserver read;
    ReceptionTime rxTime;
    const ReadResult result = ReadKissLog(dir.path() / "2022-02-04_orsel.kss", rxTime, read);
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(read.frames.size(), 1u);
    EXPECT_EQ(read.frames[0].bytes, Payload(61, 2));
    // All three broken frames were logged, and the log reader refuses each of them.
    EXPECT_EQ(result.counts.brokenEscapes, 3u);
}

TEST(LiveReceiver, TimestampCommandFramesAreNotTelemetryAndReadBackAlike) {
    // A 61-byte frame with command 0x09 is, in the daily log, a timestamp record: not decoded
    // live either.
    TempDir dir;
    Bytes stream;
    // A 61-byte frame under command 0x09, the command the log reader treats as a timestamp record.
    Append(stream, KissFrame(0x09, Payload(61, 3)));
    Append(stream, KissFrame(0x00, Payload(61, 4)));
    const std::vector<Seen> seen = FeedInPieces(dir.path(), stream, {});
    ASSERT_EQ(seen.size(), 2u);
    testing::RecordingObserver read;
    ReceptionTime rxTime;
    ASSERT_TRUE(ReadKissLog(dir.path() / "2022-02-04_orsel.kss", rxTime, read).ok);
    ASSERT_EQ(read.frames.size(), 1u);
    EXPECT_EQ(read.frames[0].bytes, Payload(61, 4));
    // The telemetry frame keeps its own time even with the 0x09 frame before it in the log.
    EXPECT_EQ(read.frames[0].rxTime, seen[1].rxTime);
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](const Seen& f) { return f.telemetry; }),
              1);
}

TEST(LiveReceiver, LogFolderDeletedWhileReceivingIsMadeAgain) {
    TempDir dir;
    FakeClock clock(std::chrono::sys_days{std::chrono::year{2022} / 2 / 4},
                    std::chrono::milliseconds{0});
    const auto folder = dir.path() / "logs";
    LiveReceiver receiver(folder, clock);
    std::vector<bool> logged;
    auto onFrame = [&](const LiveFrame& f) { logged.push_back(f.log.ok()); };
    receiver.feed(KissFrame(0x00, Payload(61, 1)), onFrame);
    // Removing the folder between feeds makes the receiver create it again on the next write.
    std::filesystem::remove_all(folder);
    receiver.feed(KissFrame(0x00, Payload(61, 2)), onFrame);
    EXPECT_EQ(logged, (std::vector<bool>{true, true}));
    // Only the second frame's 30-byte record and 64-byte frame remain, since the first was deleted
    // with the folder.
    EXPECT_EQ(Slurp(folder / "2022-02-04_orsel.kss").size(), 30u + 64u);
}

}  // namespace
}  // namespace orsel
