#pragma once
// A UDP socket on the loopback interface standing in for a peer on the
// network (the sound installation): the code under test sends to
// 127.0.0.1:port(), the test reads what arrived, one string per datagram.
#include <string>
#include <vector>

namespace sylvo_test {

class UdpListener {
public:
    UdpListener();
    // On that port of the loopback interface (a peer coming back where it
    // was); not ok() when the port is taken.
    explicit UdpListener(int port);
    ~UdpListener();
    UdpListener(const UdpListener&) = delete;
    UdpListener& operator=(const UdpListener&) = delete;

    bool ok() const { return fd_ >= 0; }
    int port() const { return port_; }
    // Every datagram waiting now, oldest first; datagrams on the loopback
    // interface are queued by the time the sender's call returns.
    std::vector<std::string> receive();

private:
    int fd_ = -1;
    int port_ = 0;
};

} // namespace sylvo_test
