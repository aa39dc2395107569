/*
 * Runs a one-thread HTTP test server on the loopback address. The constructor binds a listener on
 * a free port and starts serve(), which polls the listener and hands each accepted connection to
 * answer(), so connections are served one after another, never together. answer() reads the
 * request head, records it under mutex_, picks the reply by how many requests came before, then
 * sends its head, its drip bytes and its hold. The destructor raises stop_, which every loop and
 * wait checks, joins the thread and only then closes the listener. requests() and targets() may be
 * called from the test thread while serving goes on.
 */
#include "census_server.h"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace glw::test {

namespace {

// Upper bound on a reply's holdMs, so no connection is held open longer than ten seconds.
constexpr int kMaxHoldMs = 10000;
// Reading stops once the head is this long; what was read so far is recorded as it is.
constexpr std::size_t kMaxRequestBytes = 16384;

int listenOnLoopback(int& port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, read back below with getsockname, so tests
    // running side by side do not collide.
    address.sin_port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 8) != 0) {
        close(fd);
        throw std::runtime_error("bind or listen failed");
    }
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

bool sendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        // MSG_NOSIGNAL turns a write to a client that already hung up into an error instead of
        // SIGPIPE, which would end the whole test process.
        const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

Reply httpReply(int status, const std::string& body, const std::string& extraHeaders) {
    Reply reply;
    reply.head = "HTTP/1.1 " + std::to_string(status) +
                 " Status\r\nContent-Length: " + std::to_string(body.size()) +
                 "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
    return reply;
}

CensusServer::CensusServer(Reply reply) : CensusServer(std::vector<Reply>{std::move(reply)}) {}

CensusServer::CensusServer(std::vector<Reply> replies) : replies_(std::move(replies)) {
    listener_ = listenOnLoopback(port_);
    thread_ = std::thread([this] { serve(); });
}

CensusServer::~CensusServer() {
    stop_ = true;
    thread_.join();
    close(listener_);
}

std::string CensusServer::baseUrl() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

std::vector<std::string> CensusServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<std::string> CensusServer::targets() const {
    std::vector<std::string> out;
    for (const auto& request : requests()) {
        const auto first = request.find(' ');
        // The target lies between the first two spaces of the request line, so "GET /x HTTP/1.1"
        // gives "/x"; a head without two spaces gives "", which keeps the indices in step with
        // requests().
        const auto second = request.find(' ', first + 1);
        if (first == std::string::npos || second == std::string::npos)
            out.push_back("");
        else
            out.push_back(request.substr(first + 1, second - first - 1));
    }
    return out;
}

// Waits in 10 ms steps so the destructor never waits long; false means stop_ was raised and the
// caller drops the rest of the reply.
bool CensusServer::sleepUnlessStopped(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!stop_) {
        if (std::chrono::steady_clock::now() >= end) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void CensusServer::serve() {
    while (!stop_) {
        pollfd p{listener_, POLLIN, 0};
        // The 20 ms timeout lets the loop see stop_ even when no client connects.
        if (poll(&p, 1, 20) <= 0) continue;
        const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        answer(client);
        close(client);
    }
}

void CensusServer::answer(int client) {
    // Read the request's head, for two seconds at most.
    std::string request;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < kMaxRequestBytes &&
           std::chrono::steady_clock::now() < deadline && !stop_) {
        pollfd p{client, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        char buf[4096];
        const ssize_t n = recv(client, buf, sizeof buf, 0);
        if (n <= 0) break;
        request.append(buf, static_cast<std::size_t>(n));
    }
    size_t index = 0;
    {
        std::lock_guard lock(mutex_);
        // The request numbered n (from 0) takes reply n, and once the list is used up each later
        // request takes the last one: with 2 replies, requests 0, 1, 2 take replies 0, 1, 1.
        index = std::min(requests_.size(), replies_.size() - 1);
        requests_.push_back(request.substr(0, request.find("\r\n\r\n")));
    }
    // replies_ is not changed after construction, so it is read outside the lock.
    const Reply& reply = replies_[index];
    if (!sendAll(client, reply.head.data(), reply.head.size())) return;
    for (const char c : reply.drip) {
        if (!sleepUnlessStopped(reply.dripMs) || !sendAll(client, &c, 1)) return;
    }
    sleepUnlessStopped(std::min(reply.holdMs, kMaxHoldMs));
}

// The port was free a moment ago and its listener is closed again, so a connection to it is
// refused rather than left waiting.
int closedPort() {
    int port = 0;
    close(listenOnLoopback(port));
    return port;
}

} // namespace glw::test
