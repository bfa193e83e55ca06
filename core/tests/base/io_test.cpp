#include "base/io.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ostream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace drevik {
namespace {

// A pipe whose write end does not block, and a reader that is busy until `drain` is called,
// then reads everything to the end.
class BusyReader {
 public:
  BusyReader() {
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    read_ = fds[0];
    write_ = fds[1];
    ::fcntl(write_, F_SETFL, ::fcntl(write_, F_GETFL) | O_NONBLOCK);
    // Full before anything is written: the first write of the code under test meets EAGAIN.
    const std::string fill(65536, '.');
    while (::write(write_, fill.data(), fill.size()) > 0) {
    }
  }
  ~BusyReader() {
    close_write();
    if (reader_.joinable()) {
      reader_.join();
    }
    ::close(read_);
  }
  BusyReader(const BusyReader&) = delete;
  BusyReader& operator=(const BusyReader&) = delete;

  [[nodiscard]] int fd() const { return write_; }

  // Starts reading after a while on a thread of its own; `got` gets what came after the fill.
  void drain_later() {
    reader_ = std::thread([this] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      char buffer[65536];
      for (ssize_t n; (n = ::read(read_, buffer, sizeof buffer)) > 0;) {
        got_.append(buffer, static_cast<std::size_t>(n));
      }
    });
  }

  // What the reader got after the fill, once the write end is closed.
  std::string finish() {
    close_write();
    reader_.join();
    const auto fill = got_.find_first_not_of('.');
    return fill == std::string::npos ? std::string() : got_.substr(fill);
  }

 private:
  void close_write() {
    if (write_ >= 0) {
      ::close(write_);
      write_ = -1;
    }
  }

  int read_ = -1;
  int write_ = -1;
  std::thread reader_;
  std::string got_;
};

std::string review_text(std::size_t size) {
  std::string text;
  for (std::size_t i = 0; text.size() < size; ++i) {
    text += "line " + std::to_string(i) + " of a long review\n";
  }
  text.resize(size);
  text.front() = '#';
  return text;
}

TEST(WriteAll, WaitsForABusyReaderOfANonBlockingPipe) {
  BusyReader reader;
  reader.drain_later();
  const std::string text = review_text(600 * 1000);
  EXPECT_TRUE(write_all(reader.fd(), text)) << errno;
  EXPECT_EQ(reader.finish(), text);
}

TEST(FdOutput, AStreamThroughItReachesABusyReaderWhole) {
  BusyReader reader;
  reader.drain_later();
  const std::string big = review_text(200 * 1000);
  {
    FdOutput buffer(reader.fd());
    std::ostream out(&buffer);
    // Small pieces that fill the buffer, one piece larger than it, and a flush.
    for (int i = 0; i < 5000; ++i) {
      out << "row " << i << '\n';
    }
    out << big;
    out.flush();
    EXPECT_TRUE(out.good());
    EXPECT_EQ(buffer.error(), 0);
    out << "tail";
  }
  std::string expected;
  for (int i = 0; i < 5000; ++i) {
    expected += "row " + std::to_string(i) + "\n";
  }
  expected += big + "tail";
  EXPECT_EQ(reader.finish(), expected);
}

TEST(FdOutput, AFailedWriteMakesTheStreamBadAndKeepsItsError) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction old {};
  ::sigaction(SIGPIPE, &ignore, &old);
  {
    FdOutput buffer(fds[1]);
    std::ostream out(&buffer);
    out << "nobody reads this";
    EXPECT_FALSE(out.flush());
    EXPECT_EQ(buffer.error(), EPIPE);
    out.clear();
    out << "nor this";
    EXPECT_FALSE(out.flush()) << "a failure sticks";
  }
  ::sigaction(SIGPIPE, &old, nullptr);
  ::close(fds[1]);
}

}  // namespace
}  // namespace drevik
