// The shade rules of the drawings, checked once per asset as it is drawn.
#include "shading.hpp"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace content_gen {

namespace {

// Steps 2, 4 and 6 darken the name colour towards black; a face there reads as a hole.
bool darkening(std::size_t number) {
    const std::size_t step = number % kShadeSteps;
    return step == 2 || step == 4 || step == 6;
}

bool filled(const Component& c) {
    return !c.eye_region && c.ref_key.empty() && !c.shape.fill.indices.empty();
}

}  // namespace

std::map<std::string, std::size_t> draw_numbers(const Asset& a) {
    std::vector<const Component*> order;
    for (const Component& c : a.components) {
        if (filled(c)) order.push_back(&c);
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const Component* l, const Component* r) { return l->z < r->z; });
    std::map<std::string, std::size_t> numbers;
    for (std::size_t n = 0; n < order.size(); ++n) numbers[order[n]->name] = n;
    return numbers;
}

void check_shading(const Asset& a) {
    const auto numbers = draw_numbers(a);
    std::string faults;
    if (a.type == "character") {
        if (const auto head = numbers.find("head"); head != numbers.end() && darkening(head->second))
            faults += "; the head lands on a darkening shade step";
    }
    const std::string left = "_left";
    for (const auto& [name, number] : numbers) {
        if (name.size() <= left.size() || name.compare(name.size() - left.size(), left.size(), left) != 0)
            continue;
        const auto right = numbers.find(name.substr(0, name.size() - left.size()) + "_right");
        if (right != numbers.end() && right->second % kShadeSteps != number % kShadeSteps)
            faults += "; " + name + " and " + right->first + " are shaded unequally";
    }
    if (!faults.empty()) throw std::logic_error(a.key + faults);
}

}  // namespace content_gen
