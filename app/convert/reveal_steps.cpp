/*
 * Computes the bands and half-heights that open and close the dialog around its middle row.
 */
#include "reveal_steps.h"

#include <algorithm>

namespace kavelo::convert {

QRegion bandRegion(const QRegion& shape, int width, int height, int half) {
    const int middle = height / 2;
    return shape.intersected(QRegion(0, middle - half, width, 2 * half));
}

std::vector<int> revealHalves(int height) {
    const int middle = height / 2;
    // A height of 9 has its middle at 4 and gives 1, 3, 4. The list is never empty: a height below
    // 2 still gives 1.
    std::vector<int> halves{1};
    while (halves.back() < middle) halves.push_back(std::min(halves.back() + 2, middle));
    return halves;
}

std::vector<int> closingHalves(int height) {
    std::vector<int> halves;
    for (int n = height / 2; n > 0; n -= 2) halves.push_back(n);
    return halves;
}

}  // namespace kavelo::convert
