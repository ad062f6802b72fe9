/*
 * Support for tests that run the program as a child process. Slurp reads a file whole,
 * LoggedFrames counts the timestamp records in a folder's daily logs, and Eventually polls a
 * condition until a deadline. ChildProcess spawns a command with standard output and error in
 * files; wait polls for its end with a limit and kills it on timeout, and the destructor kills one
 * still running. Once wait has seen the end, the status is kept and later calls return it at once.
 */
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

// The environment handed to the child, so it inherits the test's.
extern char** environ;

namespace orsel::testing {

inline std::string Slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The frames in the daily logs of `folder`: their timestamp records, one before each.
inline std::size_t LoggedFrames(const std::filesystem::path& folder) {
    std::size_t n = 0;
    // A folder not yet created counts zero rather than making directory_iterator throw.
    if (!std::filesystem::exists(folder)) return 0;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        const std::string log = Slurp(e.path());
        for (auto at = log.find(" UTC\xC0"); at != std::string::npos;
             at = log.find(" UTC\xC0", at + 1))
            ++n;
    }
    return n;
}

// Waits until `predicate` holds (bounded); false when it never did.
template <typename Predicate>
bool Eventually(Predicate predicate,
                std::chrono::milliseconds limit = std::chrono::milliseconds(10'000)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Polls every 10 ms; once the deadline has passed, one failing check returns false.
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A child process with its standard output and error in files; killed when still running
// at destruction.
class ChildProcess {
  public:
    ChildProcess(const std::vector<std::string>& args, const std::filesystem::path& out,
                 const std::filesystem::path& err) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // These opens run in the child before the program starts, replacing descriptors 1 and 2
        // with truncated files.
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        std::vector<char*> argv;
        // posix_spawnp takes non-const pointers; the strings stay in args, which outlive the call.
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // posix_spawnp searches PATH for argv[0]; when the spawn fails m_pid stays -1 and wait
        // returns -1 without waiting.
        if (posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~ChildProcess() {
        if (m_pid > 0 && !m_done) {
            ::kill(m_pid, SIGKILL);
            (void)wait(std::chrono::seconds(1));
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    void signal(int sig) const { ::kill(m_pid, sig); }
    // The exit status (128 + the signal for a killed one), or -1 when the process did not
    // end in time (it is then killed).
    [[nodiscard]] int wait(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (m_pid > 0 && !m_done) {
            int status = 0;
            const pid_t r = ::waitpid(m_pid, &status, WNOHANG);
            if (r == m_pid) {
                m_done = true;
                // A child ended by a signal gives 128 plus its number, for example 143 for
                // SIGTERM.
                m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            } else if (std::chrono::steady_clock::now() > deadline) {
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, &status, 0);
                m_done = true;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        return m_status;
    }

  private:
    pid_t m_pid = -1;
    // Set once the child is reaped, so it is neither waited for nor killed again.
    bool m_done = false;
    int m_status = -1;
};

}  // namespace orsel::testing
