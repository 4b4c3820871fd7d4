#pragma once
// TCP client sockets (IPv4). A peer that closes the connection never raises a signal;
// every wait is bounded by its caller's timeout.

#include <cstdint>

bool PlatSock_Startup(void);
void PlatSock_Cleanup(void);
// A new stream socket; -1 on failure.
int PlatSock_Create(void);
// A dotted IPv4 address ("127.0.0.1") into *ip (network byte order); false otherwise.
bool PlatSock_IsDotted(const char *host, uint32_t *ip);
// A host name into its first IPv4 address (network byte order).
bool PlatSock_Resolve(const char *host, uint32_t *ip);
// Connects to ip (network byte order) and port (host byte order), waiting at most
// timeoutMs (an unreachable host would otherwise hold the caller for minutes).
bool PlatSock_Connect(int fd, uint32_t ip, int port, int timeoutMs = 10000);
// Sends all n bytes (over as many calls as it takes); false on any failure, or when
// the peer accepts nothing for 10 s.
bool PlatSock_Send(int fd, const void *p, int n);
// 1 readable (data or end of stream), 0 timed out, -1 error.
int PlatSock_WaitReadable(int fd, int ms);
// Receives up to n bytes: the count, 0 at end of stream, -1 on error (or after 10 s
// without data: wait with PlatSock_WaitReadable first).
int PlatSock_Recv(int fd, void *p, int n);
// The bytes waiting to be read; -1 on error.
int PlatSock_Pending(int fd);
bool PlatSock_SetNoDelay(int fd);
void PlatSock_Close(int fd);
