/*
 * Opens the enchant library at run time and wraps its C functions. load_enchant walks the
 * candidate files, resolves the functions, makes a broker and requests one dictionary per usable
 * tag, leaving the result in an EnchantSession that owns library, broker and dictionaries. The
 * query functions then borrow the session's handles and function pointers, so they work only while
 * it holds the library open. Strings and lists that come from enchant are copied into C++ values
 * before they are returned.
 */
#include "spelling/enchant.hpp"

#include <algorithm>
#include <cstdlib>

#include <dlfcn.h>
#include <fmt/format.h>

#include "base/utf8.hpp"

namespace drevik::spelling {

namespace {

// The components of an absolute path as it names a folder, so that repeated and trailing
// separators do not count: "." names nothing and ".." takes back the one before it.
std::vector<std::string_view> components(std::string_view path) {
  // The parts are views into the given path, so they must not outlive it. "/usr/local/../share/"
  // gives "usr", "share": "local" is pushed, then taken back by "..", and the last slash adds
  // nothing. A ".." at the root has nothing to remove and is ignored.
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (at < path.size()) {
    const std::size_t slash = path.find('/', at);
    const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
    const std::string_view part = path.substr(at, end - at);
    if (part == "..") {
      if (!out.empty()) out.pop_back();
    } else if (!part.empty() && part != ".") {
      out.push_back(part);
    }
    at = end + 1;
  }
  return out;
}

// A NUL inside a text would cut it short where enchant reads a C string, so such tags and words
// are kept from it.
bool holds_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// Called by enchant once per dictionary while the list call runs; nothing may escape into C.
extern "C" void collect_dictionary_tag(const char* tag, const char* /*provider_name*/,
                                       const char* /*provider_description*/,
                                       const char* /*provider_file*/, void* user) noexcept {
  if (tag == nullptr || user == nullptr) return;
  // Growing the vector or copying the tag can throw, and unwinding through enchant's C frames is
  // undefined, so a tag that cannot be stored is dropped and the listing goes on.
  try {
    static_cast<std::vector<std::string>*>(user)->push_back(lossy_utf8(tag));
  } catch (...) {
  }
}

// F is deduced from the field passed in, so each symbol is cast to that field's signature. The
// cast checks nothing: a field type that differs from the library's function would fail only when
// called.
template <class F>
bool look_up(void* library, const char* name, F& out) {
  void* symbol = ::dlsym(library, name);
  if (symbol == nullptr) return false;
  out = reinterpret_cast<F>(symbol);
  return true;
}

// Looks up the eight functions in order; the name of the first one missing, or none.
std::optional<std::string_view> look_up_all(void* library, EnchantFunctions& f) {
  // The returned name views a string literal, so it stays valid after the caller closes the
  // library.
  if (!look_up(library, "enchant_broker_init", f.broker_init)) return "enchant_broker_init";
  if (!look_up(library, "enchant_broker_free", f.broker_free)) return "enchant_broker_free";
  if (!look_up(library, "enchant_broker_request_dict", f.broker_request_dict))
    return "enchant_broker_request_dict";
  if (!look_up(library, "enchant_broker_free_dict", f.broker_free_dict))
    return "enchant_broker_free_dict";
  if (!look_up(library, "enchant_broker_list_dicts", f.broker_list_dicts))
    return "enchant_broker_list_dicts";
  if (!look_up(library, "enchant_dict_check", f.dict_check)) return "enchant_dict_check";
  if (!look_up(library, "enchant_dict_suggest", f.dict_suggest)) return "enchant_dict_suggest";
  if (!look_up(library, "enchant_dict_free_string_list", f.dict_free_string_list)) {
    return "enchant_dict_free_string_list";
  }
  return std::nullopt;
}

}  // namespace

// Builds sessions; the one friend allowed to make one from its parts.
class EnchantOpener {
 public:
  static EnchantSession make(EnchantFunctions functions, void* library, void* broker) {
    return EnchantSession(functions, library, broker);
  }
  // Dictionaries are added one by one after the session exists, so those already added are freed
  // if a later step throws.
  static void add(EnchantSession& session, std::string tag, void* dictionary) {
    session.dictionaries_.push_back({std::move(tag), dictionary});
  }
};

EnchantSession::EnchantSession(EnchantFunctions functions, void* library, void* broker)
    : functions_(functions), library_(library), broker_(broker) {}

// Taking the library pointer out of the source is what disarms it: its destructor sees null and
// frees nothing, so the handles have one owner.
EnchantSession::EnchantSession(EnchantSession&& other) noexcept
    : dictionaries_(std::move(other.dictionaries_)),
      functions_(other.functions_),
      library_(std::exchange(other.library_, nullptr)),
      broker_(std::exchange(other.broker_, nullptr)) {
  other.dictionaries_.clear();
}

EnchantSession& EnchantSession::operator=(EnchantSession&& other) noexcept {
  if (this != &other) {
    // The session's own library must go before its handles and function pointers are overwritten,
    // or they could no longer be freed. The self-check above keeps this from destroying the very
    // state about to be moved.
    release();
    dictionaries_ = std::move(other.dictionaries_);
    other.dictionaries_.clear();
    functions_ = other.functions_;
    library_ = std::exchange(other.library_, nullptr);
    broker_ = std::exchange(other.broker_, nullptr);
  }
  return *this;
}

EnchantSession::~EnchantSession() { release(); }

void EnchantSession::release() noexcept {
  // A null library marks a session that was moved from or already released. Otherwise the broker
  // is set too, since a session is made only after broker_init succeeded.
  if (library_ == nullptr) return;
  // The order matters: dictionaries belong to the broker, and the function pointers lead into the
  // library, so closing it must come last.
  for (const auto& dictionary : dictionaries_) {
    functions_.broker_free_dict(broker_, dictionary.handle);
  }
  dictionaries_.clear();
  functions_.broker_free(broker_);
  broker_ = nullptr;
  ::dlclose(library_);
  library_ = nullptr;
}

std::string enchant_error(const EnchantLoadError& error) {
  switch (error.kind) {
    case EnchantLoadError::Kind::NotFound: {
      std::string names;
      for (const auto name : enchant_file_names) {
        if (!names.empty()) names += ", ";
        names += name;
      }
      return fmt::format(
          "no enchant on this machine, under any of {}, on the loader's path or beside any of "
          "XDG_DATA_DIRS",
          names);
    }
    case EnchantLoadError::Kind::MissingSymbol:
      return fmt::format("{} carries no {}", error.library, error.symbol);
    case EnchantLoadError::Kind::NoBroker:
      return "enchant opened and would not make a broker";
  }
  // Reached only for a kind outside the enumerators; the text is then empty.
  return {};
}

std::vector<std::filesystem::path> enchant_candidates(
    std::optional<std::string_view> xdg_data_dirs) {
  std::vector<std::vector<std::string_view>> folders;
  if (xdg_data_dirs) {
    std::size_t at = 0;
    // The bound is inclusive so that an empty piece after a final colon is still a valid substr
    // position; the last piece sets at to size + 1, which ends the loop. Empty and relative pieces
    // are skipped.
    while (at <= xdg_data_dirs->size()) {
      const std::size_t colon = xdg_data_dirs->find(':', at);
      const std::size_t end = colon == std::string_view::npos ? xdg_data_dirs->size() : colon;
      const std::string_view piece = xdg_data_dirs->substr(at, end - at);
      at = end + 1;
      if (piece.empty() || piece.front() != '/') continue;
      auto parts = components(piece);
      if (parts.empty() || parts.back() != "share") continue;
      parts.back() = "lib";
      // Comparing split parts rather than text finds folders spelled differently:
      // "/usr/share:/usr/share/" adds "/usr/lib" once, for eight candidates in all, four bare
      // names and four inside that folder.
      if (std::find(folders.begin(), folders.end(), parts) == folders.end())
        folders.push_back(std::move(parts));
    }
  }
  std::vector<std::filesystem::path> out;
  // Bare names hold no slash, so dlopen searches the loader's own path for them; those come before
  // the folder candidates.
  for (const auto name : enchant_file_names) out.emplace_back(name);
  for (const auto& parts : folders) {
    std::string folder;
    for (const auto part : parts) {
      folder += '/';
      folder += part;
    }
    for (const auto name : enchant_file_names) out.push_back(std::filesystem::path(folder) / name);
  }
  return out;
}

std::expected<EnchantSession, EnchantLoadError> load_enchant(const std::vector<std::string>& tags) {
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  return load_enchant(
      tags,
      enchant_candidates(dirs == nullptr ? std::nullopt : std::optional<std::string_view>(dirs)));
}

std::expected<EnchantSession, EnchantLoadError> load_enchant(
    const std::vector<std::string>& tags, const std::vector<std::filesystem::path>& candidates) {
  // Remembers the latest library that opened but lacked a function. If no later candidate works,
  // this is reported in place of NotFound, since it tells more.
  std::optional<EnchantLoadError> missing;
  for (const auto& candidate : candidates) {
    // RTLD_LOCAL keeps the library's symbols from resolving references in libraries loaded later;
    // they are reached through dlsym on this handle.
    void* library = ::dlopen(candidate.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr) continue;
    EnchantFunctions functions;
    if (const auto symbol = look_up_all(library, functions)) {
      ::dlclose(library);
      missing = EnchantLoadError{EnchantLoadError::Kind::MissingSymbol,
                                 path_text(candidate.filename()), std::string(*symbol)};
      continue;
    }
    // A library with all functions but no broker ends the search at once; later candidates are not
    // tried.
    void* broker = functions.broker_init();
    if (broker == nullptr) {
      ::dlclose(library);
      return std::unexpected(EnchantLoadError{EnchantLoadError::Kind::NoBroker, {}, {}});
    }
    // From here the session owns library and broker, so leaving by return or exception releases
    // them without a manual dlclose.
    EnchantSession session = EnchantOpener::make(functions, library, broker);
    for (const auto& tag : tags) {
      // An empty tag is passed over like one holding NUL: enchant would complain on standard error.
      if (tag.empty() || holds_nul(tag)) continue;
      // A tag without a dictionary is no error; it is just not added, and missing_tags finds it
      // later. A repeated tag is requested again and gets its own entry, so release gives back one
      // handle per request.
      if (void* dictionary = functions.broker_request_dict(broker, tag.c_str())) {
        EnchantOpener::add(session, tag, dictionary);
      }
    }
    return session;
  }
  return std::unexpected(missing.value_or(EnchantLoadError{}));
}

bool enchant_check(const EnchantSession& session, std::string_view word) {
  const auto& f = session.functions();
  const bool unaskable = word.empty() || holds_nul(word);
  for (const auto& dictionary : session.dictionaries()) {
    // Tested inside the loop so that a word enchant cannot be asked about counts as known only if
    // there is a dictionary; with none, the answer stays false. For other words the first
    // dictionary that accepts ends the search, so a text may mix the configured languages.
    if (unaskable) return true;
    // 0 is known, a negative result an error that counts as known, a positive one unknown.
    if (f.dict_check(dictionary.handle, word.data(), static_cast<ssize_t>(word.size())) <= 0)
      return true;
  }
  return false;
}

std::vector<std::string> enchant_suggest(const EnchantSession& session, std::string_view word) {
  std::vector<std::string> out;
  if (word.empty() || holds_nul(word)) return out;
  const auto& f = session.functions();
  for (const auto& dictionary : session.dictionaries()) {
    std::size_t count = 0;
    // The length is passed along because the view need not end in NUL.
    char** list =
        f.dict_suggest(dictionary.handle, word.data(), static_cast<ssize_t>(word.size()), &count);
    if (list == nullptr) continue;
    std::vector<std::string> texts;
    // The list belongs to enchant and must go back through the same dictionary. Copying can run
    // out of memory, so the catch frees the list before passing the exception on.
    try {
      texts.reserve(count);
      for (std::size_t i = 0; i < count; ++i) {
        if (list[i] != nullptr) texts.push_back(lossy_utf8(list[i]));
      }
    } catch (...) {
      f.dict_free_string_list(dictionary.handle, list);
      throw;
    }
    f.dict_free_string_list(dictionary.handle, list);
    for (auto& text : texts) {
      // With "the", "ten" from one dictionary and "ten", "tea" from the next, the result is "the",
      // "ten", "tea".
      if (std::find(out.begin(), out.end(), text) == out.end()) out.push_back(std::move(text));
    }
  }
  return out;
}

std::vector<std::string> missing_tags(const EnchantSession& session,
                                      const std::vector<std::string>& tags) {
  std::vector<std::string> out;
  const auto& dictionaries = session.dictionaries();
  for (const auto& tag : tags) {
    // Tags are compared exactly as configured. Empty tags and those holding NUL were never
    // requested, so they count as missing, and a missing tag given twice is listed twice.
    const bool held =
        std::any_of(dictionaries.begin(), dictionaries.end(),
                    [&](const EnchantSession::Dictionary& d) { return d.tag == tag; });
    if (!held) out.push_back(tag);
  }
  return out;
}

std::vector<std::string> list_dictionaries(const EnchantSession& session) {
  std::vector<std::string> tags;
  // The callback gets the address of tags as its user pointer and fills it during this call.
  session.functions().broker_list_dicts(session.broker(), &collect_dictionary_tag, &tags);
  // unique drops only neighbouring repeats, so the sort must come first; several providers can
  // offer the same tag.
  std::sort(tags.begin(), tags.end());
  tags.erase(std::unique(tags.begin(), tags.end()), tags.end());
  return tags;
}

}  // namespace drevik::spelling
