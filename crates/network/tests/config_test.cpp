// Connection settings: the --server option, keys, endpoint and server settings from a lookup table,
// address resolution order, build ids, client limits, and that no text ever shows key material.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "engine/net/netcode_client.hpp"

#include "zandrel_network/config.hpp"

using namespace zandrel_network;

namespace {

// Bytes 00 to FF in steps of 0x11, twice over. The second half writes A to F in upper case, so
// each test that accepts this key also covers both cases.
const std::string key_hex = "00112233445566778899aabbccddeeff00112233445566778899AABBCCDDEEFF";

// Stands in for the process environment. A name that is not in the map gives Unset, just like a
// variable that was never set. The map moves into the lambda, so the lookup stays valid after the
// caller's argument is gone.
Lookup table(std::map<std::string, LookupValue> values) {
    return [values = std::move(values)](std::string_view name) -> LookupValue {
        auto it = values.find(std::string(name));
        return it == values.end() ? LookupValue(Unset{}) : it->second;
    };
}

// A key with the same byte in all 32 places, easy to tell from key_hex.
NetcodeKey fixed_key(std::uint8_t fill) {
    std::array<std::uint8_t, 32> b;
    b.fill(fill);
    return NetcodeKey(b);
}

// A key source that always succeeds without touching a file. Its default 0xAB key never equals
// key_hex, so a test can tell which source supplied the key.
LocalKeySource local(std::uint8_t fill = 0xAB) {
    return [fill] { return engine::Result<NetcodeKey, ConfigError>(fixed_key(fill)); };
}

// The resolver ignores the host name and holds its own copy of the list, so it may be given a
// temporary.
Resolver resolving_to(const std::vector<SocketAddress>& addresses) {
    return [addresses](std::string_view) {
        return engine::Result<std::vector<SocketAddress>, ResolveError>(addresses);
    };
}

}  // namespace

TEST(ServerFlag, ValueForms) {
    using Args = std::vector<std::string>;
    // An empty error means success is expected. A value of nullopt means the option was not given,
    // which differs from "", an option given with nothing after the equals sign.
    struct Case {
        Args args;
        std::optional<std::string> value;
        std::string error;
    };
    // The argument after a bare --server is taken as it stands, so "--server --server=b:2" gives
    // the value "--server=b:2" and does not count as a double option. Extra arguments before or
    // after the option are ignored.
    for (const Case& c : {
             Case{{"client"}, std::nullopt, ""}, Case{{"client", "7", "--server", "a:1"}, "a:1", ""},
             Case{{"client", "--server=b:2", "9"}, "b:2", ""}, Case{{"client", "--server="}, "", ""},
             Case{{"client", "--server", "--server=b:2"}, "--server=b:2", ""},
             Case{{"client", "--server", "a:1", "--server=b:2"},
                  std::nullopt,
                  "--server ist doppelt angegeben"},
             Case{{"client", "--server"}, std::nullopt, "--server braucht einen Wert (host:port)"},
             Case{{"--server", "x:1"}, std::nullopt, ""},  // the program name is never an option
         }) {
        auto r = server_flag(c.args);
        if (c.error.empty()) {
            ASSERT_TRUE(r) << testing::PrintToString(c.args);
            // Compares optionals, so an absent option and an empty value do not pass for each
            // other.
            EXPECT_EQ(*r, c.value) << testing::PrintToString(c.args);
        } else {
            ASSERT_FALSE(r) << testing::PrintToString(c.args);
            EXPECT_EQ(r.error().message(), c.error);
        }
    }
}

TEST(NetcodeKey, HexForms) {
    // The braces are filled in per case with the number found. The pattern is not a compile-time
    // constant, hence fmt::runtime where it is used.
    const std::string length_error =
        "ZANDREL_NETCODE_KEY: erwartet 64 Hex-Zeichen (32 Byte, z. B. von `openssl rand -hex 32`), gefunden "
        "{} Zeichen";
    const std::string digit_error =
        "ZANDREL_NETCODE_KEY: enthält Zeichen, die keine Hex-Ziffern (0-9, a-f) sind";
    struct Case {
        std::string text;
        std::string error;  // empty: accepted
    };
    // The length test counts bytes, but the message reports characters. 62 digits plus the two
    // bytes of é make 64 bytes, which pass the length test and fail as a bad digit. With 63 digits
    // there are 65 bytes, so the length is refused, yet the message says 64 characters.
    const std::string non_ascii = key_hex.substr(0, 62) + "é";       // 64 bytes, 63 characters
    const std::string long_non_ascii = key_hex.substr(0, 63) + "é";  // 65 bytes, 64 characters
    std::string bad_digit = key_hex;
    bad_digit[10] = 'g';
    // Surrounding blanks are dropped before measuring, including the non-ASCII space U+3000. The
    // empty text is reported as a length of 0, and 60 digits plus two ß again make 64 bytes, so
    // that case fails on its digits.
    for (const Case& c :
         {Case{key_hex, ""}, Case{"  \t" + key_hex + " \n", ""}, Case{"\u3000" + key_hex, ""},
          Case{key_hex.substr(0, 63), fmt::format(fmt::runtime(length_error), 63)},
          Case{"", fmt::format(fmt::runtime(length_error), 0)},
          Case{key_hex + "0", fmt::format(fmt::runtime(length_error), 65)}, Case{non_ascii, digit_error},
          Case{long_non_ascii, fmt::format(fmt::runtime(length_error), 64)},
          Case{key_hex.substr(0, 60) + "ßß", digit_error}, Case{bad_digit, digit_error}}) {
        auto key = key_from_hex("ZANDREL_NETCODE_KEY", c.text);
        if (c.error.empty()) {
            ASSERT_TRUE(key) << c.text;
            // Upper-case digits read like lower-case ones.
            EXPECT_TRUE(*key == NetcodeKey({0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA,
                                            0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55,
                                            0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}));
        } else {
            ASSERT_FALSE(key) << c.text;
            EXPECT_EQ(key.error().message(), c.error);
            // The debug form of this error has to equal its message, so neither adds details the
            // other leaves out.
            EXPECT_EQ(key.error().debug(), c.error);
        }
    }
}

TEST(NetcodeKey, NoFormOfTheKeyOrOfASettingThatHoldsItShowsItsBytes) {
    // Every byte 0xA7: no printed form may hold "a7" in either case.
    const std::string hex(64, 'a');
    std::string distinct = hex;
    // Every odd position becomes 7, which turns the 64 letters into "a7a7..." and so into 32 bytes
    // of 0xA7.
    for (std::size_t i = 1; i < distinct.size(); i += 2) distinct[i] = '7';
    const NetcodeKey key = key_from_hex("ZANDREL_NETCODE_KEY", distinct).value();
    // A non-loopback address, so the endpoint holds the key from the table.
    const auto endpoint =
        ClientEndpoint::from_lookup("10.0.0.1:5000", table({{"ZANDREL_NETCODE_KEY", distinct}}), local())
            .value();
    // With no bind address set this server is on loopback, but the key in the table still wins
    // over the local one; otherwise the checks for "a7" would prove nothing.
    const auto settings =
        ServerSettings::from_lookup(table({{"ZANDREL_NETCODE_KEY", distinct}}), local()).value();
    // The engine's client config also holds the key, so its printed form is checked along with the
    // game's own types.
    const engine::net::NetcodeClientConfig client(key);
    std::ostringstream stream;
    stream << key;
    const std::string hidden = "NetcodeKey(<hidden>)";
    EXPECT_EQ(key.debug(), hidden);
    EXPECT_EQ(stream.str(), hidden);
    EXPECT_EQ(fmt::format("{}", key), hidden);
    EXPECT_EQ(testing::PrintToString(key), hidden);
    // GoogleTest prints a type without a printer as raw bytes in upper-case hex, which is why "A7"
    // is searched for as well as "a7". Finding the placeholder shows that the key field was
    // printed through its own form and not merely left out.
    for (const std::string& shown :
         {testing::PrintToString(endpoint), testing::PrintToString(settings), testing::PrintToString(client),
          testing::PrintToString(std::optional(key))}) {
        EXPECT_NE(shown.find(hidden), std::string::npos) << shown;
        EXPECT_EQ(shown.find("a7"), std::string::npos) << shown;
        EXPECT_EQ(shown.find("A7"), std::string::npos) << shown;
    }
    // Errors about a key count characters and never echo them.
    for (const std::string& bad : {distinct.substr(0, 63), distinct.substr(0, 63) + "z", distinct + "a"}) {
        // The three texts are one digit short, of the right length with a z at the end, and one
        // digit too long, so both the length error and the digit error are covered.
        const std::string message = key_from_hex("ZANDREL_NETCODE_KEY", bad).error().message();
        EXPECT_EQ(message.find("a7"), std::string::npos) << message;
    }
    // Dropping the first letter leaves 63 digits that begin with "7a7a", so that is the pattern an
    // echoed key would show. The address is a literal, so the empty resolver plays no part.
    auto refused = ClientEndpoint::from_lookup(
        "10.0.0.1:5000", table({{"ZANDREL_NETCODE_KEY", distinct.substr(1)}}), local(), resolving_to({}));
    EXPECT_EQ(refused.error().message().find("7a7a"), std::string::npos);
}

TEST(ClientEndpoint, AddressAndKeySources) {
    // The key expected wherever ZANDREL_NETCODE_KEY is set; rows with local_key expect the 0xAB
    // key instead.
    const NetcodeKey configured = NetcodeKey::from_hex(key_hex).value();
    // On rows that expect an error, server and local_key are not looked at.
    struct Case {
        std::optional<std::string> option;
        std::map<std::string, LookupValue> env;
        std::string server;  // expected address, or empty when an error is expected
        bool local_key;
        std::string error;
    };
    const std::string missing =
        "Schlüssel fehlt: der Server 192.168.1.5:5000 liegt nicht auf diesem Rechner, dafür muss "
        "ZANDREL_NETCODE_KEY "
        "gesetzt sein (derselbe Schlüssel wie am Server, 64 Hex-Zeichen)";
    for (const Case& c : {
             Case{std::nullopt, {}, "127.0.0.1:5000", true, ""},
             Case{std::nullopt,
                  {{"ZANDREL_SERVER", std::string("127.0.0.2:5000")}},
                  "127.0.0.2:5000",
                  true,
                  ""},
             Case{std::nullopt, {{"ZANDREL_SERVER", std::string(" [::1]:5000 ")}}, "[::1]:5000", true, ""},
             Case{"192.168.1.5:5000", {{"ZANDREL_SERVER", std::string("127.0.0.1:1")}}, "", false, missing},
             Case{"192.168.1.5:5000", {{"ZANDREL_NETCODE_KEY", key_hex}}, "192.168.1.5:5000", false, ""},
             Case{"127.0.0.1:6000", {{"ZANDREL_NETCODE_KEY", key_hex}}, "127.0.0.1:6000", false, ""},
             Case{
                 "127.0.0.1:6000",
                 {{"ZANDREL_SERVER", ConfigError("ZANDREL_SERVER: der Wert ist kein gültiger Text (UTF-8)")}},
                 "",
                 false,
                 "ZANDREL_SERVER: der Wert ist kein gültiger Text (UTF-8)"},
             Case{std::nullopt,
                  {{"ZANDREL_SERVER", std::string("")}},
                  "",
                  false,
                  "ZANDREL_SERVER: '' ist keine Adresse der Form host:port oder lässt sich nicht auflösen "
                  "(keine)"},
             Case{"127.0.0.1:0",
                  {},
                  "",
                  false,
                  "--server: Port 0 ist nicht erlaubt, gebraucht wird ein fester Port (z. B. 5000)"},
         }) {
        // Fails for every name, so the rows that succeed show that literal addresses do not need
        // it. Its text "keine" turns up in brackets in the message for the empty address.
        const Resolver failing = [](std::string_view) {
            return engine::Result<std::vector<SocketAddress>, ResolveError>(
                engine::Err(ResolveError{ResolveError::Kind::LookupFailed, "keine"}));
        };
        auto e = ClientEndpoint::from_lookup(c.option, table(c.env), local(), failing);
        if (c.error.empty()) {
            ASSERT_TRUE(e) << e.error().message();
            EXPECT_EQ(e->server.to_string(), c.server);
            EXPECT_TRUE(e->netcode_key == (c.local_key ? fixed_key(0xAB) : configured)) << c.server;
            // No row sets a build id, so each accepted endpoint carries the fallback.
            EXPECT_EQ(e->build_id, "unknown");
            EXPECT_EQ(e->map_hash, 0u);
        } else {
            ASSERT_FALSE(e);
            EXPECT_EQ(e.error().message(), c.error);
        }
    }
}

// The first IPv4 address wins wherever it stands in the list, and IPv6 is used only when there is
// no IPv4.
TEST(ResolveServer, IPv4FirstInResolverOrderAndItsErrors) {
    const auto v6 = SocketAddress::parse("[::1]:5000").value();
    const auto v4a = SocketAddress::v4(127, 0, 0, 1, 5000);
    const auto v4b = SocketAddress::v4(10, 0, 0, 2, 5000);
    EXPECT_EQ(resolve_server("--server", "localhost:5000", resolving_to({v6, v4a})).value(), v4a);
    EXPECT_EQ(resolve_server("--server", "host:5000", resolving_to({v6, v4b, v4a})).value(), v4b);
    EXPECT_EQ(resolve_server("--server", "host:5000", resolving_to({v6})).value(), v6);
    // The name appears in the message without the blanks around it.
    EXPECT_EQ(resolve_server("--server", " host:5000 ", resolving_to({})).error().message(),
              "--server: 'host:5000' hat keine Adresse");
    EXPECT_EQ(resolve_server("--server", "host:0", resolving_to({SocketAddress::v4(127, 0, 0, 1, 0)}))
                  .error()
                  .message(),
              "--server: Port 0 ist nicht erlaubt, gebraucht wird ein fester Port (z. B. 5000)");
    // Literal addresses never reach the resolver and come back in canonical form.
    const Resolver never = [](std::string_view) -> engine::Result<std::vector<SocketAddress>, ResolveError> {
        ADD_FAILURE() << "resolver called for a literal";
        return std::vector<SocketAddress>{};
    };
    EXPECT_EQ(resolve_server("ZANDREL_SERVER", "[0:0:0:0:0:0:0:1]:7", never).value().to_string(), "[::1]:7");
    // The system resolver on a name of this machine only.
    auto local_host = resolve_server("--server", "localhost:5000");
    // Uses the default resolver, so the machine has to be able to resolve localhost. Only loopback
    // is checked, as the exact address depends on the machine's setup.
    ASSERT_TRUE(local_host) << local_host.error().message();
    EXPECT_TRUE(local_host->is_loopback());
}

// Unlike resolve_server, parse_address refuses host names, because a bind address is never looked
// up.
TEST(ParseAddress, LiteralsOnly) {
    EXPECT_EQ(parse_address("ZANDREL_BIND", " 0.0.0.0:5000 ").value().to_string(), "0.0.0.0:5000");
    // In order: a name, an IPv4 address with three parts, a missing port, a missing colon after
    // the bracket, a port one above the 65535 maximum, and IPv6 without brackets.
    for (const std::string text :
         {"localhost:5000", "1.2.3:4", "1.2.3.4", "[::1]5", "1.2.3.4:65536", "::1:5"}) {
        EXPECT_EQ(parse_address("ZANDREL_BIND", text).error().message(),
                  "ZANDREL_BIND: '" + text + "' ist keine Adresse der Form ip:port (z. B. 0.0.0.0:5000)");
    }
}

TEST(BuildId, SanitisedAndCut) {
    struct Case {
        std::optional<std::string> value;
        std::string id;
    };
    // Blanks, plus signs, slashes and non-ASCII letters are dropped, and a text with nothing left
    // becomes "unknown". The cut to 40 comes after the dropping: the last row leaves 39 y and two
    // z, and the cut keeps one z. Cutting first would have left only the 39 y.
    for (const Case& c :
         {Case{std::nullopt, "unknown"}, Case{"  v1.2 + build 7 ", "v1.2build7"}, Case{"+ ++  !", "unknown"},
          Case{"a-b_c.d/é", "a-b_c.d"}, Case{std::string(60, 'x'), std::string(40, 'x')},
          Case{"#" + std::string(39, 'y') + "!zz", std::string(39, 'y') + "z"}}) {
        std::map<std::string, LookupValue> env;
        // With nullopt the variable stays out of the table, so the unset case is tested and not an
        // empty text.
        if (c.value) env["ZANDREL_BUILD_ID"] = *c.value;
        EXPECT_EQ(build_id_from(table(env)).value(), c.id) << c.value.value_or("<unset>");
    }
}

TEST(ServerSettings, BindClientsAndKey) {
    // On rows that expect an error, clients is unused and set to 0.
    struct Case {
        std::map<std::string, LookupValue> env;
        std::uint32_t clients;
        std::string error;
    };
    const std::string var = "ZANDREL_MAX_CLIENTS";
    for (const Case& c : {
             Case{{}, 128, ""},
             Case{{{var, std::string("256")}}, 256, ""},
             Case{{{var, std::string(" +5 ")}}, 5, ""},
             Case{{{var, std::string("257")}},
                  0,
                  "ZANDREL_MAX_CLIENTS: 257 ist zu viel, Quillmere Netcode lässt höchstens 256 Clients "
                  "gleichzeitig zu"},
             Case{{{var, std::string("99999999999999999999999")}},
                  0,
                  "ZANDREL_MAX_CLIENTS: 99999999999999999999999 ist zu viel, Quillmere Netcode lässt "
                  "höchstens 256 "
                  "Clients gleichzeitig zu"},
             Case{{{var, std::string("0")}},
                  0,
                  "ZANDREL_MAX_CLIENTS: 0 Clients wären ein Server, in den niemand kommt"},
             Case{{{var, std::string("-5")}}, 0, "ZANDREL_MAX_CLIENTS: '-5' ist keine ganze Zahl"},
             Case{{{var, std::string("5x")}}, 0, "ZANDREL_MAX_CLIENTS: '5x' ist keine ganze Zahl"},
             Case{{{"ZANDREL_BIND", std::string("0.0.0.0:5000")}},
                  0,
                  "Schlüssel fehlt: der Server soll an 0.0.0.0:5000 binden (nicht nur lokal), dafür muss "
                  "ZANDREL_NETCODE_KEY gesetzt sein (64 Hex-Zeichen, erzeugen mit `openssl rand -hex 32`)"},
             Case{{{"ZANDREL_BIND", std::string("0.0.0.0:5000")}, {"ZANDREL_NETCODE_KEY", key_hex}}, 128, ""},
             Case{{{"ZANDREL_BIND", std::string("localhost:5000")}},
                  0,
                  "ZANDREL_BIND: 'localhost:5000' ist keine Adresse der Form ip:port (z. B. 0.0.0.0:5000)"},
         }) {
        auto s = ServerSettings::from_lookup(table(c.env), local());
        if (c.error.empty()) {
            ASSERT_TRUE(s) << s.error().message();
            EXPECT_EQ(s->max_clients, c.clients);
        } else {
            ASSERT_FALSE(s);
            EXPECT_EQ(s.error().message(), c.error);
        }
    }
}

TEST(ProcessEnv, UnsetTextAndInvalidUtf8) {
    ::unsetenv("ZANDREL_NET_TEST_VALUE");
    // The variable is removed first, so a value from the shell that started the test cannot change
    // the result.
    EXPECT_EQ(process_env("ZANDREL_NET_TEST_VALUE"), LookupValue(Unset{}));
    ::setenv("ZANDREL_NET_TEST_VALUE", "grün", 1);
    EXPECT_EQ(process_env("ZANDREL_NET_TEST_VALUE"), LookupValue(std::string("grün")));
    ::setenv("ZANDREL_NET_TEST_VALUE", "gr\xFCn", 1);
    // The byte 0xFC never occurs in valid UTF-8, so the value has to come back as an error that
    // names the variable and not as damaged text.
    EXPECT_EQ(process_env("ZANDREL_NET_TEST_VALUE"),
              LookupValue(ConfigError("ZANDREL_NET_TEST_VALUE: der Wert ist kein gültiger Text (UTF-8)")));
    ::unsetenv("ZANDREL_NET_TEST_VALUE");
}

TEST(LocalKeyFile, RegularPrivateAndSmallOrRefusedNamingTheFile) {
    namespace fs = std::filesystem;
    // The process id keeps test runs at the same time out of each other's folder.
    const fs::path dir = fs::path(testing::TempDir()) / ("local_key_" + std::to_string(::getpid()));
    // A leftover folder from an aborted run would make mkfifo fail, because the name would already
    // exist.
    fs::remove_all(dir);
    fs::create_directories(dir / "a_directory");
    // Opening a FIFO for reading normally blocks until something writes to it, so a reader that
    // did not check the file type could hang here.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    // The stream is a temporary, so the file is flushed and closed before its mode is set. The
    // mode replaces whatever the umask left, which makes the rights in the messages predictable.
    // Returning the path lets the case list create its files in place.
    const auto write = [&](const std::string& name, const std::string& content, fs::perms mode) {
        std::ofstream(dir / name, std::ios::binary) << content;
        fs::permissions(dir / name, mode);
        return dir / name;
    };
    // Equals mode 600, the rights that the reader's own message asks for.
    const auto owner = fs::perms::owner_read | fs::perms::owner_write;
    struct Case {
        fs::path path;
        std::string error;  // "{}" stands for the path; empty: the key is read
    };
    // All files are created while the list is built, before the first case runs. Group read gives
    // 640, and read for others as well gives 644; both are refused though the content is a good
    // key. The huge file holds a good key and 5000 blanks, 5064 bytes in all, so size is judged
    // before blanks are dropped.
    for (const Case& c : {
             Case{write("good.key", " " + key_hex + "\n", owner), ""},
             Case{dir / "missing.key",
                  "Schlüssel für lokales Spiel fehlt: {} ist nicht lesbar; ZANDREL_NETCODE_KEY setzen oder "
                  "die "
                  "Datei anlegen (64 Hex-Zeichen, z. B. von `openssl rand -hex 32`)"},
             Case{dir / "a_directory", "Schlüssel für lokales Spiel: {} ist keine gewöhnliche Datei"},
             Case{dir / "fifo", "Schlüssel für lokales Spiel: {} ist keine gewöhnliche Datei"},
             Case{write("shared.key", key_hex, owner | fs::perms::group_read | fs::perms::others_read),
                  "Schlüssel für lokales Spiel: {} ist für Gruppe oder andere lesbar (Rechte 644); nur der "
                  "Besitzer darf ihn lesen (chmod 600 {})"},
             Case{write("group.key", key_hex, owner | fs::perms::group_read),
                  "Schlüssel für lokales Spiel: {} ist für Gruppe oder andere lesbar (Rechte 640); nur der "
                  "Besitzer darf ihn lesen (chmod 600 {})"},
             Case{write("huge.key", key_hex + std::string(5000, ' '), owner),
                  "Schlüssel für lokales Spiel: {} ist größer als 4096 Byte; erwartet werden 64 Hex-Zeichen"},
             Case{write("short.key", "abc", owner),
                  "{}: erwartet 64 Hex-Zeichen (32 Byte, z. B. von `openssl rand -hex 32`), gefunden 3 "
                  "Zeichen"},
             Case{write("letters.key", std::string(64, 'x'), owner),
                  "{}: enthält Zeichen, die keine Hex-Ziffern (0-9, a-f) sind"},
         }) {
        auto key = read_local_key_file(c.path);
        if (c.error.empty()) {
            ASSERT_TRUE(key) << key.error().message();
            EXPECT_TRUE(*key == NetcodeKey::from_hex(key_hex).value());
        } else {
            ASSERT_FALSE(key) << c.path;
            std::string expected = c.error;
            // Replaces each placeholder, as the message about rights names the path twice. The
            // loop ends because the path itself contains no "{}".
            for (std::size_t at; (at = expected.find("{}")) != std::string::npos;)
                expected.replace(at, 2, c.path.string());
            EXPECT_EQ(key.error().message(), expected);
        }
    }
    fs::remove_all(dir);
}
