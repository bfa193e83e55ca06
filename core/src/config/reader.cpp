#include "config/reader.hpp"

namespace drevik::config {

std::expected<Config, ReaderError> read_config(const toml::table&) {
  return std::unexpected(ReaderError{"not yet", {}});
}

std::string shortest_decimal(double) { return {}; }
std::string shortest_decimal(float) { return {}; }

}  // namespace drevik::config
