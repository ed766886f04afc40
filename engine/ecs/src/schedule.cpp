// Schedule building (sets, ordering edges, topological sort with registration order for ties, cycle
// reports) and the single-threaded executor with per-run caching of set conditions.
#include "engine/ecs/schedule.hpp"

#include "engine/core/log.hpp"

#include <algorithm>
#include <functional>
#include <optional>
#include <queue>
#include <unordered_set>

namespace engine {

// Turns registered systems, sets and groups into a flat run order and holds the state for
// executing it. add stores nodes and marks the schedule dirty; build, called lazily from order or
// run, expands sets into member systems, turns before/after targets into edges and sorts them into
// run_order, or fills error. Schedule::run then walks run_order, asking gate_open about set
// conditions and testing a system's own conditions directly. Nodes name each other by index, which
// stays valid because both vectors only grow.
struct Schedule::Impl {
    struct SetNode {
        SetId id;
        std::string name;
        // Indexes into sets of the sets that directly contain this one; closure follows them
        // upwards.
        std::vector<std::size_t> parents;
        std::vector<std::unique_ptr<SystemBase>> conditions;
        std::vector<OrderTarget> before;
        std::vector<OrderTarget> after;
    };
    struct SystemNode {
        std::unique_ptr<SystemBase> system;
        std::vector<std::size_t> sets;
        std::vector<std::unique_ptr<SystemBase>> conditions;
        std::vector<OrderTarget> before;
        std::vector<OrderTarget> after;
        std::vector<std::size_t> gates;  // conditioned sets it belongs to, directly or not (after build)
    };
    // Tells add's caller where a config landed: an index into sets or into systems, depending on
    // is_set.
    struct Ref {
        bool is_set;
        std::size_t index;
    };

    ScheduleLabel label;
    std::vector<SystemNode> systems;
    std::vector<SetNode> sets;
    std::int64_t anonymous = 0;
    bool dirty = true;
    std::vector<std::size_t> run_order;
    std::optional<std::string> error;
    // Limits the log to one message per build, since run may be called every frame; build resets
    // it.
    bool error_reported = false;
    bool running = false;
    // One entry per set, valid for one run: -1 not evaluated yet, 0 closed, 1 open.
    std::vector<std::int8_t> gate_cache;

    // The first name given for an id is kept. Adding may reallocate sets, so no reference into it
    // may be held across this call.
    std::size_t find_or_add_set(SetId id, const std::string& name) {
        for (std::size_t i = 0; i < sets.size(); ++i)
            if (sets[i].id == id) return i;
        sets.push_back(SetNode{id, name, {}, {}, {}, {}});
        return sets.size() - 1;
    }

    OrderTarget registration_target(Ref r) const {
        OrderTarget t;
        if (r.is_set) {
            t.kind = OrderTarget::Kind::Set;
            t.set = sets[r.index].id;
            t.name = sets[r.index].name;
        } else {
            t.kind = OrderTarget::Kind::Registration;
            // Targets this one registration, not the system's key, because a key can match several
            // registrations and a chain link must mean just one.
            t.registration = r.index;
        }
        return t;
    }

    // Appends, so configuring the same set again adds to its targets and conditions and replaces
    // none.
    template <class Node>
    static void take_common(Node& node, Config& c) {
        for (auto& t : c.before_) node.before.push_back(std::move(t));
        for (auto& t : c.after_) node.after.push_back(std::move(t));
        for (auto& cond : c.conditions_) node.conditions.push_back(std::move(cond));
    }

    // Moves the contents out of c, so a config can be added only once. Groups recurse, and members
    // are registered in listed order, which later decides ties.
    Ref add(Config& c) {
        dirty = true;
        switch (c.kind_) {
            case Config::Kind::System: {
                SystemNode node;
                node.system = std::move(c.system_);
                // A set that is only mentioned gets a bare node here; configuring it later finds
                // the same node by id.
                for (auto& [id, name] : c.in_sets_) node.sets.push_back(find_or_add_set(id, name));
                take_common(node, c);
                systems.push_back(std::move(node));
                return {false, systems.size() - 1};
            }
            case Config::Kind::Set: {
                const std::size_t index = find_or_add_set(c.set_, c.set_name_);
                for (auto& [id, name] : c.in_sets_) {
                    // Resolved before sets[index] is touched, because adding the parent can move
                    // the whole vector.
                    const std::size_t parent = find_or_add_set(id, name);
                    sets[index].parents.push_back(parent);
                }
                take_common(sets[index], c);
                return {true, index};
            }
            case Config::Kind::Group:
                break;
        }
        // The counter rises for every group, so each group becomes a set of its own.
        const SetId id{0, ++anonymous};
        const std::size_t group = find_or_add_set(id, fmt::format("(group #{})", anonymous));
        for (auto& [sid, name] : c.in_sets_) {
            const std::size_t parent = find_or_add_set(sid, name);
            sets[group].parents.push_back(parent);
        }
        // Stored on the group's set, so its conditions gate every member and its ordering targets
        // apply to all of them.
        take_common(sets[group], c);
        std::optional<Ref> previous;
        for (Config& member : c.members_) {
            const Ref r = add(member);
            if (r.is_set) {
                sets[r.index].parents.push_back(group);
            } else {
                systems[r.index].sets.push_back(group);
            }
            if (c.chained_ && previous) {
                // Links each member to the one before it: chaining A, B, C stores "after A" on B
                // and "after B" on C. If the previous member is a set, the link covers all its
                // systems.
                OrderTarget t = registration_target(*previous);
                if (r.is_set) {
                    sets[r.index].after.push_back(std::move(t));
                } else {
                    systems[r.index].after.push_back(std::move(t));
                }
            }
            previous = r;
        }
        return {true, group};
    }

    // Every set a system belongs to, following set-in-set links.
    std::vector<std::size_t> closure(const SystemNode& node) const {
        // Skips a set reached by several paths, and also ends the walk if sets contain each other
        // in a loop.
        std::vector<char> seen(sets.size(), 0);
        std::vector<std::size_t> out;
        std::vector<std::size_t> stack(node.sets.begin(), node.sets.end());
        while (!stack.empty()) {
            const std::size_t s = stack.back();
            stack.pop_back();
            if (seen[s]) continue;
            seen[s] = 1;
            out.push_back(s);
            for (std::size_t p : sets[s].parents) stack.push_back(p);
        }
        // Gives gates a stable order by set index, whatever order the stack produced.
        std::sort(out.begin(), out.end());
        return out;
    }

    std::string system_name(std::size_t i) const { return systems[i].system->name(); }

    void build() {
        dirty = false;
        error.reset();
        error_reported = false;
        run_order.clear();
        const std::size_t n = systems.size();

        // Systems of each set, including those in nested sets, in ascending registration order.
        std::vector<std::vector<std::size_t>> members(sets.size());
        for (std::size_t i = 0; i < n; ++i) {
            systems[i].gates.clear();
            for (std::size_t s : closure(systems[i])) {
                members[s].push_back(i);
                if (!sets[s].conditions.empty()) systems[i].gates.push_back(s);
            }
        }
        // A target that matches nothing resolves to an empty list, so it adds no edge and raises
        // no error.
        auto resolve = [&](const OrderTarget& t) -> std::vector<std::size_t> {
            std::vector<std::size_t> out;
            switch (t.kind) {
                case OrderTarget::Kind::Registration:
                    out.push_back(t.registration);
                    break;
                case OrderTarget::Kind::System:
                    for (std::size_t i = 0; i < n; ++i)
                        if (systems[i].system->key() == t.system) out.push_back(i);
                    break;
                case OrderTarget::Kind::Set:
                    for (std::size_t s = 0; s < sets.size(); ++s)
                        if (sets[s].id == t.set) out = members[s];
                    break;
            }
            return out;
        };

        std::vector<std::vector<std::size_t>> successors(n);
        std::vector<std::size_t> indegree(n, 0);
        std::unordered_set<std::uint64_t> edges;
        std::optional<std::size_t> self_loop;
        auto add_edge = [&](std::size_t from, std::size_t to) {
            if (from == to) {
                // Arises when a system is ordered against itself or a set it belongs to; the first
                // one is kept for the report below.
                if (!self_loop) self_loop = from;
                return;
            }
            // Packs the pair into one key, from in the upper 32 bits, so a link stated from both
            // sides counts once in indegree.
            if (!edges.insert((std::uint64_t{from} << 32) | to).second) return;
            successors[from].push_back(to);
            ++indegree[to];
        };
        auto order_all = [&](const std::vector<std::size_t>& subjects, const std::vector<OrderTarget>& before,
                             const std::vector<OrderTarget>& after) {
            for (const OrderTarget& t : before)
                for (std::size_t other : resolve(t))
                    for (std::size_t s : subjects) add_edge(s, other);
            for (const OrderTarget& t : after)
                for (std::size_t other : resolve(t))
                    for (std::size_t s : subjects) add_edge(other, s);
        };
        for (std::size_t i = 0; i < n; ++i) order_all({i}, systems[i].before, systems[i].after);
        // A set's targets expand to every pair: three members before a set of two others make six
        // edges.
        for (std::size_t s = 0; s < sets.size(); ++s) order_all(members[s], sets[s].before, sets[s].after);

        if (self_loop) {
            error = fmt::format("ordering cycle in schedule {}: {} must run before itself", label.name,
                                system_name(*self_loop));
            return;
        }

        // A min-heap, so the lowest registration index among the ready systems goes first. With
        // systems 0, 1, 2 and 0 after 2, the order is 1, 2, 0.
        std::priority_queue<std::size_t, std::vector<std::size_t>, std::greater<>> ready;
        for (std::size_t i = 0; i < n; ++i)
            if (indegree[i] == 0) ready.push(i);
        std::vector<std::size_t> remaining_degree = indegree;
        while (!ready.empty()) {
            const std::size_t i = ready.top();
            ready.pop();
            run_order.push_back(i);
            for (std::size_t j : successors[i])
                if (--remaining_degree[j] == 0) ready.push(j);
        }
        if (run_order.size() == n) return;

        // Every unplaced system still waits on an unplaced predecessor, so walking predecessors must close
        // a loop; that loop is the cycle to report.
        std::vector<char> placed(n, 0);
        for (std::size_t i : run_order) placed[i] = 1;
        std::vector<std::vector<std::size_t>> predecessors(n);
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j : successors[i]) predecessors[j].push_back(i);
        // A short run_order guarantees an unplaced system, so this search stays in range.
        std::size_t at = 0;
        while (placed[at]) ++at;
        std::vector<std::size_t> path;
        std::vector<std::size_t> position(n, n);
        while (position[at] == n) {
            position[at] = path.size();
            path.push_back(at);
            for (std::size_t j : predecessors[at])
                if (!placed[j]) {
                    at = j;
                    break;
                }
        }
        // Drops the lead-in before the loop. If 0 waits on 1 while 1 and 2 wait on each other, the
        // path is 0, 1, 2 and the cycle is 1, 2.
        std::vector<std::size_t> cycle(path.begin() + static_cast<std::ptrdiff_t>(position[at]), path.end());
        // The walk went from system to predecessor; reversing gives the order in which the edges
        // point.
        std::reverse(cycle.begin(), cycle.end());
        std::string text;
        for (std::size_t k : cycle) text += system_name(k) + " → ";
        text += system_name(cycle.front());
        run_order.clear();
        error = fmt::format("ordering cycle in schedule {}: {}", label.name, text);
    }

    // Evaluates a set's conditions at most once per run, on first need, so all its systems get the
    // same answer even if an earlier one changes the world. Stops at the first false condition.
    bool gate_open(std::size_t s, World& world) {
        std::int8_t& cached = gate_cache[s];
        if (cached < 0) {
            cached = 1;
            for (auto& condition : sets[s].conditions)
                if (!condition->run(world)) {
                    cached = 0;
                    break;
                }
        }
        return cached == 1;
    }
};

Schedule::Schedule(ScheduleLabel label) : impl_(std::make_unique<Impl>()) { impl_->label = label; }
Schedule::~Schedule() = default;

void Schedule::add_systems(Config config) { impl_->add(config); }
void Schedule::configure_sets(Config config) { impl_->add(config); }
ScheduleLabel Schedule::label() const { return impl_->label; }
std::size_t Schedule::system_count() const { return impl_->systems.size(); }

Result<std::vector<std::string>, std::string> Schedule::order() {
    if (impl_->dirty) impl_->build();
    if (impl_->error) return Err(*impl_->error);
    std::vector<std::string> names;
    names.reserve(impl_->run_order.size());
    for (std::size_t i : impl_->run_order) names.push_back(impl_->system_name(i));
    return names;
}

bool Schedule::run(World& world) {
    Impl& s = *impl_;
    // Tested before the build, so a nested run cannot rebuild run_order or reset gate_cache under
    // the loop below.
    if (s.running) {
        log::error("ecs", "schedule {} is already running; a nested run was refused", s.label.name);
        return false;
    }
    if (s.dirty) s.build();
    if (s.error) {
        if (!s.error_reported) log::error("ecs", "{}; the schedule does not run", *s.error);
        s.error_reported = true;
        return false;
    }
    s.running = true;
    s.gate_cache.assign(s.sets.size(), -1);
    for (std::size_t k = 0; k < s.run_order.size(); ++k) {
        Impl::SystemNode& node = s.systems[s.run_order[k]];
        bool open = true;
        // Every conditioned set around the system must be open; if one is closed, the system's own
        // conditions are not run at all.
        for (std::size_t g : node.gates)
            if (!s.gate_open(g, world)) {
                open = false;
                break;
            }
        if (open)
            for (auto& condition : node.conditions)
                if (!condition->run(world)) {
                    open = false;
                    break;
                }
        if (open) node.system->run(world);
    }
    s.running = false;
    return true;
}

// The order is each system followed by its conditions, then the conditions of each set.
// set_last_run_ticks walks the same order, so change both together.
std::vector<Tick> Schedule::last_run_ticks() const {
    std::vector<Tick> ticks;
    for (const auto& node : impl_->systems) {
        ticks.push_back(node.system->last_run());
        for (const auto& c : node.conditions) ticks.push_back(c->last_run());
    }
    for (const auto& set : impl_->sets)
        for (const auto& c : set.conditions) ticks.push_back(c->last_run());
    return ticks;
}

void Schedule::set_last_run_ticks(const std::vector<Tick>& ticks) {
    std::size_t k = 0;
    auto next = [&](SystemBase& s) {
        // Too short a list leaves the remaining ticks as they are, and surplus entries are
        // ignored. Values match by position only, so the list must come from the same
        // registrations.
        if (k < ticks.size()) s.set_last_run(ticks[k++]);
    };
    for (auto& node : impl_->systems) {
        next(*node.system);
        for (auto& c : node.conditions) next(*c);
    }
    for (auto& set : impl_->sets)
        for (auto& c : set.conditions) next(*c);
}

}  // namespace engine
