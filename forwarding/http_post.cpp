/*
 * Sends one form body with libcurl and reports what came of it, following 307 and 308 redirects
 * itself. post() loops over postOnce(), checking each redirect's target before posting to it
 * again. One easy handle, made in the constructor, is reused for every post, so connections stay
 * open between posts. Each postOnce() sets the options afresh and collects its results through
 * callbacks: OnHeader fills m_statusLine, KeepBody fills the reply's body, and OnProgress polls
 * the cancel flag. The status line, error buffer and handle belong to the poster, so its posts
 * must run one at a time.
 */
#include "forwarding/http_post.h"

#include <curl/curl.h>

#include <cctype>
#include <mutex>
#include <string_view>

namespace orsel {

namespace {

CURL* Handle(void* curl) {
    return static_cast<CURL*>(curl);
}

// Keeps the last status line ("HTTP/1.1 503 Service Unavailable") for the failure text.
std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
    // Each call carries one header line, CRLF included. Only status lines are kept, and a later
    // one overwrites an earlier one.
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
        *static_cast<std::string*>(user) = line;
    }
    // Returning any other count would make libcurl abort the transfer.
    return size * count;
}

// A reply's body is read up to kLongestBody: a server sending without end cannot hold a
// post.
constexpr std::size_t kLongestBody = 64 * 1024;

std::size_t KeepBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& read = *static_cast<std::string*>(user);
    // Returning 0 makes libcurl stop with CURLE_WRITE_ERROR, which postOnce() treats as a cut
    // body. For example, with 60 KiB read, an 8 KiB chunk would give 68 KiB, more than 65536, so
    // the 60 KiB stay and the rest is dropped.
    if (read.size() + size * count > kLongestBody) return 0;
    read.append(data, size * count);
    return size * count;
}

bool IsWebAddress(std::string_view url) {
    return url.starts_with("http://") || url.starts_with("https://") || url.starts_with("/") ||
           url.find("://") == std::string_view::npos;
}

std::string Lowered(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// "http://host:port" of an absolute URL by libcurl's own parser (the host in lower case, the
// scheme's port where none is given); empty where it cannot be read.
std::string OriginOf(const std::string& url) {
    CURLU* parsed = curl_url();
    std::string origin;
    char* scheme = nullptr;
    char* host = nullptr;
    char* port = nullptr;
    if (parsed != nullptr && curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
        origin = Lowered(std::string(scheme) + "://" + host + ":" + port);
    }
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
    curl_url_cleanup(parsed);
    return origin;
}

int OnProgress(void* cancel, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A nonzero return makes libcurl end the transfer with CURLE_ABORTED_BY_CALLBACK. libcurl
    // calls this from time to time during the transfer, so setting the flag takes effect soon but
    // not at once.
    return static_cast<const std::atomic<bool>*>(cancel)->load() ? 1 : 0;
}

// "HTTP 503 Service Unavailable" from the status line (the reason may be missing).
std::string StatusText(std::string_view statusLine, long status) {
    // The number comes from libcurl; the status line only adds the reason. "HTTP/1.1 503 Service
    // Unavailable" gives "HTTP 503 Service Unavailable", while "HTTP/2 404" has no second space
    // and gives "HTTP 404".
    std::string text = "HTTP " + std::to_string(status);
    const std::size_t code = statusLine.find(' ');
    const std::size_t reason =
        code == std::string_view::npos ? code : statusLine.find(' ', code + 1);
    if (reason != std::string_view::npos && reason + 1 < statusLine.size()) {
        text += ' ';
        text += statusLine.substr(reason + 1);
    }
    return text;
}

}  // namespace

HttpPoster::HttpPoster() {
    static std::once_flag once;
    // curl_global_init must run once, before any handle is made, whichever poster comes first.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    m_curl = curl_easy_init();
    // The empty "Expect:" header keeps libcurl from sending "Expect: 100-continue" and waiting for
    // the server's go-ahead before sending the body.
    m_headers = curl_slist_append(m_headers, "Expect:");
}

HttpPoster::~HttpPoster() {
    curl_easy_cleanup(Handle(m_curl));
    curl_slist_free_all(m_headers);
}

void HttpPoster::addHeader(const std::string& line) {
    m_headers = curl_slist_append(m_headers, line.c_str());
    // The header name before the colon is compared in lower case, so "authorization: Bearer x"
    // also counts as credentials for the checks in post().
    if (Lowered(line.substr(0, line.find(':'))) == "authorization") m_credentialHeader = true;
}

void HttpPoster::setBasicAuth(std::string user, std::string password) {
    m_user = std::move(user);
    m_password = std::move(password);
}

PostReply HttpPoster::post(const std::string& url, const std::string& body,
                           std::chrono::milliseconds timeout, const std::atomic<bool>& cancel) {
    // At most kHops redirects are followed: five posts in all. If the last one still redirects,
    // its reply is returned as it came, with `location` set.
    constexpr int kHops = 4;
    std::string target = url;
    PostReply reply;
    for (int hop = 0; hop <= kHops; ++hop) {
        reply = postOnce(target, body, timeout, cancel);
        // Other 3xx replies are returned unfollowed, with their failure text and location.
        if (reply.status != 307 && reply.status != 308) break;
        if (reply.location.empty() || hop == kHops) break;
        if (!IsWebAddress(reply.location)) {
            reply.failure += " to " + reply.location + " (not an http:// or https:// address)";
            break;
        }
        if (target.starts_with("https:") && !reply.location.starts_with("https:")) {
            reply.failure += " to " + reply.location + " (not followed from https to http)";
            break;
        }
        // Credentials never go to a server they were not given for.
        const bool credentials = m_credentialHeader || !m_user.empty() || !m_password.empty();
        if (credentials && OriginOf(reply.location) != OriginOf(target)) {
            reply.failure += " to " + reply.location +
                             " (not followed to another server: the credentials are for " +
                             OriginOf(target) + ")";
            break;
        }
        target = reply.location;
    }
    return reply;
}

PostReply HttpPoster::postOnce(const std::string& url, const std::string& body,
                               std::chrono::milliseconds timeout, const std::atomic<bool>& cancel) {
    PostReply reply;
    CURL* curl = Handle(m_curl);
    if (curl == nullptr) {
        reply.failure = "libcurl could not be started";
        return reply;
    }
    // The handle is reused, so the previous post's status line and error text are cleared first.
    m_statusLine.clear();
    m_errorBuffer[0] = '\0';
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // The body is given by pointer and size; `body` outlives curl_easy_perform because the caller
    // holds it for the whole call.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, m_headers);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, m_userAgent.c_str());
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &m_statusLine);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &KeepBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
    if (!m_user.empty() || !m_password.empty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, m_user.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, m_password.c_str());
    }
    // libcurl calls the progress callback only while NOPROGRESS is 0.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    // The const_cast is there only to fit libcurl's void* argument; OnProgress only loads the
    // flag.
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(&cancel));
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, m_errorBuffer);

    const CURLcode result = curl_easy_perform(curl);
    // A body longer than kLongestBody ends the transfer; the status stands.
    const bool bodyCut = result == CURLE_WRITE_ERROR;
    if (result != CURLE_OK && !bodyCut) {
        reply.cancelled = result == CURLE_ABORTED_BY_CALLBACK;
        reply.failure = m_errorBuffer[0] != '\0' ? m_errorBuffer : curl_easy_strerror(result);
        return reply;
    }
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    curl_off_t retryAfter = 0;
    // libcurl reports Retry-After in seconds and gives 0 when the reply has none.
    if (curl_easy_getinfo(curl, CURLINFO_RETRY_AFTER, &retryAfter) == CURLE_OK && retryAfter > 0) {
        reply.retryAfter = std::chrono::seconds(retryAfter);
    }
    // Any status outside 2xx, redirects included, gets a failure text; post() adds to it when it
    // refuses to follow a redirect.
    if (!reply.delivered()) reply.failure = StatusText(m_statusLine, reply.status);
    char* location = nullptr;
    // Because automatic following is not turned on, CURLINFO_REDIRECT_URL gives the absolute URL
    // libcurl would have gone to. It is copied here, before the handle is used again.
    if (reply.status >= 300 && reply.status <= 399 &&
        curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location) {
        reply.location = location;
    }
    return reply;
}

}  // namespace orsel
