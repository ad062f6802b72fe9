// The sender against a scripted local server: what arrives, in which order, and what
// happens when the server fails, refuses, is slow, is down or the sender is killed.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>

#include <fstream>
#include <mutex>
#include <numeric>
#include <thread>

#include "forwarding/http_post.h"
#include "forwarding/sids_forwarder.h"
#include "tests/forwarding/sids_server.h"

namespace orsel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::Eventually;
using testing::SidsServer;
using testing::TempDir;

// Collects what the forwarder reports from its own threads. The mutex guards both lists, and the
// getters return copies, so a test can read them while the forwarder is still calling in.
class RecordingObserver final : public ForwardingObserver {
  public:
    void statusChanged(const ForwardingStatus& status) override {
        const std::lock_guard lock(m_mutex);
        m_statuses.push_back(status);
    }
    void message(const std::string& text) override {
        const std::lock_guard lock(m_mutex);
        m_messages.push_back(text);
    }
    std::vector<std::string> messages() const {
        const std::lock_guard lock(m_mutex);
        return m_messages;
    }
    std::vector<ForwardingStatus> statuses() const {
        const std::lock_guard lock(m_mutex);
        return m_statuses;
    }

  private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_messages;
    std::vector<ForwardingStatus> m_statuses;
};

// Frames are 1000 ms apart in reception time, and the third payload byte carries i so that
// Received can read the number back. For example, Frame(3) lies 3000 ms after the base, so its
// timestamp reads 06.045 seconds where the base reads 03.045.
SharedFrame Frame(int i) {
    return {1'710'064'383'045 + i * 1000,
            {0x4F, 0x52, static_cast<std::uint8_t>(i), 0xC0, 0xDB, 0x00, 0x0A, 0x20, 0x2B, 0xFF}};
}

// Frames numbered 0 to count-1, in that order.
std::vector<SharedFrame> Frames(int count) {
    std::vector<SharedFrame> frames;
    for (int i = 0; i < count; ++i) frames.push_back(Frame(i));
    return frames;
}

// The payload as the hex string the post's frame field carries.
std::string Hex(const SharedFrame& frame) {
    return testing::Hex(frame.payload);
}

// Each test gets a fresh temporary folder for its queue and a fresh observer.
class ForwarderTest : public ::testing::Test {
  protected:
    // The short timeout and retry delays of 20 to 80 ms keep the retry tests quick.
    ForwardingConfig config(const std::string& url) {
        ForwardingConfig c;
        c.station = {url, 51074, "OE3xyz", -33.8688, 16.4};
        c.queueFolder = dir.path() / "queue";
        c.version = "0.3";
        c.timeout = 2s;
        c.firstRetryDelay = 20ms;
        c.longestRetryDelay = 80ms;
        c.parallel = 1;  // one post at a time: the order on the server is the queue's
        return c;
    }
    // A failed start is reported with the error text that start filled in.
    std::unique_ptr<SidsForwarder> start(const ForwardingConfig& c) {
        std::string error;
        auto forwarder = SidsForwarder::start(c, observer, error);
        EXPECT_TRUE(forwarder) << error;
        return forwarder;
    }
    // The frame numbers in the order the server got them.
    static std::vector<int> Received(const SidsServer& server) {
        // Hex characters 4 and 5 are the third payload byte, parsed in base 16; "4F5203..." gives
        // 3.
        std::vector<int> numbers;
        for (const auto& post : server.posts())
            numbers.push_back(std::stoi(post.fields.at("frame").substr(4, 2), nullptr, 16));
        return numbers;
    }

    TempDir dir;
    RecordingObserver observer;
};

TEST_F(ForwarderTest, PostsEveryFieldAsTheDatabaseExpects) {
    SidsServer server({"201"});
    ASSERT_NE(server.url(), "") << server.errors();
    auto forwarder = start(config(server.url()));
    ASSERT_TRUE(forwarder->submit(Frame(3)));
    EXPECT_EQ(forwarder->waitUntilEmpty(10s), 0u);

    const auto posts = server.posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].path, "/api/telemetry");
    EXPECT_EQ(posts[0].contentType, "application/x-www-form-urlencoded");
    // The station's latitude -33.8688 is sent as 33.8688S and its longitude 16.4 as 16.4E;
    // Frame(3) is 3000 ms past the base time.
    const std::map<std::string, std::string> expected{{"noradID", "51074"},
                                                      {"source", "OE3xyz"},
                                                      {"timestamp", "2024-03-10T09:53:06.045Z"},
                                                      {"frame", "4F5203C0DB000A202BFF"},
                                                      {"locator", "longLat"},
                                                      {"longitude", "16.4E"},
                                                      {"latitude", "33.8688S"},
                                                      {"version", "0.3"}};
    EXPECT_EQ(posts[0].fields, expected);
    // The last status can reach the observer after the queue has emptied, so it is polled rather
    // than read once.
    EXPECT_TRUE(Eventually([&] {
        const auto s = observer.statuses();
        return !s.empty() &&
               ForwardingStatusText(s.back()) == "1 frame forwarded to 127.0.0.1, 0 waiting";
    }));
}

// Frame 0 is posted five times, once per scripted reply, until the 200 accepts it; only then are
// frames 1 to 5 posted. With one post at a time, no later frame overtakes the one being retried.
TEST_F(ForwarderTest, FailingServerGetsEveryFrameInOrderOnceItRecovers) {
    // Connection-level and retryable statuses: each is tried again, none is lost.
    SidsServer server({"503", "500", "408", "429", "200"});
    auto forwarder = start(config(server.url()));
    ASSERT_TRUE(forwarder->submit(Frames(6)));
    EXPECT_EQ(forwarder->waitUntilEmpty(10s), 0u);
    EXPECT_EQ(Received(server), (std::vector<int>{0, 0, 0, 0, 0, 1, 2, 3, 4, 5}));
    const auto statuses = observer.statuses();
    EXPECT_TRUE(std::any_of(statuses.begin(), statuses.end(), [](const auto& s) {
        return ForwardingStatusText(s).starts_with(
            "Forwarding to 127.0.0.1 failed: HTTP 503 Service Unavailable; ");
    }));
    // The success clears the last failure. Retryable failures show only in the status and send no
    // message.
    EXPECT_EQ(forwarder->status().lastFailure, "");
    EXPECT_EQ(forwarder->status().delivered, 6u);
    EXPECT_TRUE(observer.messages().empty());
}

// No one listens at DownUrl, so after 300 ms all three frames still wait. The inner scope ends
// that run, leaving the frames in the queue folder for the next run.
TEST_F(ForwarderTest, DownServerThenTheNextRunDeliversTheQueue) {
    const std::string down = testing::DownUrl();
    {
        auto forwarder = start(config(down));
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(forwarder->submit(Frame(i)));
        EXPECT_EQ(forwarder->waitUntilEmpty(300ms), 3u);
        const auto status = forwarder->status();
        EXPECT_EQ(status.waiting, 3u);
        EXPECT_NE(status.lastFailure, "");
    }
    // The server is up again on the same port.
    const int port = std::stoi(down.substr(down.rfind(':') + 1));
    SidsServer server({"200"}, 60, port);
    ASSERT_EQ(server.url(), down);
    auto forwarder = start(config(server.url()));
    ASSERT_TRUE(forwarder->submit(Frame(7)));
    EXPECT_EQ(forwarder->waitUntilEmpty(10s), 0u);
    // The frames queued by the earlier run go first, then the new frame 7.
    EXPECT_EQ(Received(server), (std::vector<int>{0, 1, 2, 7}));
}

// 400, 422 and 413 are refusals: the frame is dropped, not retried, and the next frame is posted.
// The two 400s give a single message, so three statuses give three messages. Frames 4 and 5 are
// the two delivered.
TEST_F(ForwarderTest, RefusedFramesAreDroppedWithOneMessagePerStatus) {
    SidsServer server({"400", "400", "422", "413", "200"});
    auto forwarder = start(config(server.url()));
    ASSERT_TRUE(forwarder->submit(Frames(6)));
    EXPECT_EQ(forwarder->waitUntilEmpty(10s), 0u);
    EXPECT_EQ(Received(server), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    const auto status = forwarder->status();
    EXPECT_EQ(status.delivered, 2u);
    EXPECT_EQ(status.dropped, 4u);
    EXPECT_TRUE(Eventually([&] { return observer.messages().size() == 3; }));
    const auto messages = observer.messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0],
              "127.0.0.1 refused a frame with HTTP 400 Bad Request; frames it refuses so are "
              "dropped");
    EXPECT_NE(messages[1].find("HTTP 422"), std::string::npos);
    EXPECT_NE(messages[2].find("HTTP 413"), std::string::npos);
}

// Each reply marks the settings as wrong. After that one post the forwarder stops posting and
// keeps all 100 frames, waitUntilEmpty returns within 5 s instead of running its 10 s, and the
// status text, sent once as a message, explains the fault. Every case has its own folder and
// observer so the queues and messages do not mix.
TEST_F(ForwarderTest, AServerThatSaysTheSettingsAreWrongStopsPostingAndKeepsEveryFrame) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"404", "answered 404 Not Found for {URL}: check the URL; 100 frames are kept in "},
        {"401", "answered 401 Unauthorized for {URL}: check the station's settings and the URL"},
        {"405", "answered 405 Method Not Allowed for {URL}"},
        {"301/location=/api/telemetry/",
         "answered 301 Moved Permanently for {URL}, pointing to {URL}/: check the URL"},
        {"303/location=/elsewhere", "answered 303 See Other for {URL}, pointing to"},
    };
    for (const auto& [reply, said] : cases) {
        SCOPED_TRACE(reply);
        TempDir own;
        RecordingObserver seen;
        SidsServer server({reply});
        auto c = config(server.url());
        c.queueFolder = own.path() / "queue";
        std::string error;
        auto forwarder = SidsForwarder::start(c, seen, error);
        ASSERT_TRUE(forwarder) << error;
        ASSERT_TRUE(forwarder->submit(Frames(100)));
        const auto before = std::chrono::steady_clock::now();
        EXPECT_EQ(forwarder->waitUntilEmpty(10s), 100u);
        EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
        std::string expected = said;
        // Every {URL} in the expected text becomes the server's URL, so the 301 case expects that
        // URL followed by a slash as the target.
        for (std::size_t at; (at = expected.find("{URL}")) != std::string::npos;)
            expected.replace(at, 5, server.url());
        const std::string text = ForwardingStatusText(forwarder->status());
        EXPECT_EQ(text.rfind("The SiDS server ", 0), 0u) << text;
        EXPECT_NE(text.find(expected), std::string::npos) << text << "\n" << expected;
        EXPECT_TRUE(Eventually([&] {
            const auto m = seen.messages();
            return m.size() == 1 && m[0] == ForwardingStatusText(forwarder->status());
        })) << ::testing::PrintToString(seen.messages());
        // The pause gives a stray later post time to arrive before the count is checked.
        std::this_thread::sleep_for(100ms);
        EXPECT_EQ(server.posts().size(), 1u);  // no further post
        forwarder.reset();
        // The next run, its settings mended, delivers them all.
        SidsServer mended({"200"});
        c.station.url = mended.url();
        // The same queue folder is reopened, so the 100 kept frames are the ones delivered.
        forwarder = SidsForwarder::start(c, seen, error);
        EXPECT_EQ(forwarder->waitUntilEmpty(20s), 0u);
        EXPECT_EQ(mended.posts().size(), 100u);
    }
}

// A 307 or 308 is followed with the same body. Each hop goes to the path its location names, and
// the frame counts as delivered once.
TEST_F(ForwarderTest, TemporaryRedirectsAreFollowedForTheSamePost) {
    SidsServer server({"307/location=/api/telemetry/", "308/location=/api/v2/", "201"});
    auto forwarder = start(config(server.url()));
    ASSERT_TRUE(forwarder->submit(Frame(4)));
    EXPECT_EQ(forwarder->waitUntilEmpty(10s), 0u);
    const auto posts = server.posts();
    ASSERT_EQ(posts.size(), 3u);
    EXPECT_EQ(posts[1].path, "/api/telemetry/");
    EXPECT_EQ(posts[2].path, "/api/v2/");
    EXPECT_EQ(posts[2].body, posts[0].body);
    EXPECT_EQ(forwarder->status().delivered, 1u);
}

// A 307 to another server is followed only while the post carries no credentials: a token or
// a user name and password stay with the server they were given for.
TEST(HttpPosterTest, CredentialsNeverFollowARedirectToAnotherServer) {
    SidsServer other({"204"});
    // Followed means the reply counts as delivered and the one post arrived at the redirect's
    // target. Matching of the authorization header ignores its letter case, an unrelated header
    // does not block the redirect, and basic authentication blocks it as a header does.
    const struct {
        const char* name;
        const char* header;  // an added header line, or none
        bool basic;
        bool elsewhere;  // the redirect names the other server
        bool followed;
    } cases[] = {
        {"no credentials, other server", nullptr, false, true, true},
        {"token, same server", "Authorization: Token secret", false, false, true},
        {"token, other server", "Authorization: Token secret", false, true, false},
        {"lower-case header, other server", "authorization: Token secret", false, true, false},
        {"user and password, other server", nullptr, true, true, false},
        {"another header, other server", "Content-Type: text/plain", false, true, true},
    };
    for (const auto& c : cases) {
        const std::string there = other.url() + "/write";
        // The first server answers 307, then 204. In the same-server case the location is a path
        // on the first server itself.
        SidsServer first({std::string("307/location=") + (c.elsewhere ? there : "/moved"), "204"});
        HttpPoster poster;
        if (c.header) poster.addHeader(c.header);
        if (c.basic) poster.setBasicAuth("user", "password");
        // `other` serves every case, so only the posts it gains during this case are counted.
        const std::size_t before = other.posts().size();
        // Never set here, so no post is cancelled.
        const std::atomic<bool> cancel{false};
        const PostReply reply = poster.post(first.url() + "/write", "x=1", 5s, cancel);
        EXPECT_EQ(reply.delivered(), c.followed) << c.name << ": " << reply.failure;
        // On the same server, the first post is the redirected one, so only the posts after it are
        // counted.
        const std::size_t arrived =
            (c.elsewhere ? other.posts().size() - before : first.posts().size() - 1);
        EXPECT_EQ(arrived, c.followed ? 1u : 0u) << c.name;
        if (!c.followed) {
            EXPECT_NE(reply.failure.find("not followed to another server"), std::string::npos)
                << c.name << ": " << reply.failure;
        }
    }
}

// A queued frame is posted with the station it was queued with, but to the URL of the current run.
TEST_F(ForwarderTest, EachFrameIsPostedAsTheStationThatReceivedIt) {
    SidsServer server({"200"});
    // Queued under a URL mistyped then: the frames go to the URL of this run.
    const SidsStation there{"http://db.exmaple.invalid/api", 12345, "VK2xyz", -33.9, 151.2};
    {
        std::string error;
        // The queue is filled directly, and its scope ends before the forwarder opens the same
        // folder.
        auto queue = FrameQueue::open(dir.path() / "queue", error);
        ASSERT_TRUE(queue) << error;
        ASSERT_EQ(queue->add(Frames(2), there).error, "");
    }
    auto forwarder = start(config(server.url()));  // OE3xyz
    ASSERT_TRUE(forwarder->submit(Frame(7)));
    EXPECT_EQ(forwarder->waitUntilEmpty(10s), 0u);
    const auto posts = server.posts();
    ASSERT_EQ(posts.size(), 3u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(posts[i].fields.at("source"), "VK2xyz");
        EXPECT_EQ(posts[i].fields.at("noradID"), "12345");
        EXPECT_EQ(posts[i].fields.at("latitude"), "33.9S");
        EXPECT_EQ(posts[i].fields.at("longitude"), "151.2E");
    }
    EXPECT_EQ(posts[2].fields.at("source"), "OE3xyz");
    EXPECT_EQ(posts[2].fields.at("noradID"), "51074");
}

// With a first retry delay of 60 s, the 503 puts the next try a minute ahead. Yet the wait ends in
// under 5 s, because waitUntilEmpty tries waiting frames at once.
TEST_F(ForwarderTest, TheWaitAtTheEndTriesAtOnceAndRetriesBackOffToAMinute) {
    EXPECT_EQ(ForwardingConfig{}.longestRetryDelay, 60s);
    EXPECT_EQ(ForwardingConfig{}.firstRetryDelay, 1s);
    SidsServer server({"503", "200"});
    auto c = config(server.url());
    c.firstRetryDelay = 60s;
    auto forwarder = start(c);
    ASSERT_TRUE(forwarder->submit(Frame(1)));
    // The 503 is taken: the next try lies a minute ahead.
    ASSERT_TRUE(Eventually([&] { return !forwarder->status().lastFailure.empty(); }));
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(forwarder->waitUntilEmpty(20s), 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
}

// A Retry-After of 1 s overrides the configured 20 ms, so the gaps the server measures are at
// least 0.95 s, which leaves slack for timing.
TEST_F(ForwarderTest, RetryAfterIsHonoured) {
    SidsServer server({"503/retry-after=1", "429/retry-after=1", "200"});
    auto forwarder = start(config(server.url()));  // its own delay: 20 ms
    ASSERT_TRUE(forwarder->submit(Frame(1)));
    EXPECT_EQ(forwarder->waitUntilEmpty(10s), 0u);
    const auto posts = server.posts();
    ASSERT_EQ(posts.size(), 3u);
    EXPECT_GE(posts[1].time - posts[0].time, 0.95);
    EXPECT_GE(posts[2].time - posts[1].time, 0.95);
}

// The first reply comes after 1500 ms, beyond the 300 ms timeout, so frame 1 is posted twice and
// one status carries the timeout.
TEST_F(ForwarderTest, SlowReplyTimesOutAndIsTriedAgain) {
    SidsServer server({"200/delay=1500", "200"});
    auto c = config(server.url());
    c.timeout = 300ms;
    auto forwarder = start(c);
    ASSERT_TRUE(forwarder->submit(Frame(1)));
    EXPECT_EQ(forwarder->waitUntilEmpty(10s), 0u);
    EXPECT_EQ(Received(server), (std::vector<int>{1, 1}));
    const auto statuses = observer.statuses();
    EXPECT_TRUE(std::any_of(statuses.begin(), statuses.end(), [](const auto& s) {
        return s.lastFailure.find("timed out") != std::string::npos;
    }));
}

// A child process posts the frame to a server that leaves the post unanswered, and is killed once
// the post arrives, so the frame was sent but never confirmed. A kill by signal makes wait return
// 128 plus the signal.
TEST_F(ForwarderTest, KilledBetweenPostAndReplyTheFrameGoesAtTheNextRun) {
    const SharedFrame frame = Frame(5);
    std::string url;
    {
        SidsServer holding({"hold"}, 20);
        url = holding.url();
        // The child's arguments are the queue folder, the URL, the reception time in milliseconds
        // and the payload in hex.
        ChildProcess child({ORSEL_FORWARD_CHILD, (dir.path() / "queue").string(), holding.url(),
                            std::to_string(frame.rxMillis), Hex(frame)},
                           dir.path() / "child.out", dir.path() / "child.err");
        ASSERT_TRUE(holding.awaitPosts(1)) << testing::Slurp(dir.path() / "child.err");
        child.signal(SIGKILL);
        EXPECT_EQ(child.wait(), 128 + SIGKILL);
    }
    // The server answers again at the same address; the frame goes to it.
    SidsServer server({"200"}, 60, std::stoi(url.substr(url.rfind(':') + 1)));
    ASSERT_EQ(server.url(), url);
    auto forwarder = start(config(server.url()));
    EXPECT_EQ(forwarder->waitUntilEmpty(10s), 0u);
    const auto posts = server.posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].fields.at("frame"), Hex(frame));
    // Frame(5) lies 5000 ms after the base time, so the reposted frame keeps its own timestamp of
    // 08.045 seconds.
    EXPECT_EQ(posts[0].fields.at("timestamp"), "2024-03-10T09:53:08.045Z");
}

// Stopping during a 700 ms reply waits for that reply, records the delivery and leaves the queue
// empty. With finishWait at 300 ms and a reply that never comes, stopping returns long before the
// 30 s timeout and the frame stays queued.
TEST_F(ForwarderTest, StoppingDuringAPostWaitsForItsAnswerAWhileThenKeepsTheFrame) {
    {
        // Answered within the wait: recorded, not posted again by the next run.
        SidsServer slow({"200/delay=700"});
        auto forwarder = start(config(slow.url()));
        ASSERT_TRUE(forwarder->submit(Frame(1)));
        ASSERT_TRUE(slow.awaitPosts(1));
        forwarder.reset();
        EXPECT_EQ(observer.statuses().back().delivered, 1u);
        std::string error;
        auto queue = FrameQueue::open(dir.path() / "queue", error);
        ASSERT_TRUE(queue) << error;
        EXPECT_EQ(queue->size(), 0u);
    }
    SidsServer holding({"hold"});
    auto c = config(holding.url());
    c.timeout = 30s;
    c.finishWait = 300ms;
    auto forwarder = start(c);
    ASSERT_TRUE(forwarder->submit(Frame(2)));
    ASSERT_TRUE(holding.awaitPosts(1));
    const auto before = std::chrono::steady_clock::now();
    forwarder.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 10s);  // the post was abandoned
    std::string error;
    auto queue = FrameQueue::open(dir.path() / "queue", error);
    ASSERT_TRUE(queue) << error;
    EXPECT_EQ(queue->size(), 1u);
}

// With four posts in flight and failures among the replies, the frames answered 200, once sorted,
// are exactly 0 to 39, so none is missing or accepted twice. A second run shows nothing left, and
// it counts the same 40 frames as skipped instead of queuing them.
TEST_F(ForwarderTest, PostsInParallelDeliverEveryFrameOnceThroughFailures) {
    SidsServer server({"200", "503", "200", "200", "500", "200"});
    auto c = config(server.url());
    c.parallel = 4;
    auto forwarder = start(c);
    ASSERT_TRUE(forwarder->submit(Frames(40)));
    EXPECT_EQ(forwarder->waitUntilEmpty(20s), 0u);
    std::vector<int> received;
    for (const auto& post : server.posts())
        if (post.reply == "200")
            received.push_back(std::stoi(post.fields.at("frame").substr(4, 2), nullptr, 16));
    std::sort(received.begin(), received.end());
    std::vector<int> all(40);
    std::iota(all.begin(), all.end(), 0);
    EXPECT_EQ(received, all);
    forwarder.reset();
    // Nothing is left for the next run, and a re-run of the same frames posts none.
    forwarder = start(c);
    ASSERT_TRUE(forwarder->submit(Frames(40)));
    EXPECT_EQ(forwarder->status().skipped, 40u);
    EXPECT_EQ(forwarder->status().waiting, 0u);
}

TEST_F(ForwarderTest, AReplyBodyIsReadOnlyInPart) {
    SidsServer server({"200/body=20000000000"});  // 20 GB: read whole, the post times out
    auto forwarder = start(config(server.url()));
    ASSERT_TRUE(forwarder->submit(Frame(3)));
    EXPECT_EQ(forwarder->waitUntilEmpty(10s), 0u);
    // The frame counts as delivered within the 2 s timeout, with one post only.
    EXPECT_EQ(forwarder->status().delivered, 1u);
    EXPECT_EQ(server.posts().size(), 1u);
}

// A redirect to an ftp address is a settings fault: the frame stays waiting and nothing is posted
// after the first post.
TEST_F(ForwarderTest, ARedirectToAnotherSchemeIsASettingsFault) {
    SidsServer server({"307/location=ftp://127.0.0.1/x"});
    auto forwarder = start(config(server.url()));
    ASSERT_TRUE(forwarder->submit(Frame(3)));
    EXPECT_EQ(forwarder->waitUntilEmpty(10s), 1u);
    EXPECT_NE(forwarder->status().settingsFault.find("not an http:// or https:// address"),
              std::string::npos)
        << forwarder->status().settingsFault;
    EXPECT_EQ(server.posts().size(), 1u);
}

// A small tmpfs of this test's own over `folder`, in a mount namespace of this process's own;
// false when the system allows neither.
bool OwnTmpfs(const fs::path& folder, const char* size) {
    // mount needs the folder to exist before the tmpfs is laid over it.
    fs::create_directories(folder);
    const std::string options = std::string("size=") + size;
    // Making / recursively private keeps the tmpfs mount from spreading outside the new namespace.
    // The && chain stops at the first step that fails.
    return ::unshare(CLONE_NEWNS) == 0 &&
           ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

// Writes into `file` until the disk is full.
void FillDisk(const fs::path& file) {
    // Writes 4096-byte blocks until a write fails.
    std::ofstream out(file, std::ios::binary);
    const std::string block(4096, 'x');
    while (out.write(block.data(), static_cast<std::streamsize>(block.size()))) {
    }
}

// The disk is filled after start has set up the queue. Each of the 300 frames then fails to be
// queued, so submit returns false, yet each is counted as waiting and held in memory. Once the
// filler is removed, they are all delivered and none is dropped.
TEST_F(ForwarderTest, LiveFramesThatCannotBeQueuedWaitInMemoryUntilTheDiskHasRoom) {
    const fs::path disk = dir.path() / "disk";
    if (!OwnTmpfs(disk, "256k")) {
        GTEST_SKIP() << "no private mount namespace here (unshare needs root or user "
                        "namespaces); the full-disk case is not run";
    }
    SidsServer server({"200"});
    auto c = config(server.url());
    c.queueFolder = disk / "queue";
    c.heldRetry = 50ms;
    auto forwarder = start(c);
    FillDisk(disk / "filler");
    std::vector<SharedFrame> frames;
    for (int i = 0; i < 300; ++i) {
        frames.push_back({1'710'064'383'045 + i * 1000, std::vector<std::uint8_t>(61, 0x33)});
        EXPECT_FALSE(forwarder->submit(frames.back()));
    }
    EXPECT_EQ(forwarder->status().waiting, 300u);
    EXPECT_EQ(forwarder->status().held, 300u);
    EXPECT_EQ(forwarder->waitUntilEmpty(300ms), 300u);
    fs::remove(disk / "filler");
    EXPECT_EQ(forwarder->waitUntilEmpty(20s), 0u);
    EXPECT_EQ(server.posts().size(), 300u);
    // The journal's failure is said once, and the full disk once: by the journal, or by the
    // position when it met the disk first (the journal's line then names it).
    const auto messages = observer.messages();
    // Counts the messages for which the given predicate holds.
    const auto said = [&](auto&& what) {
        return std::count_if(messages.begin(), messages.end(), what);
    };
    EXPECT_EQ(
        said([](const std::string& m) { return m.starts_with("frames could not be queued"); }), 1)
        << ::testing::PrintToString(messages);
    EXPECT_EQ(said([](const std::string& m) {
                  return m.find("No space left on device") != std::string::npos;
              }),
              1)
        << ::testing::PrintToString(messages);
    EXPECT_EQ(forwarder->status().dropped, 0u);
    forwarder.reset();
    ::umount2(disk.c_str(), MNT_DETACH);
}

// With the server down and the disk full, at most 50 frames are held: 50 of the 80 wait and 30 are
// counted as dropped.
TEST_F(ForwarderTest, BeyondTheMemoryBoundTheOldestAreDroppedAndCounted) {
    const fs::path disk = dir.path() / "disk";
    if (!OwnTmpfs(disk, "256k")) {
        GTEST_SKIP() << "no private mount namespace here (unshare needs root or user "
                        "namespaces); the full-disk case is not run";
    }
    auto c = config(testing::DownUrl());
    c.queueFolder = disk / "queue";
    c.heldInMemory = 50;
    auto forwarder = start(c);
    FillDisk(disk / "filler");
    for (int i = 0; i < 80; ++i)
        (void)forwarder->submit(SharedFrame{1'710'064'383'045 + i, {1, 2, 3}});
    const auto status = forwarder->status();
    EXPECT_EQ(status.waiting, 50u);
    EXPECT_EQ(status.dropped, 30u);
    forwarder.reset();
    ::umount2(disk.c_str(), MNT_DETACH);
}

// Whichever write meets a full disk first says its reason; the other says only what it costs.
TEST_F(ForwarderTest, AFullDiskMetFirstByThePositionIsNotSaidAgainByTheJournal) {
    const fs::path disk = dir.path() / "disk";
    if (!OwnTmpfs(disk, "256k")) {
        GTEST_SKIP() << "no private mount namespace here (unshare needs root or user "
                        "namespaces); the full-disk case is not run";
    }
    SidsServer server({"503/retry-after=1", "200"});
    auto c = config(server.url());
    c.queueFolder = disk / "queue";
    c.heldRetry = 50ms;
    auto forwarder = start(c);
    ASSERT_TRUE(forwarder->submit(Frame(1)));
    // The 503 reply is in, so the frame is delivered by a second try that happens after the disk
    // is full.
    ASSERT_TRUE(server.awaitPosts(1));
    FillDisk(disk / "filler");  // before the second try delivers the frame
    const auto said = [&](const std::string& start) {
        const auto messages = observer.messages();
        return std::count_if(messages.begin(), messages.end(),
                             [&](const std::string& m) { return m.starts_with(start); });
    };
    // The first write to meet the full disk gives a message starting "cannot write".
    ASSERT_TRUE(Eventually([&] { return said("cannot write") == 1; }))
        << ::testing::PrintToString(observer.messages());
    // The journal's last page takes a few frames more before it meets the full disk too.
    int queued = 1;
    while (queued < 1000 && forwarder->submit(Frame(++queued))) {
    }
    ASSERT_LT(queued, 1000);
    EXPECT_TRUE(Eventually([&] {
        return said("frames could not be queued for forwarding: cannot write ") == 1;
    })) << ::testing::PrintToString(observer.messages());
    const auto messages = observer.messages();
    // Only one message in all carries the system's "No space left on device" text.
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [](const std::string& m) {
                                return m.find("No space left on device") != std::string::npos;
                            }),
              1)
        << ::testing::PrintToString(messages);
    fs::remove(disk / "filler");
    EXPECT_EQ(forwarder->waitUntilEmpty(20s), 0u);
    forwarder.reset();
    ::umount2(disk.c_str(), MNT_DETACH);
}

// Frames kept in memory go to the queue one at a time as delivery makes room, not as one
// batch that never fits.
TEST_F(ForwarderTest, HeldFramesAreQueuedAsDeliveryMakesRoom) {
    const fs::path disk = dir.path() / "disk";
    if (!OwnTmpfs(disk, "64k")) {
        GTEST_SKIP() << "no private mount namespace here (unshare needs root or user "
                        "namespaces); the full-disk case is not run";
    }
    SidsServer server({"200"});
    auto c = config(server.url());
    c.queueFolder = disk / "queue";
    c.heldRetry = 50ms;
    c.parallel = 4;
    auto forwarder = start(c);
    for (int i = 0; i < 2000; ++i)
        (void)forwarder->submit(
            SharedFrame{1'710'064'383'045 + i * 1000, std::vector<std::uint8_t>(61, 0x33)});
    EXPECT_GT(forwarder->status().held, 0u);
    EXPECT_EQ(forwarder->waitUntilEmpty(120s), 0u);
    EXPECT_EQ(forwarder->status().delivered, 2000u);
    EXPECT_EQ(server.posts().size(), 2000u);
    EXPECT_EQ(forwarder->status().dropped, 0u);
    forwarder.reset();
    ::umount2(disk.c_str(), MNT_DETACH);
}

TEST_F(ForwarderTest, AQueueThatCannotKeepItsPlaceStopsPosting) {
    SidsServer server({"200"});
    auto c = config(server.url());
    // A non-empty directory named position.tmp stands where the queue writes its place.
    fs::create_directories(c.queueFolder / "position.tmp" / "inside");  // in the way
    auto forwarder = start(c);
    ASSERT_TRUE(forwarder->submit(Frames(20)));
    // Forwarding stops on the write failure, so frames remain and fewer than 20 reach the server.
    EXPECT_GT(forwarder->waitUntilEmpty(10s), 0u);
    const std::string fault = forwarder->status().settingsFault;
    EXPECT_NE(fault.find("Forwarding stopped: cannot write"), std::string::npos) << fault;
    EXPECT_LT(server.posts().size(), 20u);
}

TEST_F(ForwarderTest, ReceptionTimesAServerCannotTakeAreCountedNotPosted) {
    SidsServer server({"200"});
    auto forwarder = start(config(server.url()));
    // 2300-01-01 and 1600-01-01: sent as nanoseconds since 1970 they would wrap.
    const std::vector<SharedFrame> frames{
        {10'413'792'000'000, {1}}, {-11'676'096'000'000, {2}}, Frame(3)};
    ASSERT_TRUE(forwarder->submit(frames));
    EXPECT_EQ(forwarder->waitUntilEmpty(10s), 0u);
    EXPECT_EQ(forwarder->status().outOfRange, 2u);
    EXPECT_EQ(Received(server), std::vector<int>{3});
}

}  // namespace
}  // namespace orsel
