/*
 * Opens a pseudo-terminal master, unlocks its slave and keeps a raw-mode descriptor on that slave,
 * so that send can count the bytes arriving there and receive can drain what the code under test
 * wrote.
 */
#include "tests/support/pty_pair.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace sylvo_test {

PtyPair::PtyPair()
{
    near_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (near_ < 0)
        return;
    char name[128];
    if (grantpt(near_) != 0 || unlockpt(near_) != 0 || ptsname_r(near_, name, sizeof name) != 0) {
        close(near_);
        near_ = -1;
        return;
    }
    path_ = name;
    // If this open fails, near_ stays open but ok() is false; the destructor still closes near_.
    far_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (far_ < 0)
        return;
    termios t {};
    tcgetattr(far_, &t);
    cfmakeraw(&t); // no echo back to the near end, no line editing
    tcsetattr(far_, TCSANOW, &t);
}

PtyPair::~PtyPair()
{
    if (far_ >= 0)
        close(far_);
    if (near_ >= 0)
        close(near_);
}

bool PtyPair::send(const std::string& bytes)
{
    if (!ok() || bytes.size() > 4000)
        return false;
    size_t done = 0;
    while (done < bytes.size()) {
        // A partial write resumes from done; EINTR retries without counting anything.
        const ssize_t n = write(near_, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (;;) {
        int waiting = 0;
        // Success only needs at least bytes.size() waiting, so bytes left unread from an earlier
        // send count toward it.
        if (ioctl(far_, FIONREAD, &waiting) == 0 && waiting >= static_cast<int>(bytes.size()))
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::string PtyPair::receive(int timeout_ms)
{
    std::string out;
    if (!ok())
        return out;
    pollfd p {near_, POLLIN, 0};
    int wait = timeout_ms;
    // The first poll waits timeout_ms and each later one waits 50 ms, so the loop ends at the
    // first quiet gap, at end of file or on a read error.
    while (poll(&p, 1, wait) > 0 && (p.revents & POLLIN)) {
        char buffer[4096];
        const ssize_t n = read(near_, buffer, sizeof buffer);
        if (n <= 0)
            break;
        out.append(buffer, static_cast<size_t>(n));
        wait = 50;
    }
    return out;
}

} // namespace sylvo_test
