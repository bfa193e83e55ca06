/*
 * Compares the exact text of shortest_decimal with two tables, one of doubles and one of floats,
 * reaching from tiny and huge values to negative zero, NaN and the infinities.
 */
#include "config/decimal.hpp"

#include <limits>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

namespace drevik::config {
namespace {

TEST(ShortestDecimal, HasTheFewestDigitsAndNoExponent) {
  const std::pair<double, std::string_view> doubles[] = {
      {2.0, "2"},
      {0.1, "0.1"},
      {-0.5, "-0.5"},
      {1e21, "1000000000000000000000"},
      {1.5e-7, "0.00000015"},
      {123456789.125, "123456789.125"},
      {1e23, "100000000000000000000000"},
      {-0.0, "-0"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"}};
  for (const auto& [value, text] : doubles) {
    EXPECT_EQ(shortest_decimal(value), text);
  }
  // Floats get a table of their own because 0.1F widened to double is 0.10000000149..., whose
  // shortest text is far longer than 0.1.
  const std::pair<float, std::string_view> floats[] = {{1.0F, "1"},   {1.25F, "1.25"},
                                                       {13.0F, "13"}, {0.1F, "0.1"},
                                                       {1.1F, "1.1"}, {3e10F, "30000000000"}};
  for (const auto& [value, text] : floats) {
    EXPECT_EQ(shortest_decimal(value), text);
  }
}

}  // namespace
}  // namespace drevik::config
