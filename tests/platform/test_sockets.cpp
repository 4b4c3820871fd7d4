// TCP client sockets against a server on 127.0.0.1: sending and receiving, pending
// bytes, bounded waits, a peer that goes away (no SIGPIPE), refused connections.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "platform/plat_sock.h"

// A listening socket on an ephemeral port of 127.0.0.1.
static int Listen(int *port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in addr;
    std::memset(&addr, 0, sizeof(addr));
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, (struct sockaddr *)&addr, sizeof(addr)) != 0 || listen(fd, 1) != 0) {
        close(fd);
        return -1;
    }
    socklen_t len = sizeof(addr);
    getsockname(fd, (struct sockaddr *)&addr, &len);
    *port = ntohs(addr.sin_port);
    return fd;
}

TEST(Sockets, AddressesAndRefusedConnection)
{
    uint32_t ip = 0;
    ASSERT_TRUE(PlatSock_IsDotted("127.0.0.1", &ip));
    EXPECT_EQ(ip, htonl(INADDR_LOOPBACK));
    EXPECT_FALSE(PlatSock_IsDotted("localhost", &ip));
    EXPECT_FALSE(PlatSock_IsDotted("", &ip));
    EXPECT_FALSE(PlatSock_Resolve("", &ip));

    int port;
    int server = Listen(&port);
    ASSERT_GE(server, 0);
    close(server);                           // nobody listens there now
    int fd = PlatSock_Create();
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(PlatSock_Connect(fd, htonl(INADDR_LOOPBACK), port, 2000));
    PlatSock_Close(fd);
}

TEST(Sockets, ExchangeWaitsAndAPeerThatCloses)
{
    ASSERT_TRUE(PlatSock_Startup());
    int port;
    int server = Listen(&port);
    ASSERT_GE(server, 0);
    int peer = -1;
    std::thread acceptor([&] { peer = accept(server, nullptr, nullptr); });
    int fd = PlatSock_Create();
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(PlatSock_Connect(fd, htonl(INADDR_LOOPBACK), port));
    acceptor.join();
    ASSERT_GE(peer, 0);
    EXPECT_TRUE(PlatSock_SetNoDelay(fd));

    EXPECT_EQ(PlatSock_WaitReadable(fd, 50), 0);            // a silent peer: time out
    ASSERT_EQ(write(peer, "hello", 5), 5);
    ASSERT_EQ(PlatSock_WaitReadable(fd, 2000), 1);
    usleep(20000);
    EXPECT_EQ(PlatSock_Pending(fd), 5);
    char buf[16];
    EXPECT_EQ(PlatSock_Recv(fd, buf, 3), 3);
    EXPECT_EQ(std::memcmp(buf, "hel", 3), 0);
    EXPECT_EQ(PlatSock_Pending(fd), 2);

    static const uint8_t data[4] = { 1, 2, 3, 4 };
    ASSERT_TRUE(PlatSock_Send(fd, data, 4));
    uint8_t got[4];
    ASSERT_EQ(read(peer, got, 4), 4);
    EXPECT_EQ(got[3], 4);

    close(peer);                             // the server goes away
    ASSERT_EQ(PlatSock_WaitReadable(fd, 2000), 1);
    EXPECT_EQ(PlatSock_Recv(fd, buf, 16), 2);
    EXPECT_EQ(PlatSock_Recv(fd, buf, 16), 0);                // end of stream
    // Sending into a closed connection fails sooner or later; it must never raise
    // SIGPIPE, which would end this test program.
    bool failed = false;
    for (int i = 0; i < 50 && !failed; i++) {
        failed = !PlatSock_Send(fd, data, 4);
        usleep(2000);
    }
    EXPECT_TRUE(failed);
    PlatSock_Close(fd);
    close(server);
    PlatSock_Cleanup();
}
