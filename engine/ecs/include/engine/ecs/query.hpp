// Queries: the rows of entities that match a list of terms, always in ascending entity index (the order
// every rule that acts "in the query's order" relies on). Added/Changed compare against the last run of the
// system registration that owns the query; its own earlier writes are excluded, its first run sees all.
//
// Terms:   const T&           required, read            -> const T&
//          Mut<T>             required, written         -> Mut<T> (marks changed on write access)
//          Option<const T&>   optional, read            -> const T* (nullptr when absent)
//          Option<Mut<T>>     optional, written         -> Mut<T> (empty when absent)
//          Entity             the row's entity          -> Entity
//          With<T>, Without<T>, Added<T>, Changed<T>    filters, yield nothing
#pragma once

#include "engine/ecs/world.hpp"

#include <array>
#include <bit>
#include <iterator>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace engine {

template <class T>
struct With {};
template <class T>
struct Without {};
template <class T>
struct Added {};
template <class T>
struct Changed {};
template <class Term>
struct Option {};

namespace detail {

struct QueryContext {
    World* world;
    Tick last_run;
    Tick this_run;
};

enum class TermKind { Fetch, Optional, Entity, With, Without, Added, Changed };

template <class Term>
struct QueryTerm {
    static_assert(sizeof(Term) == 0,
                  "query terms are const T&, Mut<T>, Option<const T&>, Option<Mut<T>>, Entity, With<T>, "
                  "Without<T>, Added<T> and Changed<T>");
};

template <class T>
struct QueryTerm<const T&> {
    using Component = T;
    static constexpr TermKind kind = TermKind::Fetch;
    static constexpr bool writes = false;
    using Out = std::tuple<const T&>;
    static Out fetch(ColumnBase* c, std::size_t i, const QueryContext&) {
        return Out{static_cast<Column<T>*>(c)->at(i)};
    }
};

template <class T>
struct QueryTerm<Mut<T>> {
    using Component = T;
    static constexpr TermKind kind = TermKind::Fetch;
    static constexpr bool writes = true;
    using Out = std::tuple<Mut<T>>;
    static Out fetch(ColumnBase* c, std::size_t i, const QueryContext& ctx) {
        auto* col = static_cast<Column<T>*>(c);
        return Out{Mut<T>(&col->at(i), col->changed_slot(i), col->added_slot(i), ctx.last_run, ctx.this_run)};
    }
};

template <class T>
struct QueryTerm<Option<const T&>> {
    using Component = T;
    static constexpr TermKind kind = TermKind::Optional;
    static constexpr bool writes = false;
    using Out = std::tuple<const T*>;
    static Out fetch(ColumnBase* c, std::size_t i, const QueryContext&) {
        return Out{c != nullptr && c->has(i) ? &static_cast<Column<T>*>(c)->at(i) : nullptr};
    }
};

template <class T>
struct QueryTerm<Option<Mut<T>>> {
    using Component = T;
    static constexpr TermKind kind = TermKind::Optional;
    static constexpr bool writes = true;
    using Out = std::tuple<Mut<T>>;
    static Out fetch(ColumnBase* c, std::size_t i, const QueryContext& ctx) {
        if (c == nullptr || !c->has(i)) return Out{Mut<T>()};
        return QueryTerm<Mut<T>>::fetch(c, i, ctx);
    }
};

template <>
struct QueryTerm<Entity> {
    using Component = void;
    static constexpr TermKind kind = TermKind::Entity;
    static constexpr bool writes = false;
    using Out = std::tuple<Entity>;
    static Out fetch(ColumnBase*, std::size_t i, const QueryContext& ctx) {
        return Out{ctx.world->entity_at(static_cast<std::uint32_t>(i))};
    }
};

template <class T, TermKind K>
struct FilterTerm {
    using Component = T;
    static constexpr TermKind kind = K;
    static constexpr bool writes = false;
    using Out = std::tuple<>;
    static Out fetch(ColumnBase*, std::size_t, const QueryContext&) { return {}; }
};
template <class T>
struct QueryTerm<With<T>> : FilterTerm<T, TermKind::With> {};
template <class T>
struct QueryTerm<Without<T>> : FilterTerm<T, TermKind::Without> {};
template <class T>
struct QueryTerm<Added<T>> : FilterTerm<T, TermKind::Added> {};
template <class T>
struct QueryTerm<Changed<T>> : FilterTerm<T, TermKind::Changed> {};

constexpr bool is_required(TermKind k) {
    return k == TermKind::Fetch || k == TermKind::With || k == TermKind::Added || k == TermKind::Changed;
}

}  // namespace detail

template <class... Terms>
class Query {
    static constexpr std::size_t N = sizeof...(Terms);
    static constexpr std::size_t kEnd = ~std::size_t{0};

  public:
    using Row = decltype(std::tuple_cat(std::declval<typename detail::QueryTerm<Terms>::Out>()...));
    static constexpr bool read_only = (!detail::QueryTerm<Terms>::writes && ...);
    static constexpr bool kFilters = ((detail::QueryTerm<Terms>::kind == detail::TermKind::Added ||
                                       detail::QueryTerm<Terms>::kind == detail::TermKind::Changed) ||
                                      ...);

    Query(World& world, Tick last_run, Tick this_run) : ctx_{&world, last_run, this_run} {
        resolve(std::index_sequence_for<Terms...>{});
    }

    class iterator {
      public:
        using value_type = Row;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        explicit iterator(const Query* q) : q_(q), limit_(q->word_limit_) {
            if (limit_ == 0) return;
            bits_ = q_->word_bits(0);
            next();
        }
        Row operator*() const { return q_->fetch(index_, std::index_sequence_for<Terms...>{}); }
        iterator& operator++() {
            next();
            return *this;
        }
        void operator++(int) { next(); }
        friend bool operator==(const iterator& it, std::default_sentinel_t) { return it.index_ == kEnd; }

      private:
        // Matching entities are walked as runs of consecutive indices that may span many words, so dense
        // data costs one compare per row. The iterator keeps its own copy of the scan state: writes through
        // the rows (ticks are 64-bit like these fields) then cannot force reloads through the query pointer.
        void next() {
            for (;;) {
                if (++index_ >= run_end_) [[unlikely]] {
                    if (!next_run()) {
                        index_ = kEnd;
                        return;
                    }
                }
                if constexpr (!kFilters) {
                    return;
                } else if (q_->passes_filters(index_, std::index_sequence_for<Terms...>{})) {
                    return;
                }
            }
        }
        bool next_run() {
            while (bits_ == 0) {
                if (++word_ >= limit_) return false;
                bits_ = q_->word_bits(word_);
            }
            const int start = std::countr_zero(bits_);
            const int length = std::countr_one(bits_ >> start);
            index_ = word_ * 64 + static_cast<std::size_t>(start);
            run_end_ = index_ + static_cast<std::size_t>(length);
            if (start + length < 64) {
                bits_ &= ~std::uint64_t{0} << (start + length);
                return true;
            }
            // The run reaches the end of its word: it goes on through the following words while they match.
            bits_ = 0;
            while (++word_ < limit_) {
                const std::uint64_t bits = q_->word_bits(word_);
                const int ones = std::countr_one(bits);
                run_end_ += static_cast<std::size_t>(ones);
                if (ones < 64) {
                    bits_ = bits & (~std::uint64_t{0} << ones);
                    break;
                }
            }
            return true;
        }

        const Query* q_ = nullptr;
        std::size_t limit_ = 0;
        std::size_t word_ = 0;
        std::uint64_t bits_ = 0;
        std::size_t index_ = kEnd;
        std::size_t run_end_ = 0;
    };

    iterator begin() const { return iterator(this); }
    std::default_sentinel_t end() const { return {}; }

    // Calls f with the row's items as arguments, in the same order as range-for; faster on dense data
    // because each fully matching word is a counted loop of 64 rows, which the compiler can vectorize
    // (the row index is pointer-sized so that it can prove the addresses step evenly).
    template <class F>
    void for_each(F&& f) const {
        for (std::size_t w = 0; w < word_limit_; ++w) {
            std::uint64_t bits = word_bits(w);
            const std::size_t base = w * 64;
            if (bits == ~std::uint64_t{0} && !kFilters) {
                for (std::size_t i = base; i < base + 64; ++i)
                    std::apply(f, fetch(i, std::index_sequence_for<Terms...>{}));
                continue;
            }
            while (bits != 0) {
                const std::size_t i = base + static_cast<std::size_t>(std::countr_zero(bits));
                bits &= bits - 1;
                if (passes_filters(i, std::index_sequence_for<Terms...>{}))
                    std::apply(f, fetch(i, std::index_sequence_for<Terms...>{}));
            }
        }
    }

    // The row of one entity, or nothing when the entity is gone or does not match.
    std::optional<Row> get(Entity e) const {
        if (!matches(e)) return std::nullopt;
        return fetch(e.index, std::index_sequence_for<Terms...>{});
    }
    bool contains(Entity e) const { return matches(e); }
    // The first row in ascending index order.
    std::optional<Row> first() const {
        iterator it = begin();
        if (it == end()) return std::nullopt;
        return *it;
    }
    // The row when exactly one entity matches.
    std::optional<Row> single() const {
        iterator it = begin();
        if (it == end()) return std::nullopt;
        iterator second = it;
        ++second;
        if (!(second == end())) return std::nullopt;
        return *it;
    }
    std::size_t count() const {
        std::size_t n = 0;
        for (iterator it = begin(); !(it == end()); ++it) ++n;
        return n;
    }
    bool empty() const { return begin() == end(); }

  private:
    template <std::size_t... I>
    void resolve(std::index_sequence<I...>) {
        (resolve_term<I, Terms>(), ...);
        if (required_count_ == 0) {
            required_[required_count_++] = ctx_.world->alive_words();
            word_limit_ = ctx_.world->alive_word_count();
        }
        if (impossible_) word_limit_ = 0;
    }

    template <std::size_t I, class Term>
    void resolve_term() {
        using T = detail::QueryTerm<Term>;
        if constexpr (!std::is_void_v<typename T::Component>) {
            ColumnBase* col = ctx_.world->column(detail::type_id<typename T::Component>());
            cols_[I] = col;
            if constexpr (detail::is_required(T::kind)) {
                if (col == nullptr) {
                    impossible_ = true;
                    return;
                }
                required_[required_count_++] = col->words();
                word_limit_ = std::min(word_limit_, col->word_count());
            } else if constexpr (T::kind == detail::TermKind::Without) {
                if (col != nullptr) {
                    excluded_[excluded_count_] = col->words();
                    excluded_words_[excluded_count_++] = col->word_count();
                }
            }
        }
    }

    std::uint64_t word_bits(std::size_t w) const {
        std::uint64_t m = required_[0][w];
        for (std::size_t r = 1; r < required_count_; ++r) m &= required_[r][w];
        for (std::size_t x = 0; x < excluded_count_; ++x)
            if (w < excluded_words_[x]) m &= ~excluded_[x][w];
        return m;
    }

    template <std::size_t... I>
    bool passes_filters(std::size_t i, std::index_sequence<I...>) const {
        return (passes<I, Terms>(i) && ...);
    }
    template <std::size_t I, class Term>
    bool passes(std::size_t i) const {
        constexpr auto kind = detail::QueryTerm<Term>::kind;
        if constexpr (kind == detail::TermKind::Added) return cols_[I]->added_tick(i) > ctx_.last_run;
        if constexpr (kind == detail::TermKind::Changed) return cols_[I]->changed_tick(i) > ctx_.last_run;
        return true;
    }

    bool matches(Entity e) const {
        if (impossible_ || !ctx_.world->alive(e)) return false;
        const std::size_t w = e.index >> 6;
        if (w >= word_limit_) return false;
        if (((word_bits(w) >> (e.index & 63)) & 1u) == 0) return false;
        return passes_filters(e.index, std::index_sequence_for<Terms...>{});
    }

    template <std::size_t... I>
    Row fetch(std::size_t i, std::index_sequence<I...>) const {
        return std::tuple_cat(detail::QueryTerm<Terms>::fetch(cols_[I], i, ctx_)...);
    }

    detail::QueryContext ctx_;
    std::array<ColumnBase*, N> cols_{};
    std::array<const std::uint64_t*, N + 1> required_{};
    std::size_t required_count_ = 0;
    std::array<const std::uint64_t*, N + 1> excluded_{};
    std::array<std::size_t, N + 1> excluded_words_{};
    std::size_t excluded_count_ = 0;
    std::size_t word_limit_ = ~std::size_t{0};
    bool impossible_ = false;
};

// A query from outside any system: sees every value as added/changed; writes carry the current tick.
template <class... Terms>
Query<Terms...> World::query() {
    return Query<Terms...>(*this, 0, change_tick());
}

}  // namespace engine
