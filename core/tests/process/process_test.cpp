/*
 * Starts real child processes through run and checks what comes back: output bytes, exit status or
 * signal, time-outs and start failures. Most tests go through run_ok, or through shell, which
 * wraps a script for sh and then calls run_ok; tests that expect an error call run directly. An
 * error means the child could not be started as asked, while a child that ran and ended badly is
 * still an Outcome. Some tests change state of the whole test process, such as its signal settings
 * or current directory, and put it back before they end.
 */
#include "process/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace drevik::process {
namespace {

using namespace std::chrono_literals;

Outcome run_ok(Options options) {
  auto outcome = run(options);
  EXPECT_TRUE(outcome.has_value()) << (outcome ? "" : outcome.error().one_line());
  // A failed start has been recorded by now; the default Outcome lets the test go on without
  // reading an empty result.
  return outcome ? *outcome : Outcome{};
}

Outcome shell(std::string script, Options options = {}) {
  // Any argv in the given options is replaced, the other settings are kept. The last "sh" becomes
  // $0 inside the script.
  options.argv = {"sh", "-c", std::move(script), "sh"};
  return run_ok(std::move(options));
}

TEST(Process, ArgumentsReachTheProgramUnchanged) {
  // printf repeats its format for each further argument, so every argument ends up in its own
  // brackets. A shell in between would expand $HOME and *, split "a b" and trip over the lone
  // quote.
  const Outcome outcome =
      run_ok({.argv = {"printf", "[%s]\n", "a b", "it's", "-n", "$HOME", "", "*"}});
  EXPECT_EQ(outcome.stdout_bytes, "[a b]\n[it's]\n[-n]\n[$HOME]\n[]\n[*]\n");
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_TRUE(outcome.success());
}

TEST(Process, ExitStatusSignalAndBothStreams) {
  const Outcome failed = shell("echo out; echo err >&2; exit 3");
  EXPECT_EQ(failed.stdout_bytes, "out\n");
  EXPECT_EQ(failed.stderr_bytes, "err\n");
  EXPECT_EQ(failed.exit_code, 3);
  // A child ends by exit or by signal, so just one of the two fields is set; the signalled case
  // below shows the reverse.
  EXPECT_FALSE(failed.signal);
  EXPECT_FALSE(failed.success());
  EXPECT_EQ(describe_end(failed), "exit status 3");

  // $$ is the shell's own process number, so the script ends itself, and a signal that run did not
  // send must not count as a time-out.
  const Outcome signalled = shell("kill -TERM $$");
  EXPECT_FALSE(signalled.exit_code);
  EXPECT_EQ(signalled.signal, SIGTERM);
  EXPECT_FALSE(signalled.timed_out);
  EXPECT_EQ(describe_end(signalled), "killed by signal 15");
}

TEST(Process, LargeOutputOnBothStreamsDoesNotBlock) {
  // Far beyond a pipe's buffer on both streams at once, interleaved.
  const Outcome outcome = shell(
      "i=0; while [ $i -lt 2000 ]; do "
      "echo 0123456789012345678901234567890123456789012345678901234567890123456789; "
      "echo 0123456789012345678901234567890123456789012345678901234567890123456789 >&2; "
      "i=$((i+1)); done");
  // Each line is 70 digits and a newline, so each stream carries 142,000 bytes. Reading one stream
  // to its end before the other would leave the child stuck on the full one.
  EXPECT_EQ(outcome.stdout_bytes.size(), 2000u * 71);
  EXPECT_EQ(outcome.stderr_bytes.size(), 2000u * 71);
}

TEST(Process, DirectoryAndEnvironmentAreTheChildsOwn) {
  test::TempDir dir;
  ::unsetenv("DREVIK_PROCESS_TEST");
  Options options;
  options.cwd = dir.path();
  // The value has an equals sign and a space of its own; only the first equals sign of an
  // environment entry separates name from value.
  options.env = {{"DREVIK_PROCESS_TEST", "a=b c"}, {"HOME", "/nowhere"}};
  const Outcome outcome = shell("pwd; echo \"$DREVIK_PROCESS_TEST\"; echo \"$HOME\"", options);
  EXPECT_EQ(outcome.stdout_bytes, dir.path().string() + "\na=b c\n/nowhere\n");
  // The variables must be set for the child alone. Setting them in the parent would leak into
  // other threads and later children.
  EXPECT_EQ(::getenv("DREVIK_PROCESS_TEST"), nullptr);
  EXPECT_NE(std::string(::getenv("HOME")), "/nowhere");
}

TEST(Process, StandardInputIsEmptyOrTheGivenBytes) {
  // cat ends only at the end of its input, so without given bytes the child has to see an empty
  // input and not the one the tests were started with.
  EXPECT_EQ(run_ok({.argv = {"cat"}}).stdout_bytes, "");

  // More than a pipe holds, written while the child's output is read.
  std::string big;
  // These lines come to 538,890 bytes. cat writes while it reads, so a parent that wrote
  // everything before reading would fill both pipes and wait for good.
  for (int i = 0; i < 50000; ++i) {
    big += "line " + std::to_string(i) + "\n";
  }
  Options options{.argv = {"cat"}};
  options.stdin_data = big;
  EXPECT_EQ(run_ok(options).stdout_bytes, big);
}

TEST(Process, InputsArriveOnTheirDescriptorNumbers) {
  Options options{.argv = {"sh", "-c", "cat /dev/fd/4; echo -; cat <&3"}};
  // The child reads descriptor 4 first, although 3 is listed first, so the inputs can't be written
  // strictly one after the other once one of them is larger than its pipe.
  options.inputs = {{3, "three\n"}, {4, std::string(200000, 'x')}};
  EXPECT_EQ(run_ok(options).stdout_bytes, std::string(200000, 'x') + "-\nthree\n");

  // Number 2 is standard error and can't be used for an input, and one number can't carry two
  // inputs. Both are refused as errors of run.
  EXPECT_FALSE(run({.argv = {"true"}, .inputs = {{2, "x"}}}));
  EXPECT_FALSE(run({.argv = {"true"}, .inputs = {{3, "x"}, {3, "y"}}}));
}

TEST(Process, AChildThatStopsReadingIsNoFailure) {
  Options options{.argv = {"head", "-c", "1"}};
  // head exits after one byte of this megabyte, so later writes hit a pipe with no reader. That
  // must neither end the test program through SIGPIPE nor turn the child's good exit into an
  // error.
  options.stdin_data = std::string(1 << 20, 'y');
  const Outcome outcome = run_ok(options);
  EXPECT_EQ(outcome.stdout_bytes, "y");
  EXPECT_EQ(outcome.exit_code, 0);
}

TEST(Process, ChildGetsNoStrayDescriptorsAndDefaultSignals) {
  // A descriptor of ours without close-on-exec, and SIGPIPE ignored and blocked as main has it.
  const int stray = ::open("/dev/null", O_RDONLY);
  // The number is needed later in the script, so the test can't go on without it.
  ASSERT_GE(stray, 0);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction old {};
  ::sigaction(SIGPIPE, &ignore, &old);
  sigset_t pipe_set;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  sigset_t old_mask;
  // Ignored signals and the blocked mask are inherited across exec, unlike handlers, so the child
  // has default settings only if run restores them before it starts the program.
  pthread_sigmask(SIG_BLOCK, &pipe_set, &old_mask);

  const Outcome outcome = shell("[ -e /proc/self/fd/" + std::to_string(stray) +
                                " ] && echo leaked; grep -E '^Sig(Ign|Blk)' /proc/self/status");

  // The test's own settings come back before the checks, so a failure below can't leave the later
  // tests with SIGPIPE blocked.
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  ::sigaction(SIGPIPE, &old, nullptr);
  ::close(stray);

  EXPECT_EQ(outcome.stdout_bytes.find("leaked"), std::string::npos);
  const auto mask_of = [&](const std::string& name) {
    const size_t at = outcome.stdout_bytes.find(name + ":\t");
    EXPECT_NE(at, std::string::npos) << outcome.stdout_bytes;
    // The value follows the name, a colon and a tab, hence the 2, and is written in hexadecimal.
    return std::strtoull(outcome.stdout_bytes.c_str() + at + name.size() + 2, nullptr, 16);
  };
  // Signal n is bit n - 1 of the mask; SIGPIPE is 13 on Linux, so the bit is 0x1000.
  EXPECT_EQ(mask_of("SigIgn") & (1ull << (SIGPIPE - 1)), 0u);
  EXPECT_EQ(mask_of("SigBlk"), 0u);
}

TEST(Process, TimeOutKillsAndReaps) {
  struct Case {
    const char* script;
  };
  // A child that keeps its streams open, and one that closes them and goes on running.
  const Case cases[] = {{"sleep 20"}, {"exec >&- 2>&- ; sleep 20"}};
  // The second script shows that the end of both streams is not the end of the child: the wait
  // that follows has to keep to the time limit too.
  for (const auto& c : cases) {
    Options options{.argv = {"sh", "-c", c.script}};
    options.timeout = 100ms;
    const auto before = std::chrono::steady_clock::now();
    const Outcome outcome = run_ok(options);
    // Five seconds leaves room for a slow machine and is still far below the 20 the child would
    // sleep.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s) << c.script;
    EXPECT_TRUE(outcome.timed_out) << c.script;
    EXPECT_EQ(outcome.signal, SIGKILL) << c.script;
    EXPECT_GE(outcome.elapsed, 100ms) << c.script;
    // The signal is SIGKILL here, but the text names the cause, the time-out, instead of signal 9.
    EXPECT_EQ(describe_end(outcome), "timed out");
  }

  Options quick{.argv = {"true"}};
  quick.timeout = 10s;
  const Outcome outcome = run_ok(quick);
  EXPECT_FALSE(outcome.timed_out);
  EXPECT_EQ(outcome.exit_code, 0);
}

// At the end of the program the children still running (one with no time-out, one that closed
// its streams) are ended and reaped by the runs that started them; none is left behind.
TEST(Process, TheEndOfTheProgramEndsAndReapsItsChildren) {
  std::vector<std::thread> runs;
  std::vector<Outcome> outcomes(2);
  std::vector<std::string> pids(2);
  // Each script gets its file as $0 and writes its process number there before exec. exec keeps
  // the number, so the file names the sleep itself.
  const char* scripts[] = {"echo $$ > \"$0\"; exec sleep 60",
                           "echo $$ > \"$0\"; exec >&- 2>&-; exec sleep 60"};
  test::TempDir dir;
  for (std::size_t i = 0; i < 2; ++i) {
    const auto pid_file = dir.path() / std::to_string(i);
    // run blocks until its child ends, so each needs its own thread. i and pid_file are captured
    // by value because they are gone when the loop moves on; outcomes has its full size already,
    // so its elements don't move.
    runs.emplace_back([&, i, pid_file] {
      outcomes[i] = run_ok({.argv = {"sh", "-c", scripts[i], pid_file.string()}});
    });
  }
  const auto until = std::chrono::steady_clock::now() + 10s;
  for (std::size_t i = 0; i < 2; ++i) {
    // end_children must not be called before both children exist, and a written number proves
    // that. The two waits share one deadline of 10 seconds.
    while (pids[i].empty() && std::chrono::steady_clock::now() < until) {
      pids[i] = test::read_file(dir.path() / std::to_string(i));
      std::this_thread::sleep_for(10ms);
    }
  }
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(end_children(5s), 2U);
  // The allowance is 5 seconds; ending well before it shows that the call returns once the
  // children are gone.
  EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
  for (auto& run_thread : runs) {
    run_thread.join();
  }
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(outcomes[i].signal, SIGKILL) << scripts[i];
    ASSERT_FALSE(pids[i].empty());
    // Signal 0 sends nothing and only asks whether the process exists. A dead child that was not
    // reaped would still be found, so this checks the reaping as well.
    EXPECT_NE(::kill(std::stoi(pids[i]), 0), 0) << "still there: " << scripts[i];
  }
  EXPECT_EQ(end_children(1s), 0U);
}

TEST(Process, FailuresToStart) {
  test::TempDir dir;
  dir.write("plain", "not a program");
  // The cases are an unknown name, a file that is no program, a missing working directory and an
  // empty argument list. Each must give an error, not an Outcome with some exit code.
  const Options cases[] = {
      {.argv = {"drevik-no-such-program"}},
      {.argv = {(dir.path() / "plain").string()}},
      {.argv = {"true"}, .cwd = dir.path() / "gone"},
      {.argv = {}},
  };
  for (const auto& options : cases) {
    const auto outcome = run(options);
    EXPECT_FALSE(outcome.has_value()) << (options.argv.empty() ? "" : options.argv[0]);
  }
}

TEST(Process, ProgramLookupSkipsRelativeEntries) {
  test::TempDir dir;
  const auto tool = dir.write("bin/tool", "#!/bin/sh\n");
  ::chmod(tool.c_str(), 0755);
  dir.write("data/tool", "#!/bin/sh\n");  // not executable
  std::filesystem::create_directories(dir.path() / "dirs/tool");
  const auto here = dir.write("tool", "#!/bin/sh\n");
  ::chmod(here.c_str(), 0755);
  const std::string bin = (dir.path() / "bin").string();
  const std::string data = (dir.path() / "data").string();
  const std::string dirs = (dir.path() / "dirs").string();

  const auto old_cwd = std::filesystem::current_path();
  // The current directory now holds a runnable tool itself, so a lookup that followed "." or an
  // empty entry would find that one and fail the cases below.
  std::filesystem::current_path(dir.path());
  struct Case {
    std::string path;
    std::optional<std::string> found;
  };
  // In the second case a non-executable file and a directory of the right name are passed over
  // before bin, whose trailing slash must not show up twice in the result. In ":bin" both entries
  // are relative, the empty one standing for the current directory.
  const Case cases[] = {
      {bin, tool.string()},        {data + ":" + dirs + ":" + bin + "/", tool.string()},
      {".:" + bin, tool.string()}, {":bin", std::nullopt},
      {"", std::nullopt},          {".", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto found = find_program("tool", c.path);
    EXPECT_EQ(found ? std::optional(found->string()) : std::nullopt, c.found) << "PATH=" << c.path;
  }
  std::filesystem::current_path(old_cwd);

  // A name with a slash is taken as a path and returned unchanged, without a search.
  EXPECT_EQ(find_program("./x/y", "/bin").value(), "./x/y");
  EXPECT_FALSE(find_program("", "/bin"));
  // With no PATH value at all, sh is still found.
  EXPECT_TRUE(find_program("sh", std::nullopt));
}

TEST(Process, ConcurrentRunsKeepTheirOwnStreams) {
  std::vector<std::thread> threads;
  std::vector<std::string> seen(6);
  for (size_t t = 0; t < seen.size(); ++t) {
    threads.emplace_back([t, &seen] {
      for (int i = 0; i < 5; ++i) {
        Options options{.argv = {"cat"}};
        options.stdin_data = std::to_string(t);
        auto outcome = run(options);
        // Each thread adds only to its own string, and the vector is not resized while they run,
        // so no lock is needed. A failed run leaves a "!", which breaks the comparison below.
        seen[t] += outcome ? outcome->stdout_bytes : "!";
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  for (size_t t = 0; t < seen.size(); ++t) {
    EXPECT_EQ(seen[t], std::string(5, static_cast<char>('0' + t)));
  }
}

}  // namespace
}  // namespace drevik::process
