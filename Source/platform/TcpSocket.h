#pragma once

#include <string>

// Plain TCP client sockets. A socket is a descriptor; -1 is none.
namespace Platform {

// The first IPv4 address of a host in dotted form; false when it does not resolve.
bool ResolveIPv4(const std::string& host, std::string& address);

// A connected socket to a dotted IPv4 address, giving up after timeoutMs;
// -1 when it cannot be made or connected.
int TcpConnect(const std::string& address, int port, int timeoutMs);

// Sends all n bytes; the count sent, which is below n only on failure.
int TcpSend(int socket, const void* bytes, int n);

// Waits up to timeoutMs for bytes and receives at most n: the count, 0 when
// none came in time, -1 when the peer closed or the socket failed.
int TcpReceive(int socket, void* buffer, int n, int timeoutMs);

// Ends both directions so that a receive in another thread returns at once;
// the owner still closes the socket.
void TcpShutdown(int socket);
void TcpClose(int socket);

// Milliseconds of a clock that never goes back.
long long SteadyMilliseconds();

} // namespace Platform
