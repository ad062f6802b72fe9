#pragma once

#include <atomic>
#include <chrono>
#include <optional>
#include <string>

struct curl_slist;

namespace orsel {

// What came of one post.
struct PostReply {
    long status = 0;      // the HTTP status; 0 when no reply came (connection, timeout)
    std::string failure;  // why it failed: libcurl's text, or "HTTP 503 Service Unavailable"
    std::optional<std::chrono::seconds> retryAfter;  // the reply's Retry-After, when given
    std::string location;    // where a redirect that was not followed points
    bool cancelled = false;  // stopped by the cancel flag
    std::string body;        // the reply's body, up to 64 KiB

    [[nodiscard]] bool delivered() const { return status >= 200 && status <= 299; }
};

// Posts form bodies with libcurl, one at a time, keeping the connection open between posts.
// Certificates and host names are verified (libcurl's defaults, the system's CA store);
// only http:// and https:// are used. 307 and 308 are followed for the same post (a few
// hops, never from https to http nor to another scheme, and never to another server while
// credentials are set: an Authorization header or a user name and password); other
// redirects are not followed.
// A reply's body is read up to 64 KiB.
class HttpPoster {
  public:
    HttpPoster();
    ~HttpPoster();
    HttpPoster(const HttpPoster&) = delete;
    HttpPoster& operator=(const HttpPoster&) = delete;

    // POSTs `body` as application/x-www-form-urlencoded; gives up after `timeout` in all, or
    // soon after `cancel` is set.
    [[nodiscard]] PostReply post(const std::string& url, const std::string& body,
                                 std::chrono::milliseconds timeout,
                                 const std::atomic<bool>& cancel);

    // "ORSEL-Telemetry/<version>" is sent as the User-Agent.
    void setUserAgent(std::string agent) { m_userAgent = std::move(agent); }
    // Header lines sent with every post from now on ("Content-Type: text/plain" replaces
    // the form's), and a user name and password for HTTP basic authentication.
    void addHeader(const std::string& line);
    void setBasicAuth(std::string user, std::string password);

  private:
    [[nodiscard]] PostReply postOnce(const std::string& url, const std::string& body,
                                     std::chrono::milliseconds timeout,
                                     const std::atomic<bool>& cancel);

    void* m_curl = nullptr;
    curl_slist* m_headers = nullptr;
    std::string m_userAgent = "ORSEL-Telemetry";
    std::string m_user;
    std::string m_password;
    bool m_credentialHeader = false;  // an Authorization header was added
    std::string m_statusLine;
    char m_errorBuffer[256] = {};
};

}  // namespace orsel
