// Runs a program with exactly the given arguments and environment and collects what it prints and its
// exit status; a child still running after the time limit is killed.
#pragma once

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <chrono>
#include <string>
#include <vector>

namespace child_process {

struct Outcome {
    std::string out;
    std::string err;
    int status = -1;  // the exit status, or -1 when it did not exit normally
};

// A started child whose output streams are pipes; finish() collects them and the exit status.
class Child {
  public:
    Child(const std::string& program, const std::vector<std::string>& args,
          const std::vector<std::string>& env) {
        int out_pipe[2];
        int err_pipe[2];
        if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return;
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out_pipe[1], 1);
            dup2(err_pipe[1], 2);
            close(out_pipe[0]);
            close(err_pipe[0]);
            execve(program.c_str(), argv.data(), envp.data());
            _exit(127);
        }
        close(out_pipe[1]);
        close(err_pipe[1]);
        out_ = out_pipe[0];
        err_ = err_pipe[0];
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (pid_ > 0) finish(std::chrono::seconds(0));
    }

    // The child's process id, -1 once it has been reaped or when it could not start.
    pid_t pid() const { return pid_; }

    // Reads both streams until the child closes them or the limit passes (then kills it), and reaps it.
    Outcome finish(std::chrono::seconds limit) {
        Outcome o;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
        int open_fds = 2;
        while (open_fds > 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid_, SIGKILL);
                break;
            }
            if (poll(fds, 2, 100) <= 0) continue;
            for (int i = 0; i < 2; ++i) {
                if (fds[i].fd < 0 || fds[i].revents == 0) continue;
                char buffer[4096];
                const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
                if (n <= 0) {
                    close(fds[i].fd);
                    fds[i].fd = -1;
                    --open_fds;
                    continue;
                }
                (i == 0 ? o.out : o.err).append(buffer, static_cast<std::size_t>(n));
            }
        }
        for (auto& f : fds)
            if (f.fd >= 0) close(f.fd);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return o;
    }

  private:
    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
};

inline Outcome run(const std::string& program, const std::vector<std::string>& args,
                   const std::vector<std::string>& env,
                   std::chrono::seconds limit = std::chrono::seconds(60)) {
    return Child(program, args, env).finish(limit);
}

}  // namespace child_process
