#include "LoopbackServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace updatetest
{

namespace
{
int listenOnLoopback (int& port)
{
    const int fd = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, which getsockname reads back below, so tests
    // running side by side don't collide.
    addr.sin_port = 0;
    if (fd < 0 || ::bind (fd, reinterpret_cast<sockaddr*> (&addr), sizeof (addr)) != 0 || ::listen (fd, 16) != 0)
    {
        if (fd >= 0)
            ::close (fd);
        return -1;
    }
    socklen_t len = sizeof (addr);
    ::getsockname (fd, reinterpret_cast<sockaddr*> (&addr), &len);
    port = ntohs (addr.sin_port);
    return fd;
}

bool sendAll (int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a vanished
        // client into an error return instead of a SIGPIPE that would end the process.
        const auto n = ::send (fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= (size_t) n;
    }
    return true;
}

const char* reasonOf (int status)
{
    switch (status)
    {
        case 200: return "OK";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        default:  return "Status";
    }
}
} // namespace

LoopbackServer::LoopbackServer (Handler h) : handler (std::move (h))
{
    listenFd = listenOnLoopback (boundPort);
    acceptor = std::thread ([this] { acceptLoop(); });
}

LoopbackServer::~LoopbackServer()
{
    stopping = true;
    // The acceptor is joined first: after that no worker can be added, and the list can be walked
    // without the lock.
    if (acceptor.joinable())
        acceptor.join();
    for (auto& w : workers)
        if (w.joinable())
            w.join();
    if (listenFd >= 0)
        ::close (listenFd);
}

std::string LoopbackServer::url (const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string (boundPort) + path;
}

std::vector<std::string> LoopbackServer::requests() const
{
    std::lock_guard<std::mutex> l (mutex);
    return heads;
}

// Nothing listens on the port once it is closed, so connecting to it fails unless something else
// takes the number meanwhile.
int LoopbackServer::closedPort()
{
    int port = 0;
    const int fd = listenOnLoopback (port);
    if (fd >= 0)
        ::close (fd);
    return port;
}

void LoopbackServer::acceptLoop()
{
    while (! stopping && listenFd >= 0)
    {
        pollfd p { listenFd, POLLIN, 0 };
        if (::poll (&p, 1, 20) <= 0)
            continue;
        const int fd = ::accept4 (listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::lock_guard<std::mutex> l (mutex);
        workers.emplace_back ([this, fd] { serve (fd); });
    }
}

void LoopbackServer::serve (int fd)
{
    std::string head;
    char buffer[4096];
    while (head.find ("\r\n\r\n") == std::string::npos && ! stopping)
    {
        pollfd p { fd, POLLIN, 0 };
        if (::poll (&p, 1, 20) <= 0)
            continue;
        const auto n = ::recv (fd, buffer, sizeof (buffer), 0);
        if (n <= 0)
        {
            ::close (fd);
            return;
        }
        head.append (buffer, (size_t) n);
    }
    if (stopping)
    {
        ::close (fd);
        return;
    }
    {
        std::lock_guard<std::mutex> l (mutex);
        heads.push_back (head);
    }

    const auto firstSpace = head.find (' ');
    const auto secondSpace = head.find (' ', firstSpace + 1);
    const auto path = head.substr (firstSpace + 1, secondSpace - firstSpace - 1);
    const auto reply = handler (path);
    if (reply.silent)
    {
        // Hold the connection open, answering nothing, until the client gives up or the server stops.
        while (! stopping)
        {
            pollfd p { fd, POLLIN | POLLRDHUP, 0 };
            if (::poll (&p, 1, 20) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0)
                break;
        }
        abandoned += 1;
        ::close (fd);
        return;
    }

    std::string out = "HTTP/1.1 " + std::to_string (reply.status) + " " + reasonOf (reply.status) + "\r\n";
    for (const auto& [name, value] : reply.headers)
        out += name + ": " + value + "\r\n";
    const auto length = reply.declaredLength >= 0 ? (unsigned long long) reply.declaredLength
                                                  : (unsigned long long) reply.body.size();
    if (reply.sendLength)
        out += "Content-Length: " + std::to_string (length) + "\r\n";
    out += "Connection: close\r\n\r\n";

    bool complete = sendAll (fd, out.data(), out.size());
    const size_t step = reply.chunkSize > 0 ? reply.chunkSize : std::max<size_t> (reply.body.size(), 1);
    for (size_t at = 0; complete && at < reply.body.size(); at += step)
    {
        for (int waited = 0; waited < reply.chunkDelayMs && ! stopping; waited += 5)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        if (stopping)
            break;
        complete = sendAll (fd, reply.body.data() + at, std::min (step, reply.body.size() - at));
        if (complete && reply.chunkDelayMs > 0)
        {
            // Notice a client that went away, even while the kernel still takes our bytes.
            pollfd p { fd, POLLIN | POLLRDHUP, 0 };
            if (::poll (&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0)
                complete = false;
        }
    }
    if (! complete)
        abandoned += 1;
    ::shutdown (fd, SHUT_WR);
    ::close (fd);
}

} // namespace updatetest
