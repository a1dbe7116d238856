#pragma once
// Checks that a column provider's Compare is a strict weak order on one column over a set of values
// (irreflexive, antisymmetric, transitive in "below" and in "equivalent"), as sorts need.

#include "core/items/TwkXColumnProvider.h"

#include <gtest/gtest.h>

#include <vector>

namespace twk_test {

inline void ExpectStrictWeakOrder(twk::TwkXColumnProvider* provider, int32_t column,
                                  const std::vector<libqz::qzValue>& values)
{
    auto sign = [](int n) { return (n > 0) - (n < 0); };
    auto cmp = [&](size_t i, size_t j) { return sign(provider->Compare(column, values[i], values[j])); };
    const size_t n = values.size();
    int failures = 0;
    for (size_t i = 0; i < n && failures < 5; ++i) {
        if (cmp(i, i) != 0) ++failures, ADD_FAILURE() << "not irreflexive at " << i;
        for (size_t j = 0; j < n; ++j) {
            if (cmp(i, j) != -cmp(j, i)) ++failures, ADD_FAILURE() << "not antisymmetric at " << i << "," << j;
            for (size_t k = 0; k < n; ++k) {
                // Below and equivalence both carry over.
                if (cmp(i, j) < 0 && cmp(j, k) < 0 && cmp(i, k) >= 0) ++failures, ADD_FAILURE() << "< " << i << j << k;
                if (cmp(i, j) == 0 && cmp(j, k) == 0 && cmp(i, k) != 0) ++failures, ADD_FAILURE() << "= " << i << j << k;
            }
        }
    }
}

}  // namespace twk_test
