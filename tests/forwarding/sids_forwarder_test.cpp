// The sender against a scripted local server: what arrives, in which order, and what
// happens when the server fails, refuses, is slow, is down or the sender is killed.
#include <gtest/gtest.h>

#include <mutex>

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

SharedFrame Frame(int i) {
    return {1'710'064'383'045 + i * 1000,
            {0x4F, 0x52, static_cast<std::uint8_t>(i), 0xC0, 0xDB, 0x00, 0x0A, 0x20, 0x2B, 0xFF}};
}

std::vector<SharedFrame> Frames(int count) {
    std::vector<SharedFrame> frames;
    for (int i = 0; i < count; ++i) frames.push_back(Frame(i));
    return frames;
}

std::string Hex(const SharedFrame& frame) {
    return testing::Hex(frame.payload);
}

class ForwarderTest : public ::testing::Test {
  protected:
    ForwardingConfig config(const std::string& url) {
        ForwardingConfig c;
        c.station = {url, 51074, "OE3xyz", -33.8688, 16.4};
        c.queueFolder = dir.path() / "queue";
        c.version = "0.3";
        c.timeout = 2s;
        c.firstRetryDelay = 20ms;
        c.longestRetryDelay = 80ms;
        return c;
    }
    std::unique_ptr<SidsForwarder> start(const ForwardingConfig& c) {
        std::string error;
        auto forwarder = SidsForwarder::start(c, observer, error);
        EXPECT_TRUE(forwarder) << error;
        return forwarder;
    }
    // The frame numbers in the order the server got them.
    static std::vector<int> Received(const SidsServer& server) {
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
    const std::map<std::string, std::string> expected{{"noradID", "51074"},
                                                      {"source", "OE3xyz"},
                                                      {"timestamp", "2024-03-10T09:53:06.045Z"},
                                                      {"frame", "4F5203C0DB000A202BFF"},
                                                      {"locator", "longLat"},
                                                      {"longitude", "16.4E"},
                                                      {"latitude", "33.8688S"},
                                                      {"version", "0.3"}};
    EXPECT_EQ(posts[0].fields, expected);
    EXPECT_TRUE(Eventually([&] {
        const auto s = observer.statuses();
        return !s.empty() &&
               ForwardingStatusText(s.back()) == "1 frame forwarded to 127.0.0.1, 0 waiting";
    }));
}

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
    EXPECT_EQ(forwarder->status().lastFailure, "");
    EXPECT_EQ(forwarder->status().delivered, 6u);
    EXPECT_TRUE(observer.messages().empty());
}

TEST_F(ForwarderTest, DownServerThenTheNextRunDeliversTheQueue) {
    {
        auto forwarder = start(config(testing::DownUrl()));
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(forwarder->submit(Frame(i)));
        EXPECT_EQ(forwarder->waitUntilEmpty(300ms), 3u);
        const auto status = forwarder->status();
        EXPECT_EQ(status.waiting, 3u);
        EXPECT_NE(status.lastFailure, "");
    }
    SidsServer server({"200"});
    auto forwarder = start(config(server.url()));
    ASSERT_TRUE(forwarder->submit(Frame(7)));
    EXPECT_EQ(forwarder->waitUntilEmpty(10s), 0u);
    EXPECT_EQ(Received(server), (std::vector<int>{0, 1, 2, 7}));
}

TEST_F(ForwarderTest, RefusedFramesAreDroppedWithOneMessagePerStatus) {
    SidsServer server({"400", "400", "404", "400", "200"});
    auto forwarder = start(config(server.url()));
    ASSERT_TRUE(forwarder->submit(Frames(6)));
    EXPECT_EQ(forwarder->waitUntilEmpty(10s), 0u);
    EXPECT_EQ(Received(server), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    const auto status = forwarder->status();
    EXPECT_EQ(status.delivered, 2u);
    EXPECT_EQ(status.dropped, 4u);
    EXPECT_TRUE(Eventually([&] { return observer.messages().size() == 2; }));
    const auto messages = observer.messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0],
              "127.0.0.1 refused a frame with HTTP 400 Bad Request; frames it refuses so are "
              "dropped");
    EXPECT_NE(messages[1].find("HTTP 404 Not Found"), std::string::npos);
}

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

TEST_F(ForwarderTest, KilledBetweenPostAndReplyTheFrameGoesAtTheNextRun) {
    const SharedFrame frame = Frame(5);
    {
        SidsServer holding({"hold"});
        ChildProcess child({ORSEL_FORWARD_CHILD, (dir.path() / "queue").string(), holding.url(),
                            std::to_string(frame.rxMillis), Hex(frame)},
                           dir.path() / "child.out", dir.path() / "child.err");
        ASSERT_TRUE(holding.awaitPosts(1)) << testing::Slurp(dir.path() / "child.err");
        child.signal(SIGKILL);
        EXPECT_EQ(child.wait(), 128 + SIGKILL);
    }
    SidsServer server({"200"});
    auto forwarder = start(config(server.url()));
    EXPECT_EQ(forwarder->waitUntilEmpty(10s), 0u);
    const auto posts = server.posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].fields.at("frame"), Hex(frame));
    EXPECT_EQ(posts[0].fields.at("timestamp"), "2024-03-10T09:53:08.045Z");
}

TEST_F(ForwarderTest, StoppingDuringAPostKeepsTheFrame) {
    SidsServer holding({"hold"});
    auto c = config(holding.url());
    c.timeout = 30s;
    auto forwarder = start(c);
    ASSERT_TRUE(forwarder->submit(Frame(1)));
    ASSERT_TRUE(holding.awaitPosts(1));
    const auto before = std::chrono::steady_clock::now();
    forwarder.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 10s);  // the post was abandoned
    std::string error;
    auto queue = FrameQueue::open(dir.path() / "queue", error);
    ASSERT_TRUE(queue) << error;
    EXPECT_EQ(queue->size(), 1u);
}

}  // namespace
}  // namespace orsel
