#include "platform/TcpSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Platform {

bool ResolveIPv4(const std::string& host, std::string& address)
{
    addrinfo hints {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (host.empty() || getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || !list)
        return false;
    char text[INET_ADDRSTRLEN] = {};
    const sockaddr_in* in = reinterpret_cast<const sockaddr_in*>(list->ai_addr);
    bool ok = inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) != nullptr;
    freeaddrinfo(list);
    if (ok)
        address = text;
    return ok;
}

int TcpConnect(const std::string& address, int port, int timeoutMs)
{
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    if (port <= 0 || port > 65535 || inet_pton(AF_INET, address.c_str(), &to.sin_addr) != 1)
        return -1;
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s < 0)
        return -1;
    int rc = connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to);
    if (rc != 0 && errno == EINPROGRESS) {
        pollfd p {s, POLLOUT, 0};
        int error = 0;
        socklen_t len = sizeof error;
        if (poll(&p, 1, timeoutMs) == 1 && getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0)
            rc = 0;
    }
    if (rc != 0) {
        close(s);
        return -1;
    }
    fcntl(s, F_SETFL, fcntl(s, F_GETFL) & ~O_NONBLOCK);
    // A caster that went away should not keep the client in SYN retries.
    int one = 1;
    if (setsockopt(s, IPPROTO_TCP, TCP_SYNCNT, &one, sizeof one) != 0) {
        close(s);
        return -1;
    }
    return s;
}

int TcpSend(int socket, const void* bytes, int n)
{
    const char* p = static_cast<const char*>(bytes);
    int sent = 0;
    while (sent < n) {
        ssize_t put = send(socket, p + sent, size_t(n - sent), MSG_NOSIGNAL);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        sent += int(put);
    }
    return sent;
}

int TcpReceive(int socket, void* buffer, int n, int timeoutMs)
{
    pollfd p {socket, POLLIN, 0};
    int ready = poll(&p, 1, timeoutMs);
    if (ready < 0)
        return errno == EINTR ? 0 : -1;
    if (ready == 0)
        return 0;
    ssize_t got = recv(socket, buffer, size_t(n), 0);
    if (got > 0)
        return int(got);
    if (got < 0 && (errno == EAGAIN || errno == EINTR))
        return 0;
    return -1;
}

void TcpShutdown(int socket)
{
    if (socket >= 0)
        shutdown(socket, SHUT_RDWR);
}

void TcpClose(int socket)
{
    if (socket >= 0)
        close(socket);
}

long long SteadyMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace Platform
