/*
 * Binds a loopback datagram socket, on a given port or one the kernel picks, and records the port
 * actually bound; receive drains the queue without blocking.
 */
#include "tests/support/udp_listener.h"

#include <cstdint>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sylvo_test {

UdpListener::UdpListener() : UdpListener(0) {}

UdpListener::UdpListener(int port)
{
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        return;
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port)); // 0: any free port
    socklen_t length = sizeof a;
    // With port 0, getsockname yields the chosen port; on failure fd_ is -1, so ok() is false.
    if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
        close(fd_);
        fd_ = -1;
        return;
    }
    port_ = ntohs(a.sin_port);
}

UdpListener::~UdpListener()
{
    if (fd_ >= 0)
        close(fd_);
}

std::vector<std::string> UdpListener::receive()
{
    std::vector<std::string> out;
    char buffer[65536];
    for (;;) {
        // MSG_DONTWAIT makes recv fail once the queue is empty, ending the loop; with fd_ at -1
        // the first call fails and the list stays empty.
        const ssize_t n = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0)
            break;
        out.emplace_back(buffer, static_cast<size_t>(n));
    }
    return out;
}

} // namespace sylvo_test
