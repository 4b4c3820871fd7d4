// TCP client sockets over the POSIX calls. Sends use MSG_NOSIGNAL: a peer that has
// closed the connection must give an error, not end the program with SIGPIPE.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/plat_sock.h"

// POSIX sockets need no setup for the process, so there is nothing to fail here and nothing for
// PlatSock_Cleanup to undo.
bool PlatSock_Startup(void)
{
    return true;
}

void PlatSock_Cleanup(void) {}

// Returns -1 when no socket could be made. Close-on-exec keeps the descriptor out of programs this
// process starts.
int PlatSock_Create(void)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0) {
        // A peer that stops reading fails the send, one that stops writing fails a
        // receive, after 10 s: no call on this socket blocks for longer.
        struct timeval limit = { 10, 0 };
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    }
    return fd;
}

// Accepts only the four-part decimal form. The address is stored in network byte order, as
// PlatSock_Connect expects it; on false *ip is untouched.
bool PlatSock_IsDotted(const char *host, uint32_t *ip)
{
    struct in_addr addr;
    if (!host || inet_pton(AF_INET, host, &addr) != 1)
        return false;
    *ip = addr.s_addr;
    return true;
}

bool PlatSock_Resolve(const char *host, uint32_t *ip)
{
    if (!host || !host[0])
        return false;
    struct addrinfo hints;
    std::memset(&hints, 0, sizeof(hints));
    // Asking for IPv4 only is what makes the cast to sockaddr_in below valid.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo *res = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &res) != 0 || !res)
        return false;
    *ip = ((const struct sockaddr_in *)res->ai_addr)->sin_addr.s_addr;
    // The list belongs to the resolver, so the first address is copied out before it is freed.
    freeaddrinfo(res);
    return true;
}

// Connects in non-blocking mode so that poll can bound the wait. On failure the descriptor stays
// open and remains the caller's to close.
bool PlatSock_Connect(int fd, uint32_t ip, int port, int timeoutMs)
{
    if (fd < 0 || port <= 0 || port > 65535)
        return false;
    struct sockaddr_in addr;
    std::memset(&addr, 0, sizeof(addr));
    addr.sin_family = AF_INET;
    addr.sin_port = htons((uint16_t)port);
    addr.sin_addr.s_addr = ip;
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0)
        return false;
    bool ok = connect(fd, (const struct sockaddr *)&addr, sizeof(addr)) == 0;
    if (!ok && (errno == EINPROGRESS || errno == EINTR)) {
        struct pollfd pfd = { fd, POLLOUT, 0 };
        int rc;
        do {
            rc = poll(&pfd, 1, timeoutMs < 0 ? 0 : timeoutMs);
        } while (rc < 0 && errno == EINTR);
        // A refused connection also makes the socket writable, so poll returning 1 is not enough:
        // SO_ERROR tells success (0) from failure. On a timeout rc is 0 and the result is false.
        int err = 0;
        socklen_t len = sizeof(err);
        ok = rc == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
    }
    fcntl(fd, F_SETFL, flags);               // blocking again for send and recv
    return ok;
}

// Repeats until all is sent: if 600 of 1000 bytes are taken, the next call sends the remaining
// 400. After false, part of the data may already have gone out.
bool PlatSock_Send(int fd, const void *p, int n)
{
    const char *at = (const char *)p;
    while (n > 0) {
        ssize_t sent = send(fd, at, (size_t)n, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        at += sent;
        n -= (int)sent;
    }
    return true;
}

int PlatSock_WaitReadable(int fd, int ms)
{
    struct pollfd pfd;
    pfd.fd = fd;
    pfd.events = POLLIN;
    pfd.revents = 0;
    int rc = poll(&pfd, 1, ms < 0 ? 0 : ms);
    // A signal looks like a timeout, so the caller just waits again.
    if (rc < 0)
        return errno == EINTR ? 0 : -1;
    if (rc == 0)
        return 0;
    if (pfd.revents & POLLNVAL)
        return -1;
    return 1;                                // data, end of stream or an error to read
}

// Returns 0 at the end of the stream and -1 on an error, which includes the receive time limit
// running out.
int PlatSock_Recv(int fd, void *p, int n)
{
    ssize_t got;
    do {
        got = recv(fd, p, (size_t)n, 0);
    } while (got < 0 && errno == EINTR);
    return got < 0 ? -1 : (int)got;
}

// Counts the bytes that can be read without waiting.
int PlatSock_Pending(int fd)
{
    int n = 0;
    if (ioctl(fd, FIONREAD, &n) != 0)
        return -1;
    return n;
}

// Turns off Nagle's algorithm, so small sends leave without waiting for earlier data to be
// acknowledged.
bool PlatSock_SetNoDelay(int fd)
{
    int one = 1;
    return setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one)) == 0;
}

// The -1 of a failed PlatSock_Create may be passed and is ignored.
void PlatSock_Close(int fd)
{
    if (fd >= 0)
        close(fd);
}
