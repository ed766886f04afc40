// UDP through POSIX sockets, and the in-memory network used by tests and benchmarks.
#include "engine/net/socket.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace engine::net {
namespace {

// Carries datagrams for two kinds of socket: one over a non-blocking POSIX descriptor, the other
// through a shared map of inboxes keyed by address. On the UDP side, to_native() and from_native()
// translate between SocketAddress and the system's structures. A MemorySocket passes what it sends
// to its MemoryNetwork, which draws the number of copies and their delays and puts them in the
// receiver's inbox. Either receive() returns one datagram or nothing, so a caller repeats it to
// drain the socket.
socklen_t to_native(const SocketAddress& a, sockaddr_storage& out) {
    // Fields not set below, such as the IPv6 scope and flow label, must be zero rather than stack
    // contents.
    std::memset(&out, 0, sizeof out);
    if (a.is_v4()) {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&out);
        v4->sin_family = AF_INET;
        // The port is kept in host order and swapped here; the address bytes are already in
        // network order and are copied as they stand.
        v4->sin_port = htons(a.port);
        std::memcpy(&v4->sin_addr, a.ip.data(), 4);
        return sizeof(sockaddr_in);
    }
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&out);
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(a.port);
    std::memcpy(&v6->sin6_addr, a.ip.data(), 16);
    return sizeof(sockaddr_in6);
}

std::optional<SocketAddress> from_native(const sockaddr_storage& in) {
    if (in.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&in);
        SocketAddress a;
        a.family = SocketAddress::Family::V4;
        std::memcpy(a.ip.data(), &v4->sin_addr, 4);
        a.port = ntohs(v4->sin_port);
        return a;
    }
    if (in.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&in);
        SocketAddress a;
        a.family = SocketAddress::Family::V6;
        std::memcpy(a.ip.data(), &v6->sin6_addr, 16);
        a.port = ntohs(v6->sin6_port);
        return a;
    }
    return std::nullopt;
}

}  // namespace

engine::Result<std::unique_ptr<UdpSocket>, std::string> UdpSocket::bind(const SocketAddress& address) {
    const int fd = ::socket(address.is_v4() ? AF_INET : AF_INET6, SOCK_DGRAM, 0);
    if (fd < 0) return engine::Err(std::string("cannot open UDP socket: ") + std::strerror(errno));
    if (!address.is_v4()) {
        // Without this option an IPv6 socket may also take IPv4 traffic on the same port and
        // report its senders as mapped IPv6 addresses. It has to be set before bind().
        const int only_v6 = 1;
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &only_v6, sizeof only_v6);
    }
    sockaddr_storage native;
    const socklen_t length = to_native(address, native);
    // The descriptor becomes non-blocking so that receive() can return when nothing is waiting.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&native), length) != 0 ||
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL, 0) | O_NONBLOCK) != 0) {
        // Built before close(), which may overwrite errno.
        std::string message =
            "cannot bind UDP socket to " + address.to_string() + ": " + std::strerror(errno);
        ::close(fd);
        return engine::Err(std::move(message));
    }
    sockaddr_storage bound;
    socklen_t bound_length = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &bound_length);
    // Asking the system for the bound address reveals the port it picked when port 0 was
    // requested. If that address cannot be read, the requested one is kept.
    return std::unique_ptr<UdpSocket>(new UdpSocket(fd, from_native(bound).value_or(address)));
}

UdpSocket::~UdpSocket() { ::close(fd_); }

void UdpSocket::send(Instant, const SocketAddress& to, ByteSpan data) {
    // A socket of one family cannot reach an address of the other, so such a datagram is dropped
    // silently.
    if (to.family != local_.family) return;
    sockaddr_storage native;
    const socklen_t length = to_native(to, native);
    // A full send buffer or an unreachable peer loses the datagram, as UDP may anyway.
    (void)::sendto(fd_, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&native), length);
}

std::optional<Datagram> UdpSocket::receive(Instant) {
    std::uint8_t buffer[max_datagram_size];
    for (;;) {
        sockaddr_storage from;
        socklen_t from_length = sizeof from;
        const ssize_t n =
            ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &from_length);
        // Zero is an empty datagram in UDP, not the end of a stream, so it is returned like any
        // other.
        if (n < 0) {
            // ICMP errors of earlier sends surface here on Linux; they are no datagram, so read on.
            if (errno == EINTR || errno == ECONNREFUSED) continue;
            // Usually this means that nothing is waiting; other errors look the same to the
            // caller.
            return std::nullopt;
        }
        auto sender = from_native(from);
        if (!sender) continue;
        return Datagram{*sender, Bytes(buffer, buffer + n)};
    }
}

std::shared_ptr<MemoryNetwork> MemoryNetwork::create(MemoryLinkSettings settings) {
    return std::shared_ptr<MemoryNetwork>(new MemoryNetwork(settings));
}

engine::Result<std::unique_ptr<MemorySocket>, std::string> MemoryNetwork::bind(const SocketAddress& address) {
    if (bound_.contains(address)) return engine::Err("address " + address.to_string() + " is taken");
    // The map and the socket share the inbox: deliver() fills it through the map and the socket
    // empties it. The socket also holds the network, which therefore outlives it.
    auto inbox = std::make_shared<Inbox>(settings_.max_in_flight);
    bound_[address] = inbox;
    return std::unique_ptr<MemorySocket>(new MemorySocket(shared_from_this(), address, std::move(inbox)));
}

void MemoryNetwork::deliver(Instant now, const SocketAddress& from, const SocketAddress& to, ByteSpan data) {
    // Counted before any drop, so oversized datagrams and those to unbound addresses are included.
    ++sent_;
    if (data.size() > max_datagram_size) return;
    const auto inbox = bound_.find(to);
    if (inbox == bound_.end()) return;
    LinkModel model;
    model.latency = settings_.latency;
    model.jitter = settings_.jitter;
    model.loss_good = model.loss_bad = settings_.loss;
    model.duplication = settings_.duplication;
    std::array<Duration, 2> delays{};
    // Zero copies is a lost datagram and two a duplicated one, each copy with its own delay.
    // Datagrams dropped above return before this and take no draw.
    const std::size_t copies = draws_.draw(model, delays);
    for (std::size_t i = 0; i < copies; ++i)
        inbox->second->hold(Datagram{from, Bytes(data.begin(), data.end())}, now + delays[i]);
}

void MemoryNetwork::release(const SocketAddress& at) { bound_.erase(at); }

// Frees the address for another bind(); later datagrams to it are dropped until then.
MemorySocket::~MemorySocket() { network_->release(local_); }

void MemorySocket::send(Instant now, const SocketAddress& to, ByteSpan data) {
    network_->deliver(now, local_, to, data);
}

std::optional<Datagram> MemorySocket::receive(Instant now) { return inbox_->release(now); }

}  // namespace engine::net
