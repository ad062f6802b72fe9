/*
 * Runs the Python scripted server as a child process for tests and reads back what it logged. The
 * constructor passes the reply list, a log path inside its own temporary folder and the port. It
 * then polls the child's standard output until the first line, the port number, appears, and
 * builds url() from it. posts() re-reads the log's tab-separated lines into LoggedPost values,
 * with each form body decoded into fields, and awaitPosts() polls that parse. DownUrl() gives a
 * loopback URL on a port taken from the system and then released.
 */
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace orsel::testing {

// One post as the scripted server logged it.
struct LoggedPost {
    // Parsed with std::stod from the line's first cell.
    double time = 0;  // seconds since the epoch
    std::string path;
    std::string contentType;
    std::string reply;
    std::string body;
    // Filled by splitting body at '&'; a pair without '=' is skipped, and a repeated key keeps its
    // last value.
    std::map<std::string, std::string> fields;  // the body's fields, decoded
};

// The value of a form body decoded ("%2B" → "+", "+" → " ").
inline std::string FormDecode(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '%' needs two characters after it; one too near the end is copied as it stands, so
        // "a%2" stays "a%2".
        if (text[i] == '%' && i + 2 < text.size()) {
            // The two characters are read as base 16, so "%2B" gives 43, which is '+'; the i += 2
            // and the loop's ++i step past all three.
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i] == '+' ? ' ' : text[i];
        }
    }
    return out;
}

// Bytes as the frame field carries them: upper-case hex.
inline std::string Hex(const std::vector<std::uint8_t>& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    // High nibble first: byte 0x0F gives "0F" and 0xAB gives "AB".
    for (const auto b : bytes) hex += {kDigits[b >> 4], kDigits[b & 15]};
    return hex;
}

// tests/forwarding/sids_server.py run as a child: a telemetry database on 127.0.0.1.
class SidsServer {
  public:
    // Starts the server with these replies (the last repeats); url() is empty when it failed.
    // A port of 0 lets the system pick one.
    explicit SidsServer(const std::vector<std::string>& replies, int timeoutSeconds = 60,
                        int port = 0) {
        // m_dir is declared before m_process, so it already exists here and log() can name a file
        // inside it.
        std::vector<std::string> args{"python3",   ORSEL_SIDS_SERVER,
                                      "--log",     log().string(),
                                      "--timeout", std::to_string(timeoutSeconds),
                                      "--port",    std::to_string(port)};
        // Each reply gets its own "--reply" flag, in the given order.
        for (const auto& r : replies) args.insert(args.end(), {"--reply", r});
        m_process = std::make_unique<ChildProcess>(args, m_dir.path() / "server.out",
                                                   m_dir.path() / "server.err");
        // If the first line never arrives before Eventually gives up, m_url stays empty.
        Eventually([&] {
            const std::string text = Slurp(m_dir.path() / "server.out");
            // Only a complete first line is used; a partly written port number would give a wrong
            // URL.
            if (text.find('\n') == std::string::npos) return false;
            m_url = "http://127.0.0.1:" + text.substr(0, text.find('\n')) + "/api/telemetry";
            return true;
        });
    }

    [[nodiscard]] const std::string& url() const { return m_url; }
    [[nodiscard]] std::filesystem::path log() const { return m_dir.path() / "posts.log"; }
    [[nodiscard]] std::string errors() const { return Slurp(m_dir.path() / "server.err"); }

    [[nodiscard]] std::vector<LoggedPost> posts() const {
        std::vector<LoggedPost> posts;
        const std::string text = Slurp(log());
        std::size_t at = 0;
        // Only lines ending in '\n' are read, so a line the server is still writing is left for a
        // later call.
        for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
            std::vector<std::string> cells;
            std::size_t from = at;
            for (std::size_t tab; (tab = text.find('\t', from)) < end; from = tab + 1)
                cells.push_back(text.substr(from, tab - from));
            cells.push_back(text.substr(from, end - from));
            // Lines without exactly five cells are skipped rather than parsed.
            if (cells.size() != 5) continue;
            LoggedPost& post = posts.emplace_back();
            post.time = std::stod(cells[0]);
            post.path = cells[1];
            post.contentType = cells[2];
            post.reply = cells[3];
            post.body = cells[4];
            std::size_t f = 0;
            // The <= lets an empty body or a final pair run once; for "a=1&b=%2B" the fields
            // become a = "1" and b = "+".
            while (f <= post.body.size()) {
                std::size_t amp = post.body.find('&', f);
                if (amp == std::string::npos) amp = post.body.size();
                const std::string pair = post.body.substr(f, amp - f);
                const std::size_t eq = pair.find('=');
                if (eq != std::string::npos)
                    post.fields[FormDecode(pair.substr(0, eq))] = FormDecode(pair.substr(eq + 1));
                f = amp + 1;
            }
        }
        return posts;
    }
    // Waits until the server has logged `count` posts.
    bool awaitPosts(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        // Each poll re-reads and re-parses the whole log.
        return Eventually([&] { return posts().size() >= count; }, limit);
    }

  private:
    TempDir m_dir;
    // Members are destroyed in reverse order of declaration, so this goes before m_dir.
    std::unique_ptr<ChildProcess> m_process;
    std::string m_url;
};

// A URL where nothing listens: a port bound and released again.
inline std::string DownUrl() {
    // Binding port 0 lets the system pick a free loopback port, getsockname reads which one, and
    // close releases it before the URL is built.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/api/telemetry";
}

}  // namespace orsel::testing
