#include "render/highlight.hpp"

#include <unistd.h>
#include <KSyntaxHighlighting/AbstractHighlighter>
#include <KSyntaxHighlighting/Definition>
#include <KSyntaxHighlighting/Format>
#include <KSyntaxHighlighting/Repository>
#include <KSyntaxHighlighting/State>
#include <KSyntaxHighlighting/Theme>

#include <fmt/format.h>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QMimeDatabase>
#include <QMimeType>
#include <QString>
#include <QThread>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <nlohmann/json.hpp>
#include <span>
#include <stdexcept>
#include <thread>
#include <unordered_set>

#include "base/escape.hpp"
#include "base/io.hpp"
#include "base/utf8.hpp"

// Outside any namespace, as Qt's resource macro requires.
static void init_theme_resources() { Q_INIT_RESOURCE(themes); }

namespace drevik::render {

struct EngineTheme {
  QString name;
};

namespace {

namespace ksh = KSyntaxHighlighting;

constexpr std::string_view plain_text = "Plain Text";
constexpr std::string_view fallback_theme = "base16-ocean.dark";
constexpr std::string_view theme_folder = ":/org.kde.syntax-highlighting/themes-addons/";

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string to_utf8(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

QString to_qstring(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

void register_theme_resources() {
  static std::once_flag resources;
  std::call_once(resources, [] { init_theme_resources(); });
}

bool has_wildcard(const QString& pattern) {
  return pattern.contains(QLatin1Char('*')) || pattern.contains(QLatin1Char('?')) ||
         pattern.contains(QLatin1Char('['));
}

// The syntaxes as plain data, read once from a repository; the same on every thread.
struct SyntaxSet {
  std::unordered_set<std::string> names;
  std::unordered_map<std::string, std::string> by_lower_name;
  std::unordered_map<std::string, std::string> by_exact_extension;  // case kept
  std::unordered_map<std::string, std::string> by_extension;        // ASCII lower-case
  std::unordered_map<std::string, std::string> by_mime;
  std::vector<std::string> visible_names;
};

// Names and extensions that other syntax sets use and this one lacks, for `[languages]` values.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> language_aliases{{
    {"make", "Makefile"},
    {"mak", "Makefile"},
    {"bourne again shell (bash)", "Bash"},
    {"shell", "Bash"},
    {"txt", "Plain Text"},
    {"text", "Plain Text"},
}};

SyntaxSet build_syntax_set(ksh::Repository& repo) {
  SyntaxSet set;
  set.names.emplace(plain_text);
  set.by_lower_name.emplace(ascii_lower(plain_text), plain_text);
  set.visible_names.emplace_back(plain_text);
  // Highest priority wins an extension; among equals the first by name. Ignoring case, an
  // extension written in small letters comes first, so "c" is C's ("*.c") before C++'s ("*.C").
  std::unordered_map<std::string, int> exact_rank;
  std::unordered_map<std::string, std::pair<bool, int>> lower_rank;
  std::unordered_map<std::string, int> mime_rank;
  for (const ksh::Definition& def : repo.definitions()) {
    const std::string name = to_utf8(def.name());
    if (name == "None") continue;  // the engine's plain syntax; "Plain Text" stands for it
    set.names.insert(name);
    set.by_lower_name[ascii_lower(name)] = name;
    if (!def.isHidden()) set.visible_names.push_back(name);
    for (const QString& pattern : def.extensions()) {
      std::string key;
      if (!has_wildcard(pattern)) {
        key = to_utf8(pattern);
      } else if (pattern.startsWith(QLatin1String("*.")) && !has_wildcard(pattern.mid(2))) {
        key = to_utf8(pattern.mid(2));
      } else {
        continue;
      }
      if (auto [it, fresh] = exact_rank.try_emplace(key, def.priority());
          fresh || def.priority() > it->second) {
        it->second = def.priority();
        set.by_exact_extension[key] = name;
      }
      const std::string lower = ascii_lower(key);
      const std::pair<bool, int> rank{lower == key, def.priority()};
      if (auto [it, fresh] = lower_rank.try_emplace(lower, rank); fresh || rank > it->second) {
        it->second = rank;
        set.by_extension[lower] = name;
      }
    }
    for (const QString& mime : def.mimeTypes()) {
      if (auto [it, fresh] = mime_rank.try_emplace(to_utf8(mime), def.priority());
          fresh || def.priority() > it->second) {
        it->second = def.priority();
        set.by_mime[it->first] = name;
      }
    }
  }
  std::sort(set.visible_names.begin(), set.visible_names.end());
  set.visible_names.erase(std::unique(set.visible_names.begin(), set.visible_names.end()),
                          set.visible_names.end());
  return set;
}

// A side long enough is highlighted in parts at once, each part on a thread of its own and from
// the engine's first state, as if the file began there. Each part then goes on past its end from
// the state it ended in, beside a second pass from the first state started where the next part
// started, until the two states agree: from there on the next part's lines are what one pass
// from the top gives, so the parts joined are exactly the whole side highlighted in one pass.
// A part weighs about a thousand lines of code, or as many bytes of long lines; that takes a warm
// thread a few milliseconds, far more than handing a part over.
constexpr std::size_t line_weight = 40;
constexpr std::size_t weight_per_part = 1000 * (line_weight + 40);
constexpr std::size_t most_parts = 4;
// How far past a part's start the second pass looks for agreement before it gives up there.
constexpr std::size_t agreement_lines = 200;
// How many syntaxes one warming loads, those of the first files listed: loading one costs each
// thread a few milliseconds, and a range can hold files of many languages.
constexpr std::size_t most_warmed = 4;
// How many threads warm up at once.
constexpr std::size_t warming_at_once = 2;

class HighlightThreads;
HighlightThreads& threads();

// Highlights a few lines with the syntax and drops what it gives: the engine compiles each of a
// syntax's patterns the first time it tries one, which costs a first rendering more than its
// lines, and the lines of code most languages share have it try most of the patterns it tries on
// any line.
void rehearse(const ksh::Definition& definition);

// The threads every use of the engine runs on. Making a repository and loading a syntax into it
// each cost more than highlighting a long file with it, and a repository must never be used by
// two threads at once: so a few threads, two started with the first highlighter and the others
// once they are wanted, each make one repository and keep it, with the syntaxes loaded into it,
// for the life of the process. Asked to warm up, they make their repositories and load the
// syntaxes a rendering is about to want, a few threads at a time and while they have nothing
// else to do, so that the first rendering of a file costs what a later one does.
class HighlightThreads {
 public:
  using Work = std::function<void(ksh::Repository&)>;

  explicit HighlightThreads(std::size_t count) : threads_(count) {
    syntaxes_ = syntaxes_made_.get_future().share();
    // The second thread makes its repository at once, beside the first one made here, so that a
    // first rendering with no time to warm up finds two threads to cut a long side between.
    // Counted ready and idle meanwhile, as the first thread is while it starts, so that work
    // queued before either can take it waits for them rather than going to a thread that would
    // first make a repository of its own.
    if (count > 1) {
      {
        std::lock_guard lock(mutex_);
        threads_[1].ready = true;
        threads_[1].at_once = true;
        ++idle_ready_;
        ++busy_;
      }
      start(1);
    }
    // The highlighter waits for the syntaxes: they are read here, from a repository that then
    // goes to the first thread, whose own it is from there on.
    std::unique_ptr<ksh::Repository> first = make_repository();
    try {
      if (!first) throw std::runtime_error("could not make a repository of syntaxes");
      syntaxes_made_.set_value(build_syntax_set(*first));
    } catch (...) {
      syntaxes_made_.set_exception(std::current_exception());
    }
    current_repository_ = nullptr;
    if (first) {
      std::lock_guard lock(mutex_);
      threads_[0].given = std::move(first);
      threads_[0].ready = true;
      ++idle_ready_;
      ++warmth_.threads;
    }
    // After the engine's own objects that a repository needs, so the exit waits before they go.
    std::atexit([] { threads().close(); });
    // The others start once warming up is asked for or more work comes than these two can take,
    // so that a rendering straight after this never shares the machine with their starts.
    start(0);
  }

  /// Runs each piece on one of the threads and returns once all are done; what any piece throws
  /// reaches the caller after all have ended, the earliest piece's failure.
  void run_all(std::span<const Work> work) {
    std::vector<std::exception_ptr> failures(work.size());
    Batch batch{.work = work, .failures = failures, .remaining = work.size()};
    bool queued = false;
    {
      std::lock_guard lock(mutex_);
      // Queued work is taken only by the threads, never by one of them waiting for it.
      if (current_ == nullptr && alive_ > 0) {
        for (std::size_t k = 0; k < work.size(); ++k) queue_.push_back({&batch, k});
        queued = true;
      }
    }
    if (queued && more_wanted()) start_the_rest();
    if (queued) {
      wake_.notify_all();
      std::unique_lock lock(batch.mutex);
      batch.done.wait(lock, [&] { return batch.remaining == 0; });
    } else {
      run_here(batch);
    }
    for (const std::exception_ptr& failure : failures) {
      if (failure) std::rethrow_exception(failure);
    }
  }

  void run(const Work& work) { run_all(std::span(&work, 1)); }

  /// Has each thread make its repository and load these syntaxes, after the work it is given and
  /// a few threads at a time, so that warming up never holds up what a person waits for.
  void warm(const std::vector<std::string>& syntaxes) {
    {
      std::lock_guard lock(mutex_);
      warm_asked_ = true;
      for (Thread& thread : threads_) {
        for (const std::string& name : syntaxes) {
          if (!thread.loaded.contains(name) &&
              std::find(thread.to_load.begin(), thread.to_load.end(), name) ==
                  thread.to_load.end()) {
            thread.to_load.push_back(name);
          }
        }
      }
    }
    start_the_rest();
    wake_.notify_all();
  }

  /// Notes that the calling thread highlights with the syntax; true the first time it does.
  bool first_use(const std::string& syntax) {
    std::lock_guard lock(mutex_);
    if (current_ == nullptr || !current_->loaded.insert(syntax).second) return false;
    ++warmth_.cold_passes;
    return true;
  }

  /// The syntaxes of the engine, read by the first thread from its repository.
  const SyntaxSet& syntaxes() const { return syntaxes_.get(); }

  /// The threads with a repository that wait for work.
  std::size_t idle_with_repository() {
    std::lock_guard lock(mutex_);
    return idle_ready_;
  }

  HighlightingWarmth warmth() {
    std::lock_guard lock(mutex_);
    return warmth_;
  }

  /// Waits until no thread has anything left to do, the warming it was asked for included.
  void wait_until_warm() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return warm_now(); });
  }

  /// At exit: the threads load nothing more, and the exit waits a little for what they are doing
  /// with the engine, whose own objects are destroyed after this.
  void close() {
    std::unique_lock lock(mutex_);
    closing_ = true;
    changed_.wait_for(lock, std::chrono::seconds(2), [&] { return queue_.empty() && busy_ == 0; });
  }

 private:
  struct Batch {
    std::span<const Work> work;
    std::span<std::exception_ptr> failures;
    std::size_t remaining;
    std::mutex mutex;
    std::condition_variable done;
  };
  struct Item {
    Batch* batch;
    std::size_t index;
  };
  struct Thread {
    std::vector<std::string> to_load;
    std::unordered_set<std::string> loaded;
    std::unique_ptr<ksh::Repository> given;  // made before the thread started
    bool ready = false;                      // its repository is made, or making at once
    bool at_once = false;                    // making its repository as it starts
    bool gave_up = false;                    // its repository could not be made
  };

  bool warm_now() const {
    return busy_ == 0 && queue_.empty() &&
           std::none_of(threads_.begin(), threads_.end(),
                        [this](const Thread& thread) { return has_warming(thread); });
  }

  static void fail_item(Item item) {
    Batch& batch = *item.batch;
    batch.failures[item.index] =
        std::make_exception_ptr(std::runtime_error("could not make a repository of syntaxes"));
    std::lock_guard lock(batch.mutex);
    if (--batch.remaining == 0) batch.done.notify_all();
  }

  static void run_item(ksh::Repository& repo, Item item) {
    Batch& batch = *item.batch;
    try {
      batch.work[item.index](repo);
    } catch (...) {
      batch.failures[item.index] = std::current_exception();
    }
    std::lock_guard lock(batch.mutex);
    if (--batch.remaining == 0) batch.done.notify_all();
  }

  // Without a thread to hand the work to: one piece after another, here.
  void run_here(Batch& batch) {
    std::unique_ptr<ksh::Repository> own;
    ksh::Repository* repo = current_repository_;
    if (repo == nullptr) {
      register_theme_resources();
      own = std::make_unique<ksh::Repository>();
      repo = own.get();
    }
    for (std::size_t k = 0; k < batch.work.size(); ++k) run_item(*repo, {&batch, k});
  }

  // Makes the calling thread's repository; null when it cannot.
  static std::unique_ptr<ksh::Repository> make_repository() {
    try {
      register_theme_resources();
      auto repo = std::make_unique<ksh::Repository>();
      current_repository_ = repo.get();
      return repo;
    } catch (...) {
      return nullptr;
    }
  }

  // Whether the thread has a repository to make or syntaxes to load ahead.
  bool has_warming(const Thread& thread) const {
    return warm_asked_ && !closing_ && (thread.ready ? !thread.to_load.empty() : !thread.gave_up);
  }

  // Whether more work is queued than the threads with a repository can take.
  bool more_wanted() {
    std::lock_guard lock(mutex_);
    return queue_.size() > idle_ready_;
  }

  // Starts the threads after the first two, once: the first of them starts the next, and so on.
  void start_the_rest() {
    if (threads_.size() > 2 && !rest_started_.exchange(true)) start(2);
  }

  // Starts thread k.
  void start(std::size_t k) {
    {
      std::lock_guard lock(mutex_);
      ++alive_;
    }
    bool started = false;
    try {
      // A QThread, not a std::thread: Qt takes the first thread that uses it without being a
      // QThread for its main thread, and another once that one's objects are gone, so a plain
      // thread that lives to the end of the process could take the place of the one that goes
      // on to make the application. The QThread belongs to itself, not to the thread making
      // it, which may be that first one; never destroyed, as the threads never end.
      QThread* thread = QThread::create([this, k] { body(k); });
      thread->moveToThread(thread);
      thread->start();
      started = thread->isRunning() || thread->isFinished();
    } catch (...) {
    }
    if (!started) {
      std::lock_guard lock(mutex_);
      --alive_;
      // Neither it nor, after the first two, those it would have started will warm up or take
      // work, and a repository given to it stays unused.
      for (std::size_t never = k; never < (k < 2 ? k + 1 : threads_.size()); ++never) {
        Thread& thread = threads_[never];
        thread.gave_up = true;
        if (thread.ready) {
          thread.ready = false;
          --idle_ready_;
        }
        if (thread.at_once) {
          thread.at_once = false;
          --busy_;
        }
        if (thread.given) --warmth_.threads;
      }
      changed_.notify_all();
    }
  }

  void body(std::size_t k) {
    Thread& self = threads_[k];
    current_ = &self;
    // The first thread has the repository the syntaxes were read from and the second makes its
    // own at once; the others make theirs when asked to warm up, after the window is on screen,
    // or for the work they take.
    std::unique_ptr<ksh::Repository> repo = std::move(self.given);
    if (self.at_once) {
      repo = make_repository();
      std::lock_guard lock(mutex_);
      self.at_once = false;
      --busy_;
      if (repo) {
        ++warmth_.threads;
      } else {
        self.ready = false;
        self.gave_up = true;
        --idle_ready_;
      }
      wake_.notify_all();
      changed_.notify_all();
    }
    // Each of the rest starts the next.
    if (k > 1 && k + 1 < threads_.size()) start(k + 1);
    current_repository_ = repo.get();
    std::unique_lock lock(mutex_);
    for (;;) {
      // A thread without its repository yet takes only the work that no idle thread with one
      // is there to take.
      wake_.wait(lock, [&] {
        return queue_.size() > (self.ready ? 0 : idle_ready_) ||
               (warming_ < warming_at_once && has_warming(self));
      });
      if (self.ready) --idle_ready_;
      ++busy_;
      const bool work = !queue_.empty();
      Item item{};
      std::string name;
      if (work) {
        item = queue_.front();
        queue_.pop_front();
      } else {
        ++warming_;
        if (self.ready) {
          name = self.to_load.front();
          self.to_load.erase(self.to_load.begin());
          self.loaded.insert(name);
        }
      }
      lock.unlock();
      const bool made = !repo && (repo = make_repository()) != nullptr;
      if (work) {
        if (repo) {
          run_item(*repo, item);
        } else {
          fail_item(item);
        }
      } else if (repo && !name.empty()) {
        try {
          const ksh::Definition def = repo->definitionForName(to_qstring(name));
          if (def.isValid()) {
            (void)def.includedDefinitions();  // loads it and all it includes
            rehearse(def);
          }
        } catch (...) {
        }
      }
      lock.lock();
      if (made) {
        self.ready = true;
        ++warmth_.threads;
      }
      if (self.ready) ++idle_ready_;
      if (!repo) self.gave_up = true;
      if (!work) --warming_;
      --busy_;
      wake_.notify_all();
      changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;     // work queued or syntaxes to load
  std::condition_variable changed_;  // a thread ready, idle or gone
  std::deque<Item> queue_;
  std::vector<Thread> threads_;
  std::size_t alive_ = 0;
  std::size_t busy_ = 0;
  std::size_t warming_ = 0;
  std::size_t idle_ready_ = 0;  // threads with a repository waiting for work
  bool warm_asked_ = false;
  bool closing_ = false;
  std::atomic<bool> rest_started_ = false;
  HighlightingWarmth warmth_;
  std::promise<SyntaxSet> syntaxes_made_;
  std::shared_future<SyntaxSet> syntaxes_;
  static thread_local Thread* current_;
  static thread_local ksh::Repository* current_repository_;
};

thread_local HighlightThreads::Thread* HighlightThreads::current_ = nullptr;
thread_local ksh::Repository* HighlightThreads::current_repository_ = nullptr;

// As many threads as the parts of two long sides highlighted at once.
HighlightThreads& threads() {
  static auto* made = new HighlightThreads(
      2 * std::clamp<std::size_t>(std::thread::hardware_concurrency() / 2, 1, most_parts));
  return *made;  // never destroyed: its threads live to the end of the process
}

const SyntaxSet& syntax_set() { return threads().syntaxes(); }

std::optional<std::string> lookup(const std::unordered_map<std::string, std::string>& map,
                                  const std::string& key) {
  if (auto it = map.find(key); it != map.end()) return it->second;
  return std::nullopt;
}

// The syntax that answers to an extension (or whole file name), the same case first.
std::optional<std::string> extension_lookup(const SyntaxSet& set, const std::string& extension) {
  if (auto hit = lookup(set.by_exact_extension, extension)) return hit;
  return lookup(set.by_extension, ascii_lower(extension));
}

// The path's last normal component as text, if any.
std::optional<std::string> file_name_of(const std::filesystem::path& path) {
  const std::filesystem::path name = path.filename();
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return path_text(name);
}

// The text after the last "." of a file name, unless that "." is its first character.
std::optional<std::string> extension_of(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return std::string(name.substr(dot + 1));
}

// The syntax an interpreter line or a document opening names, from a table of our own.
std::optional<std::string> syntax_for_first_line(std::string_view line) {
  if (line.starts_with("#!")) {
    std::vector<std::string_view> words;
    std::size_t pos = 2;
    while (pos < line.size()) {
      while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
      const std::size_t start = pos;
      while (pos < line.size() && line[pos] != ' ' && line[pos] != '\t') ++pos;
      if (pos > start) words.push_back(line.substr(start, pos - start));
    }
    auto base = [](std::string_view word) {
      const auto slash = word.rfind('/');
      return slash == std::string_view::npos ? word : word.substr(slash + 1);
    };
    std::string_view program;
    for (std::size_t i = 0; i < words.size(); ++i) {
      std::string_view word = base(words[i]);
      if (i == 0 && word == "env") continue;
      if (i > 0 && base(words[0]) == "env" &&
          (word.starts_with('-') || word.find('=') != std::string_view::npos)) {
        continue;
      }
      program = word;
      break;
    }
    // python3.11 is python; bash5 is bash.
    while (!program.empty() &&
           ((program.back() >= '0' && program.back() <= '9') || program.back() == '.')) {
      program.remove_suffix(1);
    }
    static const std::unordered_map<std::string_view, std::string_view> interpreters{
        {"sh", "Bash"},         {"bash", "Bash"},
        {"dash", "Bash"},       {"ash", "Bash"},
        {"ksh", "Bash"},        {"mksh", "Bash"},
        {"zsh", "Zsh"},         {"fish", "Fish"},
        {"tcsh", "Tcsh"},       {"csh", "Tcsh"},
        {"python", "Python"},   {"pypy", "Python"},
        {"perl", "Perl"},       {"ruby", "Ruby"},
        {"node", "JavaScript"}, {"nodejs", "JavaScript"},
        {"php", "PHP (HTML)"},  {"lua", "Lua"},
        {"luajit", "Lua"},      {"tclsh", "Tcl/Tk"},
        {"wish", "Tcl/Tk"},     {"awk", "AWK"},
        {"gawk", "AWK"},        {"mawk", "AWK"},
        {"make", "Makefile"},   {"Rscript", "R Script"},
        {"julia", "Julia"},     {"pwsh", "PowerShell"},
        {"sed", "sed"},         {"raku", "Raku"},
        {"groovy", "Groovy"},   {"elixir", "Elixir"},
        {"escript", "Erlang"},  {"runhaskell", "Haskell"},
        {"scala", "Scala"},     {"octave", "Octave"},
        {"gnuplot", "Gnuplot"}, {"guile", "Scheme"},
        {"crystal", "Crystal"},
    };
    if (auto it = interpreters.find(program); it != interpreters.end()) {
      return std::string(it->second);
    }
    return std::nullopt;
  }
  const std::string lower = ascii_lower(line.substr(0, 64));
  if (lower.starts_with("<?xml")) return "XML";
  if (lower.starts_with("<?php")) return "PHP (HTML)";
  if (lower.starts_with("<!doctype html") || lower.starts_with("<html")) return "HTML";
  if (lower.starts_with("diff --git ")) return "Diff";
  return std::nullopt;
}

std::optional<std::string> syntax_for_mime(std::string_view line) {
  static const QMimeDatabase mimes;
  const QMimeType type =
      mimes.mimeTypeForData(QByteArray(line.data(), static_cast<int>(line.size())));
  if (!type.isValid() || type.isDefault() || type.name() == QLatin1String("text/plain")) {
    return std::nullopt;
  }
  const SyntaxSet& set = syntax_set();
  if (auto name = lookup(set.by_mime, to_utf8(type.name()))) return name;
  for (const QString& alias : type.aliases()) {
    if (auto name = lookup(set.by_mime, to_utf8(alias))) return name;
  }
  return std::nullopt;
}

std::optional<model::Rgb> parse_colour(const nlohmann::json& value) {
  if (!value.is_string()) return std::nullopt;
  const std::string text = value.get<std::string>();
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  unsigned rgb = 0;
  for (std::size_t i = 1; i < 7; ++i) {
    const char c = text[i];
    unsigned digit = 0;
    if (c >= '0' && c <= '9')
      digit = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f')
      digit = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      digit = static_cast<unsigned>(c - 'A' + 10);
    else
      return std::nullopt;
    rgb = rgb * 16 + digit;
  }
  return model::Rgb{static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                    static_cast<std::uint8_t>(rgb)};
}

// The resource file a theme is stored in: its name with every other character than letters,
// digits, "-" and "." made "_".
std::string theme_file(std::string_view name) {
  std::string file(theme_folder);
  for (char c : name) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.';
    file += keep ? c : '_';
  }
  return file + ".theme";
}

std::shared_ptr<const Theme> read_theme(std::string_view name) {
  register_theme_resources();
  QFile file(to_qstring(theme_file(name)));
  if (!file.open(QIODevice::ReadOnly)) return nullptr;
  const QByteArray bytes = file.readAll();
  const auto json =
      nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
  if (!json.is_object()) return nullptr;
  auto theme = std::make_shared<Theme>();
  theme->name = std::string(name);
  if (auto it = json.find("diff-colours"); it != json.end() && it->is_object()) {
    auto colour = [&](const char* key) {
      auto found = it->find(key);
      return found == it->end() ? std::nullopt : parse_colour(*found);
    };
    theme->colours = {colour("background"), colour("foreground"), colour("inserted"),
                      colour("deleted")};
  }
  theme->plain_ink = theme->colours.foreground.value_or(default_plain_ink);
  theme->engine = std::make_shared<const EngineTheme>(EngineTheme{to_qstring(name)});
  return theme;
}

// Gathers what the engine gives one line: each run with its colour and bold flag, read from
// the theme once per format.
class LineCollector final : public ksh::AbstractHighlighter {
 public:
  struct Run {
    int offset;
    int length;
    model::Rgb colour;
    bool bold;
  };

  LineCollector(const ksh::Definition& definition, const ksh::Theme& theme, model::Rgb ink)
      : ink_(ink) {
    setDefinition(definition);
    setTheme(theme);
  }

  ksh::State highlight(QStringView line, const ksh::State& state) {
    runs.clear();
    return highlightLine(line, state);
  }

  std::vector<Run> runs;

 protected:
  void applyFormat(int offset, int length, const ksh::Format& format) override {
    if (length <= 0) return;
    const auto id = static_cast<std::size_t>(format.id());
    if (id >= looks_.size()) looks_.resize(id + 1);
    std::optional<Look>& look = looks_[id];
    if (!look) {
      look = Look{ink_, format.isBold(theme())};
      const QColor colour = format.textColor(theme());
      if (colour.isValid() && colour.alpha() > 0) {
        look->colour = {static_cast<std::uint8_t>(colour.red()),
                        static_cast<std::uint8_t>(colour.green()),
                        static_cast<std::uint8_t>(colour.blue())};
      }
    }
    runs.push_back({offset, length, look->colour, look->bold});
  }

 private:
  struct Look {
    model::Rgb colour;
    bool bold;
  };
  model::Rgb ink_;
  std::vector<std::optional<Look>> looks_;
};

void rehearse(const ksh::Definition& definition) {
  // Plain literals, not QStrings: nothing to destroy at exit while a thread may be here.
  static constexpr std::array<std::u16string_view, 13> sample{
      u"#include <a/b.h>",
      u"// c d e: TODO f",
      u"/* g h",
      u" * i */ int j = 0;",
      u"/** k @param l m */",
      u"template <typename T> static T n(const std::vector<T>& o) {",
      u"  for (auto p = 0x1F; p < 2.5e-3; ++p) { q[p] += r->s(\"t %d\\n\", 'u'); }",
      u"  if (v == w && !x) return y; else z = R\"(a)\";",
      u"}",
      u"# a b",
      u"-- c",
      u"def d(e): return \"f\" % g  # h",
      u"<i j=\"k\">l</i>",
  };
  LineCollector collector(definition, ksh::Theme(), default_plain_ink);
  ksh::State state;
  for (const std::u16string_view line : sample) {
    state =
        collector.highlight(QStringView(line.data(), static_cast<qsizetype>(line.size())), state);
  }
}

// The text of each line of a side without its line ending: cut after each "\n", a last piece
// without "\n" is a line too, and line feeds then carriage returns at the end are removed.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    end = end == std::string_view::npos ? text.size() : end + 1;
    std::string_view line = text.substr(start, end - start);
    while (line.ends_with('\n')) line.remove_suffix(1);
    while (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    start = end;
  }
  return lines;
}

// The first `bytes` of a line or fewer, never cutting a UTF-8 character: the cut is before a byte
// that continues none, so no invalid sequence spans it either.
std::size_t line_head(std::string_view line, std::size_t bytes) {
  if (line.size() <= bytes) return line.size();
  std::size_t cut = bytes;
  for (int back = 0; back < 3 && cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80;
       ++back) {
    --cut;
  }
  return cut;
}

// How many of the lines are highlighted by the side bound, and whether one of those is cut.
struct Bounded {
  std::size_t lines = 0;
  bool long_line = false;
};

Bounded bounded(std::span<const std::string_view> lines) {
  Bounded b;
  std::size_t bytes = 0;
  for (; b.lines < lines.size(); ++b.lines) {
    const std::size_t size = lines[b.lines].size();
    bytes += std::min(size, highlight_line_bytes) + 1;
    if (bytes > highlight_side_bytes) break;
    b.long_line = b.long_line || size > highlight_line_bytes;
  }
  return b;
}

// The line as UTF-8 text; copied as it is when it is valid already, which is the common case.
std::string as_text(std::string_view line) {
  return is_valid_utf8(line) ? std::string(line) : lossy_utf8(line);
}

void add_piece(StyledLine& line, std::string_view text, model::Rgb colour, bool bold) {
  if (text.empty()) return;
  if (!line.empty() && line.back().colour == colour && line.back().bold == bold) {
    line.back().text += text;
  } else {
    line.push_back({std::string(text), colour, bold});
  }
}

// A valid UTF-8 text as UTF-16, and the UTF-8 byte offset of each UTF-16 position and of one
// past the end; into the buffers of the line before, so that a line costs no allocation.
void to_utf16(std::string_view text, std::vector<char16_t>& units,
              std::vector<std::size_t>& offsets) {
  units.clear();
  offsets.clear();
  const auto byte = [&](std::size_t at) {
    return static_cast<char32_t>(static_cast<unsigned char>(text[at]));
  };
  for (std::size_t i = 0; i < text.size();) {
    const char32_t lead = byte(i);
    offsets.push_back(i);
    if (lead < 0x80) {
      units.push_back(static_cast<char16_t>(lead));
      i += 1;
    } else if (lead < 0xE0) {
      units.push_back(static_cast<char16_t>(((lead & 0x1F) << 6) | (byte(i + 1) & 0x3F)));
      i += 2;
    } else if (lead < 0xF0) {
      units.push_back(static_cast<char16_t>(((lead & 0x0F) << 12) | ((byte(i + 1) & 0x3F) << 6) |
                                            (byte(i + 2) & 0x3F)));
      i += 3;
    } else {
      const char32_t code = (((lead & 0x07) << 18) | ((byte(i + 1) & 0x3F) << 12) |
                             ((byte(i + 2) & 0x3F) << 6) | (byte(i + 3) & 0x3F)) -
                            0x10000;
      units.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
      offsets.push_back(i);  // the pair's second half
      i += 4;
    }
  }
  offsets.push_back(text.size());
}

// One syntax and theme on the calling highlighting thread's repository: highlights lines one
// after another, each from the state the one before it left.
class LinePass {
 public:
  LinePass(ksh::Repository& repo, const std::string& syntax, const QString& theme_name,
           model::Rgb ink)
      : theme_(theme_name.isEmpty() ? ksh::Theme() : repo.theme(theme_name)),
        collector_(repo.definitionForName(to_qstring(syntax)), theme_, ink),
        ink_(ink) {
    threads().first_use(syntax);
  }

  StyledLine line(std::string_view raw, ksh::State& state) {
    // Most lines are valid UTF-8 and are read where they are.
    std::string repaired;
    if (!is_valid_utf8(raw)) repaired = lossy_utf8(raw);
    const std::string_view view = repaired.empty() ? raw : std::string_view(repaired);
    StyledLine line;
    try {
      state = collector_.highlight(utf16(view), state);
      const int units = static_cast<int>(offsets_.size()) - 1;
      // The byte offset of a UTF-16 position; positions are clamped to [0, units] below.
      const auto at = [this](int unit) { return offsets_[static_cast<std::size_t>(unit)]; };
      int pos = 0;
      for (const LineCollector::Run& run : collector_.runs) {
        const int begin = std::clamp(run.offset, pos, units);
        const int end = std::clamp(run.offset + run.length, begin, units);
        if (begin > pos) add_piece(line, view.substr(at(pos), at(begin) - at(pos)), ink_, false);
        if (end == begin) continue;
        add_piece(line, view.substr(at(begin), at(end) - at(begin)), run.colour, run.bold);
        pos = end;
      }
      if (pos < units) add_piece(line, view.substr(at(pos)), ink_, false);
    } catch (...) {
      line.clear();
      add_piece(line, view, ink_, false);
    }
    return line;
  }

  // The state after the line, its pieces not kept.
  void skip(std::string_view raw, ksh::State& state) {
    try {
      state = collector_.highlight(is_valid_utf8(raw) ? utf16(raw) : utf16(lossy_utf8(raw)), state);
    } catch (...) {
    }
  }

 private:
  // The line in the buffers, as the engine reads it.
  QStringView utf16(std::string_view text) {
    to_utf16(text, units_, offsets_);
    return {units_.data(), static_cast<qsizetype>(units_.size())};
  }

  ksh::Theme theme_;
  LineCollector collector_;
  model::Rgb ink_;
  std::vector<char16_t> units_;
  std::vector<std::size_t> offsets_;
};

struct Part {
  std::size_t begin = 0;
  std::size_t end = 0;
  /// The lines [begin, end), from the first state.
  std::vector<StyledLine> own;
  /// The lines [end, until), from the state the part ended in.
  std::vector<StyledLine> beyond;
  std::size_t until = 0;
  /// The part stopped because nobody waits for the rendering any more.
  bool stopped = false;
};

void highlight_part(LinePass& pass, std::span<const std::string_view> lines,
                    std::span<const std::size_t> starts, const StopAsked& stop, Part& part) {
  ksh::State state;
  part.own.reserve(part.end - part.begin);
  for (std::size_t k = part.begin; k < part.end; ++k) {
    if (stop && stop()) {
      part.stopped = true;
      return;
    }
    part.own.push_back(pass.line(lines[k], state));
  }
  ksh::State fresh;
  std::size_t fresh_lines = 0;
  bool comparing = false;
  std::size_t k = part.end;
  for (; k < lines.size(); ++k) {
    if (std::ranges::binary_search(starts, k)) {
      fresh = ksh::State();
      fresh_lines = 0;
      comparing = true;
    }
    if (comparing && fresh_lines > 0 && state == fresh) break;
    if (stop && stop()) {
      part.stopped = true;
      return;
    }
    part.beyond.push_back(pass.line(lines[k], state));
    if (comparing) {
      pass.skip(lines[k], fresh);
      comparing = ++fresh_lines < agreement_lines;
    }
  }
  part.until = k;
}

std::vector<StyledLine> highlight_lines(const std::string& syntax, const QString& theme_name,
                                        model::Rgb ink, std::span<const std::string_view> lines,
                                        const StopAsked& stop) {
  const std::size_t hardware = std::max(1U, std::thread::hardware_concurrency());
  // A line weighs its bytes and a little more: long lines cost their length, short ones their
  // count.
  std::vector<std::size_t> weight_before(lines.size() + 1, 0);
  for (std::size_t k = 0; k < lines.size(); ++k) {
    weight_before[k + 1] = weight_before[k] + lines[k].size() + line_weight;
  }
  const std::size_t total = weight_before.back();
  // No more parts than two or the threads with a repository that wait for work: a thread that
  // must first make its repository takes longer than the others take to highlight its lines.
  const std::size_t count = std::clamp<std::size_t>(
      std::min({total / weight_per_part, lines.size(), hardware / 2,
                std::max<std::size_t>(2, threads().idle_with_repository())}),
      1, most_parts);
  // Parts of about equal weight, each of at least one line.
  std::vector<Part> parts(count);
  std::vector<std::size_t> starts;
  std::size_t begin = 0;
  for (std::size_t p = 0; p < count; ++p) {
    std::size_t end = lines.size();
    if (p + 1 < count) {
      const std::size_t goal = total * (p + 1) / count;
      end = static_cast<std::size_t>(
          std::lower_bound(weight_before.begin(), weight_before.end(), goal) -
          weight_before.begin());
      end = std::clamp(end, begin + 1, lines.size() - (count - p - 1));
    }
    parts[p].begin = begin;
    parts[p].end = end;
    starts.push_back(begin);
    begin = end;
  }
  std::vector<HighlightThreads::Work> work;
  for (Part& part : parts) {
    work.emplace_back([&, at = &part](ksh::Repository& repo) {
      LinePass pass(repo, syntax, theme_name, ink);
      highlight_part(pass, lines, starts, stop, *at);
    });
  }
  threads().run_all(work);
  if (std::ranges::any_of(parts, &Part::stopped)) {
    // Nobody reads these lines: plain, and whole, so the caller still has one per line.
    std::vector<StyledLine> out;
    out.reserve(lines.size());
    for (std::string_view line : lines) out.push_back({StyledPiece{as_text(line), ink, false}});
    return out;
  }
  // Joined: a part's own lines from where they hold, then the lines it went on with, up to where
  // the part they ran into holds again.
  std::vector<StyledLine> out;
  out.reserve(lines.size());
  std::size_t p = 0;
  while (out.size() < lines.size()) {
    while (parts[p].end <= out.size()) ++p;
    Part& part = parts[p];
    for (std::size_t k = out.size(); k < part.end; ++k) {
      out.push_back(std::move(part.own[k - part.begin]));
    }
    for (std::size_t k = part.end; k < part.until; ++k) {
      out.push_back(std::move(part.beyond[k - part.end]));
    }
  }
  return out;
}

}  // namespace

Highlighter::Highlighter(std::string_view theme_name, std::uint64_t highlight_max_lines,
                         const LanguageTable& languages)
    : highlight_max_lines_(highlight_max_lines),
      theme_name_(theme_name),
      theme_(load_theme(theme_name)),
      languages_(std::make_shared<const LanguageTable>(resolve_languages(languages))) {}

HighlightSnapshot Highlighter::snapshot() const {
  std::lock_guard lock(mutex_);
  return {theme_name_, theme_, languages_};
}

std::string Highlighter::theme_name() const {
  std::lock_guard lock(mutex_);
  return theme_name_;
}

void Highlighter::set_theme(std::string_view name) {
  auto theme = load_theme(name);
  std::lock_guard lock(mutex_);
  theme_name_ = name;
  theme_ = std::move(theme);
}

void Highlighter::set_languages(const LanguageTable& languages) {
  auto table = std::make_shared<const LanguageTable>(resolve_languages(languages));
  std::lock_guard lock(mutex_);
  languages_ = std::move(table);
}

ThemeColours Highlighter::diff_colours() const { return snapshot().theme->colours; }

std::optional<std::string> Highlighter::language_override(const std::filesystem::path& path) const {
  std::shared_ptr<const LanguageTable> table;
  {
    std::lock_guard lock(mutex_);
    table = languages_;
  }
  return render::language_override(*table, path);
}

namespace {

// The syntax the `[languages]` table, the file name or its extension names for a path.
std::optional<std::string> syntax_for_path(const SyntaxSet& set, const HighlightSnapshot& snapshot,
                                           const std::filesystem::path& path) {
  if (snapshot.languages) {
    if (auto name = render::language_override(*snapshot.languages, path);
        name && set.names.contains(*name)) {
      return *name;
    }
  }
  if (auto name = file_name_of(path)) {
    if (auto hit = extension_lookup(set, *name)) return *hit;
    if (auto extension = extension_of(*name)) {
      if (auto hit = extension_lookup(set, *extension)) return *hit;
    }
  }
  return std::nullopt;
}

// The syntax a side is highlighted as; the steps of Highlighter::syntax_for.
std::string guess_syntax(ksh::Repository& repo, const HighlightSnapshot& snapshot,
                         const std::filesystem::path& path, std::string_view text) {
  const SyntaxSet& set = syntax_set();
  if (auto hit = syntax_for_path(set, snapshot, path)) return *hit;
  if (auto name = file_name_of(path)) {
    // Patterns such as "Makefile.*" or "*.desktop.in", which no single extension covers.
    const ksh::Definition def = repo.definitionForFileName(to_qstring(*name));
    if (def.isValid() && def.name() != QLatin1String("None")) return to_utf8(def.name());
  }
  std::string_view first = text.substr(0, text.find('\n'));
  if (first.ends_with('\r')) first.remove_suffix(1);
  if (first.starts_with("\xEF\xBB\xBF")) first.remove_prefix(3);
  if (auto name = syntax_for_first_line(first); name && set.names.contains(*name)) return *name;
  if (!first.empty()) {
    if (auto name = syntax_for_mime(first)) return *name;
  }
  return std::string(plain_text);
}

}  // namespace

std::string Highlighter::syntax_for(const HighlightSnapshot& snapshot,
                                    const std::filesystem::path& path,
                                    std::string_view text) const {
  std::string syntax;
  threads().run([&](ksh::Repository& repo) { syntax = guess_syntax(repo, snapshot, path, text); });
  return syntax;
}

std::vector<StyledLine> Highlighter::highlight_side(const HighlightSnapshot& snapshot,
                                                    const std::filesystem::path& path,
                                                    std::string_view text,
                                                    const StopAsked& stop) const {
  const model::Rgb ink = snapshot.theme ? snapshot.theme->plain_ink : default_plain_ink;
  const std::vector<std::string_view> lines = split_lines(text);
  std::vector<StyledLine> out;
  out.reserve(lines.size());
  if (lines.size() > highlight_max_lines_) {
    for (std::string_view line : lines) out.push_back({StyledPiece{as_text(line), ink, false}});
    return out;
  }
  // The syntaxes' names and extensions answer most paths here; the other guesses ask the engine.
  const SyntaxSet& set = syntax_set();
  std::string syntax;
  if (auto hit = syntax_for_path(set, snapshot, path)) {
    syntax = std::move(*hit);
  } else {
    threads().run(
        [&](ksh::Repository& repo) { syntax = guess_syntax(repo, snapshot, path, text); });
  }
  const bool known = syntax != plain_text && set.names.contains(syntax);
  if (!known) {
    for (std::string_view line : lines) {
      StyledLine styled;
      add_piece(styled, as_text(line), ink, false);
      out.push_back(std::move(styled));
    }
    return out;
  }
  // Past the bounds the lines are drawn as they are over the line limit.
  const Bounded bound = bounded(lines);
  std::vector<std::string_view> heads(lines.begin(),
                                      lines.begin() + static_cast<std::ptrdiff_t>(bound.lines));
  for (std::string_view& head : heads) head = head.substr(0, line_head(head, highlight_line_bytes));
  out = highlight_lines(
      syntax, snapshot.theme && snapshot.theme->engine ? snapshot.theme->engine->name : QString(),
      ink, heads, stop);
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (k >= heads.size()) {
      out.push_back({StyledPiece{as_text(lines[k]), ink, false}});
    } else if (heads[k].size() < lines[k].size()) {
      add_piece(out[k], as_text(lines[k].substr(heads[k].size())), ink, false);
    }
  }
  return out;
}

HighlightCut highlight_cut(std::string_view text) {
  const std::vector<std::string_view> lines = split_lines(text);
  const Bounded bound = bounded(lines);
  return bound.long_line              ? HighlightCut::LongLine
         : bound.lines < lines.size() ? HighlightCut::LongSide
                                      : HighlightCut::None;
}

std::vector<std::string> Highlighter::syntax_names() const { return syntax_set().visible_names; }

void Highlighter::warm_up(std::span<const std::filesystem::path> paths) const {
  const HighlightSnapshot now = snapshot();
  const SyntaxSet& set = syntax_set();
  std::vector<std::string> syntaxes;
  for (const std::filesystem::path& path : paths) {
    auto name = syntax_for_path(set, now, path);
    if (name && *name != plain_text &&
        std::find(syntaxes.begin(), syntaxes.end(), *name) == syntaxes.end()) {
      syntaxes.push_back(std::move(*name));
      if (syntaxes.size() == most_warmed) break;
    }
  }
  threads().warm(syntaxes);
}

HighlightingWarmth highlighting_warmth() { return threads().warmth(); }

void wait_until_warm() { threads().wait_until_warm(); }

std::unique_ptr<Highlighter> load_syntaxes(std::string_view theme_name,
                                           std::uint64_t highlight_max_lines,
                                           const LanguageTable& languages) {
  return std::make_unique<Highlighter>(theme_name, highlight_max_lines, languages);
}

std::shared_ptr<const Theme> load_theme(std::string_view name) {
  const auto& names = theme_names();
  const bool known = std::find(names.begin(), names.end(), name) != names.end();
  if (auto theme = read_theme(known ? name : fallback_theme)) return theme;
  if (known) {
    if (auto theme = read_theme(fallback_theme)) return theme;
  }
  return std::make_shared<const Theme>();
}

const std::vector<std::string>& theme_names() {
  static const std::vector<std::string> names{
      "1337",
      "Catppuccin Frappe",
      "Catppuccin Latte",
      "Catppuccin Macchiato",
      "Catppuccin Mocha",
      "Coldark-Cold",
      "Coldark-Dark",
      "DarkNeon",
      "Dracula",
      "GitHub",
      "InspiredGitHub",
      "Monokai Extended",
      "Monokai Extended Bright",
      "Monokai Extended Light",
      "Monokai Extended Origin",
      "Nord",
      "OneHalfDark",
      "OneHalfLight",
      "Solarized (dark)",
      "Solarized (light)",
      "Sublime Snazzy",
      "TwoDark",
      "base16-eighties.dark",
      "base16-mocha.dark",
      "base16-ocean.dark",
      "base16-ocean.light",
      "gruvbox-dark",
      "gruvbox-light",
      "zenburn",
  };
  return names;
}

LanguageTable resolve_languages(const LanguageTable& languages) {
  const SyntaxSet& set = syntax_set();
  LanguageTable resolved;
  // A table of a hundred thousand bad entries gets a few lines, not one each.
  constexpr std::size_t told = 5;
  // The entries that name no syntax, told in the order of their keys (the order the file's table
  // is read in), the first ones first.
  std::vector<std::pair<std::string_view, std::string_view>> unknown;
  for (const auto& [key, value] : languages) {
    const std::string lower = ascii_lower(value);
    std::optional<std::string> name = lookup(set.by_extension, lower);
    if (!name) name = lookup(set.by_lower_name, lower);
    if (!name) {
      for (const auto& [alias, target] : language_aliases) {
        if (alias == lower && set.names.contains(std::string(target))) name = std::string(target);
      }
    }
    if (name) {
      resolved[ascii_lower(key)] = *name;
    } else {
      unknown.emplace_back(key, value);
    }
  }
  const std::size_t shown = std::min(told, unknown.size());
  std::partial_sort(unknown.begin(), unknown.begin() + static_cast<std::ptrdiff_t>(shown),
                    unknown.end());
  for (std::size_t at = 0; at < shown; ++at) {
    // A repository's file wrote both: each on the warning's one line, its escape sequences shown.
    warn(fmt::format("no syntax called {}, so {} is left to the guess",
                     escape_control(unknown[at].second), escape_control(unknown[at].first)));
  }
  if (unknown.size() > told) {
    warn(fmt::format("\u2026 and {} more [languages] entries that name no syntax",
                     unknown.size() - told));
  }
  return resolved;
}

std::optional<std::string> language_override(const LanguageTable& resolved,
                                             const std::filesystem::path& path) {
  const auto name = file_name_of(path);
  if (!name) return std::nullopt;
  const std::string lower = ascii_lower(*name);
  if (auto hit = lookup(resolved, lower)) return hit;
  if (auto extension = extension_of(lower)) {
    if (auto hit = lookup(resolved, *extension)) return hit;
    if (auto hit = lookup(resolved, "." + *extension)) return hit;
  }
  return std::nullopt;
}

std::string language_key(const std::filesystem::path& path) {
  if (auto name = file_name_of(path)) {
    if (auto extension = extension_of(*name); extension && !extension->empty()) return *extension;
    return *name;
  }
  return path_text(path);
}

}  // namespace drevik::render
