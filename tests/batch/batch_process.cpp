/*
 * Spawns a program with its standard output and standard error on separate channels, collects both
 * and reports how it ended. The constructor keeps just the reading ends; read_some appends what
 * arrives to run and sets a descriptor to -1 once its stream ends. wait_for_error_line and finish
 * both loop over it, so text read while waiting for a line is still in the final result. If the
 * constructor fails, pid stays -1 and finish returns exit code -1.
 */
#include "batch/batch_process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/run_binary.h"
#include "support/spawn_attributes.h"

extern char** environ;

namespace tonecast {

namespace {

// A pseudo-terminal: [0] the side this process reads, [1] the program's.
bool open_terminal(int (&ends)[2])
{
    ends[0] = posix_openpt(O_RDWR | O_NOCTTY);
    if (ends[0] < 0)
        return false;
    // The other side can be opened only after grantpt and unlockpt have succeeded.
    const char* name = grantpt(ends[0]) == 0 && unlockpt(ends[0]) == 0 ? ptsname(ends[0]) : nullptr;
    ends[1] = name ? open(name, O_RDWR | O_NOCTTY) : -1;
    if (ends[1] < 0) {
        close(ends[0]);
        return false;
    }
    struct winsize size {};
    size.ws_row = 40;
    size.ws_col = 120;
    ioctl(ends[0], TIOCSWINSZ, &size);
    return true;
}

}  // namespace

BatchProcess::BatchProcess(const std::string& directory, const std::vector<std::string>& args,
                           bool stderr_on_terminal)
{
    int out[2];
    int err[2];
    if (pipe(out) != 0)
        return;
    if (!(stderr_on_terminal ? open_terminal(err) : pipe(err) == 0)) {
        close(out[0]);
        close(out[1]);
        return;
    }
    std::vector<std::string> words = emulator_words();
    words.push_back(TONECAST_BATCH_BINARY);
    words.insert(words.end(), args.begin(), args.end());
    // These pointers refer into words, which must stay unchanged until posix_spawn returns.
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    for (int fd : {out[0], out[1], err[0], err[1]})
        posix_spawn_file_actions_addclose(&actions, fd);
    const DefaultSignalsSpawn attributes;
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    if (posix_spawn(&pid, argv[0], &actions, attributes.get(), argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // If this process kept a writing end open, its reads would never see the stream end and finish
    // would hang.
    close(out[1]);
    close(err[1]);
    out_fd = out[0];
    err_fd = err[0];
}

BatchProcess::~BatchProcess()
{
    if (pid > 0) {
        kill(pid, SIGKILL);
        finish();
    }
    for (int fd : {out_fd, err_fd})
        if (fd >= 0)
            close(fd);
}

bool BatchProcess::read_some()
{
    // poll ignores a negative descriptor, so a stream that has ended leaves its slot idle while
    // the other is still read.
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    if (out_fd < 0 && err_fd < 0)
        return false;
    if (poll(fds, 2, -1) < 0)
        return errno == EINTR;
    std::string* targets[2] = {&run.out, &run.err};
    int* fd_of[2] = {&out_fd, &err_fd};
    for (int i = 0; i < 2; ++i) {
        if (*fd_of[i] < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        char chunk[4096];
        const ssize_t got = read(*fd_of[i], chunk, sizeof chunk);
        if (got > 0) {
            targets[i]->append(chunk, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {  // EIO: the terminal's other side closed
            close(*fd_of[i]);
            *fd_of[i] = -1;
        }
    }
    return true;
}

bool BatchProcess::wait_for_error_line()
{
    while (run.err.find('\n') == std::string::npos)
        if (!read_some() || err_fd < 0)
            return run.err.find('\n') != std::string::npos;
    return true;
}

void BatchProcess::send(int signal_number)
{
    // With pid at -1, kill would signal every process it may reach.
    if (pid > 0)
        kill(pid, signal_number);
}

BatchRun BatchProcess::finish()
{
    // Draining comes before waitpid, because a child blocked on a full pipe would never exit.
    while (read_some()) {
    }
    if (pid > 0) {
        int status = 0;
        pid_t waited;
        do
            waited = waitpid(pid, &status, 0);
        while (waited < 0 && errno == EINTR);
        // A child that exits with 3 gives 3; one ended by SIGKILL gives -1. Clearing pid
        // afterwards keeps a second finish from waiting again and the destructor from signalling a
        // reused number.
        run.exit_code = waited == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        pid = -1;
    }
    return run;
}

BatchRun run_batch(const std::string& directory, const std::vector<std::string>& args)
{
    return BatchProcess(directory, args).finish();
}

}  // namespace tonecast
