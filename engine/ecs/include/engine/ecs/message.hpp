// Typed messages: a double buffer per message type. Writers append; each reader (one per system
// registration) keeps its own cursor and sees each message once. The buffers turn over once per frame at the
// start of First, so a message lives through the frame it was written in and the next one, then drops.
#pragma once

#include "engine/ecs/entity.hpp"

#include <cstdint>
#include <vector>

namespace engine {

class MessagesBase {
  public:
    virtual ~MessagesBase() = default;
    // Drops the older buffer; the newer one becomes the older one.
    virtual void update() = 0;
};

template <class M>
class Messages final : public MessagesBase {
  public:
    void write(M message) {
        newer_.push_back(std::move(message));
        ++next_id_;
    }

    void update() override {
        older_ = std::move(newer_);
        older_start_ = newer_start_;
        newer_.clear();
        newer_start_ = next_id_;
    }

    // Ids run without gaps: [oldest_id(), end_id()) are the messages still stored.
    std::uint64_t oldest_id() const { return older_start_; }
    std::uint64_t end_id() const { return next_id_; }
    const M& at_id(std::uint64_t id) const {
        return id >= newer_start_ ? newer_[static_cast<std::size_t>(id - newer_start_)]
                                  : older_[static_cast<std::size_t>(id - older_start_)];
    }
    std::size_t size() const { return older_.size() + newer_.size(); }

  private:
    std::vector<M> older_;
    std::vector<M> newer_;
    std::uint64_t older_start_ = 0;
    std::uint64_t newer_start_ = 0;
    std::uint64_t next_id_ = 0;
};

// The unread messages of one reader, oldest first.
template <class M>
class MessageRange {
  public:
    class iterator {
      public:
        using value_type = M;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        iterator(const Messages<M>* messages, std::uint64_t id) : messages_(messages), id_(id) {}
        const M& operator*() const { return messages_->at_id(id_); }
        const M* operator->() const { return &messages_->at_id(id_); }
        iterator& operator++() {
            ++id_;
            return *this;
        }
        iterator operator++(int) {
            iterator old = *this;
            ++id_;
            return old;
        }
        friend bool operator==(const iterator& a, const iterator& b) { return a.id_ == b.id_; }

      private:
        const Messages<M>* messages_ = nullptr;
        std::uint64_t id_ = 0;
    };

    MessageRange(const Messages<M>* messages, std::uint64_t begin, std::uint64_t end)
        : messages_(messages), begin_(begin), end_(end) {}
    iterator begin() const { return {messages_, begin_}; }
    iterator end() const { return {messages_, end_}; }
    std::size_t size() const { return static_cast<std::size_t>(end_ - begin_); }
    bool empty() const { return begin_ == end_; }

  private:
    const Messages<M>* messages_;
    std::uint64_t begin_;
    std::uint64_t end_;
};

// System parameter: reads the messages this registration has not seen yet. A message type that was never
// registered with add_message makes the system skip (logged once).
template <class M>
class MessageReader {
  public:
    MessageReader(const Messages<M>* messages, std::uint64_t* cursor)
        : messages_(messages), cursor_(cursor) {}

    // Returns the unread messages and marks them read.
    MessageRange<M> read() {
        const std::uint64_t begin = *cursor_ < messages_->oldest_id() ? messages_->oldest_id() : *cursor_;
        *cursor_ = messages_->end_id();
        return {messages_, begin, messages_->end_id()};
    }
    std::size_t len() const {
        const std::uint64_t begin = *cursor_ < messages_->oldest_id() ? messages_->oldest_id() : *cursor_;
        return static_cast<std::size_t>(messages_->end_id() - begin);
    }
    bool is_empty() const { return len() == 0; }
    // Marks everything read without looking at it.
    void clear() { *cursor_ = messages_->end_id(); }

  private:
    const Messages<M>* messages_;
    std::uint64_t* cursor_;
};

// System parameter: appends messages.
template <class M>
class MessageWriter {
  public:
    explicit MessageWriter(Messages<M>* messages) : messages_(messages) {}
    void write(M message) const { messages_->write(std::move(message)); }

  private:
    Messages<M>* messages_;
};

}  // namespace engine
