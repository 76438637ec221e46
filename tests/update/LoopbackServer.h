// A small HTTP/1.1 server on 127.0.0.1 (ephemeral port) for the update tests: each request is
// answered by a handler; replies can trickle out slowly, and every request head is recorded.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace updatetest
{

class LoopbackServer
{
public:
    struct Reply
    {
        int status = 200;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        size_t chunkSize = 0;   // > 0: send the body in chunks of this size...
        int chunkDelayMs = 0;   // ...with this pause before each chunk
        long long declaredLength = -1;  // Content-Length to send; -1: the body's size
        bool sendLength = true;         // false: no Content-Length, the body ends when the connection closes
        bool silent = false;            // true: read the request, then answer nothing while the client waits
    };

    using Handler = std::function<Reply (const std::string& path)>;

    explicit LoopbackServer (Handler handler);
    ~LoopbackServer();

    int port() const { return boundPort; }
    std::string url (const std::string& path) const;

    /** Request heads received so far, in order. */
    std::vector<std::string> requests() const;

    /** Replies that stopped because the client went away before the whole body was sent. */
    int abandonedReplies() const { return abandoned.load(); }

    /** A port on 127.0.0.1 that nothing listens on. */
    static int closedPort();

private:
    void acceptLoop();
    void serve (int fd);

    Handler handler;
    int listenFd = -1;
    int boundPort = 0;
    std::atomic<bool> stopping { false };
    std::atomic<int> abandoned { 0 };
    mutable std::mutex mutex;
    std::vector<std::string> heads;
    std::vector<std::thread> workers;
    std::thread acceptor;
};

} // namespace updatetest
