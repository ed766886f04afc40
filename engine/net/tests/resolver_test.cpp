// The system resolver: the texts it refuses before asking the system, and a name of this machine.
#include <gtest/gtest.h>

#include "engine/net/resolver.hpp"

using engine::net::ResolveError;

// Passes texts of the form host:port to the resolver and checks either the kind and wording of the
// error or the addresses returned. A text without a colon is a bad address, while an empty, signed
// or too large port is a bad port. The lookup of localhost depends on the machine that runs the
// test.
TEST(SystemResolver, RefusesBadPortsAndAddressesAndResolvesLocalhost) {
    struct Case {
        const char* text;
        ResolveError::Kind kind;
        const char* shown;
    };
    for (const Case& c : {Case{"localhost", ResolveError::Kind::InvalidAddress, "invalid socket address"},
                          Case{"localhost:", ResolveError::Kind::InvalidPort, "invalid port value"},
                          Case{"localhost:65536", ResolveError::Kind::InvalidPort, "invalid port value"},
                          Case{"localhost:123456", ResolveError::Kind::InvalidPort, "invalid port value"},
                          Case{"localhost:+5", ResolveError::Kind::InvalidPort, "invalid port value"}}) {
        auto r = engine::net::system_resolver(c.text);
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.error().kind, c.kind) << c.text;
        EXPECT_EQ(r.error().text(), c.shown) << c.text;
    }
    // 65535 is the highest port that fits 16 bits, one below the refused 65536.
    auto local = engine::net::system_resolver("localhost:65535");
    ASSERT_TRUE(local) << local.error().text();
    ASSERT_FALSE(local->empty());
    for (const auto& a : *local) {
        EXPECT_TRUE(a.is_loopback()) << a.to_string();
        EXPECT_EQ(a.port, 65535);
    }
    // The brackets separate the colons of the address from the one before the port.
    auto bracketed = engine::net::system_resolver("[::1]:7");
    ASSERT_TRUE(bracketed) << bracketed.error().text();
    EXPECT_EQ(bracketed->front().to_string(), "[::1]:7");
}
