// A session nobody comes to: the host that nobody joins and the joiner that
// nobody answers each give up after a minute, say so, and exit 1. Both wait
// at once, so the test takes the minute once.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <string>

#include "tests/harness.h"

using namespace omx_test;

TEST(OnlineAlone, EachSideGivesUpAfterAMinuteAndSaysSo) {
    // A bound socket that never reads: the joiner's packets reach a port
    // that is there but never answers, and nothing else can take it.
    const int silent = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(silent, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof at;
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(getsockname(silent, reinterpret_cast<sockaddr*>(&at), &len), 0);
    const std::string port = std::to_string(ntohs(at.sin_port));

    // Bounded well past the minute, for a loaded machine.
    auto run = [](std::vector<std::string> args) {
        args.insert(args.begin(), {"120", OMBRIX_BIN});
        return run_program("/usr/bin/timeout", args);
    };
    auto host = std::async(std::launch::async, run,
                           std::vector<std::string>{"--host", "127.0.0.1:0", "--frames", "60"});
    const auto join = run({"--join", "127.0.0.1:" + port, "--frames", "60"});
    const auto hosted = host.get();
    close(silent);

    EXPECT_EQ(hosted.code, 1) << hosted.err;
    EXPECT_NE(hosted.err.find("ombrix: online: nobody joined within 60 s\n"), std::string::npos)
        << hosted.err;
    EXPECT_EQ(join.code, 1) << join.err;
    EXPECT_NE(join.err.find("ombrix: online: nobody answered within 60 s\n"), std::string::npos)
        << join.err;
}
