#pragma once
// A network-play server for the tests: listens on 127.0.0.1 only, on a port the kernel
// picks, takes the logins of a fixed number of clients, answers each with the frame
// divisor, and then runs exchanges: it reads every client's commands and input packet,
// puts each client's pad bytes into its slots (client 1 from pad 1 on, the next client
// after it), and returns to every client the scripted commands of that exchange and then
// the four pad bytes. Console commands a client sends are returned to all clients, as a
// real server does. Every wait is bounded (each receive by a few seconds, the whole run
// by a deadline); it ends when a client closes its connection.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nettest {

// One scripted server action at an exchange (counted from 0).
struct Action {
    enum Kind { COMMAND, TEXT, CHEATS, REQUEST, RELAY_STATE, RAW };
    int exchange;
    Kind kind;
    int client;                              // -1 all clients, else the one addressed
    int code = 0;                            // COMMAND: the console command
    std::string data;                        // TEXT: the text; CHEATS: the cheat file;
                                             // RAW: bytes sent as they stand
};

// What the server saw.
struct Seen {
    std::vector<std::vector<uint8_t>> hellos;
    std::vector<std::vector<uint8_t>> statesUploaded;    // unpacked sizes kept in the block
    int cheatsUploaded = 0;
    std::vector<std::string> texts;
    std::vector<int> commands;
    int exchanges = 0;
    uint8_t padsOr[4] = {0, 0, 0, 0};        // every pad byte the server relayed, or-ed
};

inline uint32_t ReadLe32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void PutLe32(std::vector<uint8_t> *out, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        out->push_back(uint8_t(v >> (8 * i)));
}

class Server {
public:
    int port = 0;
    uint8_t divisor = 1;
    int clientCount = 2;
    int recvTimeoutMs = 5000;
    int runLimitMs = 60000;
    std::vector<Action> script;
    // Instead of the exchanges: called with each accepted client's socket after its
    // login was read (answering is then its own affair).
    std::function<void(int fd)> afterLogin;
    // Before the login: called with the accepted socket; nothing else is done with it.
    std::function<void(int fd)> onAccept;
    Seen seen;

    // Listens; false when no socket can be bound.
    bool Listen()
    {
        listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listenFd < 0)
            return false;
        int one = 1;
        setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        socklen_t len = sizeof addr;
        if (bind(listenFd, (sockaddr *)&addr, sizeof addr) != 0 || listen(listenFd, 4) != 0 ||
            getsockname(listenFd, (sockaddr *)&addr, &len) != 0)
            return false;
        port = ntohs(addr.sin_port);
        return true;
    }

    void Start()
    {
        thread = std::thread([this] { Run(); });
    }

    // Waits for the server's thread (it ends by itself within its run limit).
    void Join()
    {
        if (thread.joinable())
            thread.join();
    }

    ~Server()
    {
        Join();
        for (int fd : fds)
            close(fd);
        if (listenFd >= 0)
            close(listenFd);
    }

private:
    int listenFd = -1;
    std::vector<int> fds;
    std::vector<int> players;
    std::thread thread;
    std::chrono::steady_clock::time_point deadline;

    bool TimeLeft(int *ms)
    {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        *ms = int(left < recvTimeoutMs ? left : recvTimeoutMs);
        return left > 0;
    }

    bool RecvAll(int fd, uint8_t *p, size_t n)
    {
        while (n) {
            int ms;
            if (!TimeLeft(&ms))
                return false;
            pollfd pfd{fd, POLLIN, 0};
            if (poll(&pfd, 1, ms) != 1)
                return false;
            ssize_t got = recv(fd, p, n, 0);
            if (got <= 0)
                return false;
            p += got;
            n -= size_t(got);
        }
        return true;
    }

    static bool SendAll(int fd, const std::vector<uint8_t> &bytes)
    {
        size_t at = 0;
        while (at < bytes.size()) {
            ssize_t sent = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            at += size_t(sent);
        }
        return true;
    }

    static std::vector<uint8_t> Packet(uint32_t first4, int command)
    {
        std::vector<uint8_t> out;
        PutLe32(&out, first4);
        out.push_back(uint8_t(command));
        return out;
    }

    static std::vector<uint8_t> FileBlock(int command, const std::vector<uint8_t> &block)
    {
        std::vector<uint8_t> out = Packet(uint32_t(block.size()), command);
        out.insert(out.end(), block.begin(), block.end());
        return out;
    }

    bool Accept()
    {
        for (int c = 0; c < clientCount; c++) {
            int ms;
            if (!TimeLeft(&ms))
                return false;
            pollfd pfd{listenFd, POLLIN, 0};
            if (poll(&pfd, 1, ms) != 1)
                return false;
            int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                return false;
            fds.push_back(fd);
            if (onAccept) {
                onAccept(fd);
                continue;
            }
            uint8_t head[4];
            if (!RecvAll(fd, head, 4))
                return false;
            uint32_t length = ReadLe32(head);
            if (length < 97 || length > 97 + 1024)
                return false;
            std::vector<uint8_t> hello(4 + length);
            std::memcpy(hello.data(), head, 4);
            if (!RecvAll(fd, hello.data() + 4, length))
                return false;
            seen.hellos.push_back(hello);
            players.push_back(hello[100] >= 1 && hello[100] <= 4 ? hello[100] : 1);
            if (afterLogin) {
                afterLogin(fd);
                continue;
            }
            if (!SendAll(fd, {divisor}))
                return false;
        }
        return true;
    }

    // One client's packets up to and with its input; false when it closed or broke the
    // protocol.
    bool ReadClient(int c, uint8_t pads[4], int firstSlot, std::vector<int> *broadcast,
                    std::vector<uint8_t> *lastState)
    {
        int fd = fds[c];
        int count = players[c];
        for (;;) {
            uint8_t first;
            if (!RecvAll(fd, &first, 1))
                return false;
            if (first != 0xFF) {
                uint8_t rest[4] = {first, 0, 0, 0};
                if (count > 1 && !RecvAll(fd, rest + 1, size_t(count - 1)))
                    return false;
                for (int k = 0; k < count && firstSlot + k < 4; k++)
                    pads[firstSlot + k] = rest[k];
                return true;
            }
            uint8_t head[3 + 4 + 1];
            size_t headLength = size_t(count - 1) + 5;
            if (!RecvAll(fd, head, headLength))
                return false;
            uint32_t length = ReadLe32(head + count - 1);
            int command = head[count - 1 + 4];
            if (length > 600000)
                return false;
            std::vector<uint8_t> payload(length);
            if (length && !RecvAll(fd, payload.data(), length))
                return false;
            std::lock_guard<std::mutex> lock(mutex);
            if (command == 0x80) {
                seen.statesUploaded.push_back(payload);
                *lastState = payload;
            } else if (command == 0x82) {
                seen.cheatsUploaded++;
            } else if (command == 0x90) {
                seen.texts.emplace_back(payload.begin(), payload.end());
            } else {
                seen.commands.push_back(command);
                broadcast->push_back(command);
            }
        }
    }

    void Play()
    {
        std::vector<uint8_t> lastState;
        for (int exchange = 0;; exchange++) {
            uint8_t pads[4] = {0, 0, 0, 0};
            std::vector<int> broadcast;
            int slot = 0;
            for (int c = 0; c < clientCount; c++) {
                if (!ReadClient(c, pads, slot, &broadcast, &lastState))
                    return;
                slot += players[c];
            }
            for (int c = 0; c < clientCount; c++) {
                std::vector<uint8_t> out;
                for (const Action &action : script) {
                    if (action.exchange != exchange || (action.client >= 0 && action.client != c))
                        continue;
                    std::vector<uint8_t> bytes;
                    switch (action.kind) {
                    case Action::COMMAND:
                        bytes = Packet(0, action.code);
                        break;
                    case Action::TEXT:
                        bytes = Packet(uint32_t(action.data.size()), 0x90);
                        bytes.insert(bytes.end(), action.data.begin(), action.data.end());
                        break;
                    case Action::CHEATS:
                        bytes = FileBlock(0x82, Pack(action.data));
                        break;
                    case Action::REQUEST:
                        bytes = Packet(0, 0x81);
                        break;
                    case Action::RELAY_STATE:
                        if (!lastState.empty())
                            bytes = FileBlock(0x80, lastState);
                        break;
                    case Action::RAW:
                        bytes.assign(action.data.begin(), action.data.end());
                        break;
                    }
                    out.insert(out.end(), bytes.begin(), bytes.end());
                }
                for (int command : broadcast) {
                    std::vector<uint8_t> bytes = Packet(0, command);
                    out.insert(out.end(), bytes.begin(), bytes.end());
                }
                out.insert(out.end(), pads, pads + 4);
                out.push_back(0);
                if (!SendAll(fds[c], out))
                    return;
            }
            std::lock_guard<std::mutex> lock(mutex);
            seen.exchanges++;
            for (int k = 0; k < 4; k++)
                seen.padsOr[k] |= pads[k];
        }
    }

    void Run()
    {
        deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(runLimitMs);
        if (!Accept() || onAccept || afterLogin)
            return;
        Play();
    }

public:
    std::mutex mutex;

    // A file block: the u32 size, then the file packed by zlib.
    static std::vector<uint8_t> Pack(const std::string &file);
};

}  // namespace nettest

#include <zlib.h>

inline std::vector<uint8_t> nettest::Server::Pack(const std::string &file)
{
    uLongf packed = compressBound(uLong(file.size()));
    std::vector<uint8_t> out(4 + packed);
    compress2(out.data() + 4, &packed, (const Bytef *)file.data(), uLong(file.size()), 7);
    out.resize(4 + packed);
    uint32_t size = uint32_t(file.size());
    for (int i = 0; i < 4; i++)
        out[size_t(i)] = uint8_t(size >> (8 * i));
    return out;
}
