// A small HTTP server on 127.0.0.1 (a free port) for the census tests: it
// answers every connection with the same reply (or each with the next of a
// list), sent the way the test asks
// (at once, drop by drop, or left hanging), and records what it was asked.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace glw::test {

struct Reply {
    std::string head; // sent at once: status line, headers, maybe some body
    std::string drip; // then sent one byte at a time, dripMs apart
    int dripMs = 0;
    int holdMs = 0; // then the connection stays open this long (bounded)
};

// "HTTP/1.1 <status>" with Content-Length and the body.
Reply httpReply(int status, const std::string& body, const std::string& extraHeaders = {});

class CensusServer {
public:
    explicit CensusServer(Reply reply);
    // The n-th connection gets the n-th reply, the last one all after it.
    explicit CensusServer(std::vector<Reply> replies);
    ~CensusServer();
    CensusServer(const CensusServer&) = delete;
    CensusServer& operator=(const CensusServer&) = delete;

    int port() const { return port_; }
    std::string baseUrl() const;
    // The head of each request received (request line and headers).
    std::vector<std::string> requests() const;
    // The request targets ("/glw/logid.php?...") in order.
    std::vector<std::string> targets() const;

private:
    void serve();
    void answer(int client);
    bool sleepUnlessStopped(int ms);

    std::vector<Reply> replies_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

// A port on 127.0.0.1 where nothing listens (bound, then released).
int closedPort();

} // namespace glw::test
