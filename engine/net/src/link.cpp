// The link simulator's per-datagram draws: state switch, loss, duplication, then a delay per copy.
#include "engine/net/link.hpp"

#include <chrono>

namespace engine::net {

Duration LinkDraws::delay(const LinkModel& model) {
    if (model.jitter_kind == LinkModel::Jitter::Added) {
        Duration d = model.latency;
        if (model.jitter.count() > 0)
            d += Duration(static_cast<std::int64_t>(uniform() * static_cast<double>(model.jitter.count())));
        return d;
    }
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    std::int64_t ms = duration_cast<milliseconds>(model.latency).count();
    const std::int64_t jitter_ms = duration_cast<milliseconds>(model.jitter).count();
    if (jitter_ms > 0) {
        const auto span = static_cast<std::uint64_t>(2 * jitter_ms);
        ms += static_cast<std::int64_t>(rng_() % span) - jitter_ms;
    }
    return ms > 0 ? Duration(milliseconds(ms)) : Duration(0);
}

std::size_t LinkDraws::draw(const LinkModel& model, std::array<Duration, 2>& delays) {
    if (uniform() < (bad_ ? model.bad_to_good : model.good_to_bad)) bad_ = !bad_;
    if (uniform() < (bad_ ? model.loss_bad : model.loss_good)) return 0;
    // Only a duplicating link draws for it, so a link without duplication keeps the draws its seed gives.
    const std::size_t copies = model.duplication > 0.0 && uniform() < model.duplication ? 2 : 1;
    for (std::size_t i = 0; i < copies; ++i) delays[i] = delay(model);
    return copies;
}

}  // namespace engine::net
