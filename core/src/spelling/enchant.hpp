#pragma once

#include <array>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace drevik::spelling {

/// The enchant library's file names, tried in this order.
inline constexpr std::array<std::string_view, 4> enchant_file_names = {
    "libenchant-2.so.2", "libenchant-2.so", "libenchant.so.1", "libenchant.so"};

extern "C" {
/// What enchant calls once per dictionary while it lists them.
using EnchantListCallback = void (*)(const char* tag, const char* provider_name,
                                     const char* provider_description, const char* provider_file,
                                     void* user);
}

/// The enchant functions the program calls, as the library exports them. Handles are opaque.
struct EnchantFunctions {
  void* (*broker_init)() = nullptr;
  void (*broker_free)(void* broker) = nullptr;
  void* (*broker_request_dict)(void* broker, const char* tag) = nullptr;
  void (*broker_free_dict)(void* broker, void* dictionary) = nullptr;
  void (*broker_list_dicts)(void* broker, EnchantListCallback callback, void* user) = nullptr;
  int (*dict_check)(void* dictionary, const char* word, ssize_t length) = nullptr;
  char** (*dict_suggest)(void* dictionary, const char* word, ssize_t length,
                         std::size_t* count) = nullptr;
  void (*dict_free_string_list)(void* dictionary, char** list) = nullptr;
};

/// One opened enchant library with its broker and the dictionaries of the configured tags.
/// Move-only; releasing it frees the dictionaries in order, then the broker, then closes the
/// library.
class EnchantSession {
 public:
  /// A dictionary with the tag exactly as configured.
  struct Dictionary {
    std::string tag;
    void* handle;
  };

  EnchantSession(EnchantSession&& other) noexcept;
  EnchantSession& operator=(EnchantSession&& other) noexcept;
  EnchantSession(const EnchantSession&) = delete;
  EnchantSession& operator=(const EnchantSession&) = delete;
  ~EnchantSession();

  /// One per configured tag that got a dictionary, in configuration order.
  [[nodiscard]] const std::vector<Dictionary>& dictionaries() const { return dictionaries_; }
  [[nodiscard]] const EnchantFunctions& functions() const { return functions_; }
  [[nodiscard]] void* broker() const { return broker_; }

 private:
  friend class EnchantOpener;
  EnchantSession(EnchantFunctions functions, void* library, void* broker);
  void release() noexcept;

  std::vector<Dictionary> dictionaries_;
  EnchantFunctions functions_;
  void* library_ = nullptr;
  void* broker_ = nullptr;
};

/// Why no enchant session could be made.
struct EnchantLoadError {
  enum class Kind { NotFound, MissingSymbol, NoBroker };
  Kind kind = Kind::NotFound;
  /// For MissingSymbol: the library's file name (never its folder) and the function it lacks.
  std::string library;
  std::string symbol;

  friend bool operator==(const EnchantLoadError&, const EnchantLoadError&) = default;
};

/// The one-line text of a load error.
[[nodiscard]] std::string enchant_error(const EnchantLoadError& error);

/// The files to try, in order: the bare names, then the names inside the "lib" folder beside each
/// ".../share" folder of the given `XDG_DATA_DIRS` value (none when unset).
[[nodiscard]] std::vector<std::filesystem::path> enchant_candidates(
    std::optional<std::string_view> xdg_data_dirs);

/// Opens enchant from the candidates of this process's `XDG_DATA_DIRS` and asks for a dictionary
/// per tag.
[[nodiscard]] std::expected<EnchantSession, EnchantLoadError> load_enchant(
    const std::vector<std::string>& tags);

/// The same, trying the given candidate files in order.
[[nodiscard]] std::expected<EnchantSession, EnchantLoadError> load_enchant(
    const std::vector<std::string>& tags, const std::vector<std::filesystem::path>& candidates);

/// Whether one dictionary of the session does not reject the word; false without dictionaries.
[[nodiscard]] bool enchant_check(const EnchantSession& session, std::string_view word);

/// The first dictionary's suggestions, then each further dictionary's that are not listed yet.
[[nodiscard]] std::vector<std::string> enchant_suggest(const EnchantSession& session,
                                                       std::string_view word);

/// The tags, in the order given, that have no dictionary in the session.
[[nodiscard]] std::vector<std::string> missing_tags(const EnchantSession& session,
                                                    const std::vector<std::string>& tags);

/// Every dictionary tag the broker knows on this machine, sorted by bytes, without repeats.
[[nodiscard]] std::vector<std::string> list_dictionaries(const EnchantSession& session);

}  // namespace drevik::spelling
